#include "platform/radio/hamlib_calls.h"

#include <dlfcn.h>

#include <optional>

namespace quavel {

namespace {

// The library the package depends on (libhamlib4).
constexpr const char* kHamlibLibrary = "libhamlib.so.4";

struct Loaded {
  std::optional<HamlibCalls> calls;
  std::string why;
};

Loaded Load() {
  void* library = dlopen(kHamlibLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return {std::nullopt, "cannot load " + std::string(kHamlibLibrary) + " (" + dlerror() + ")"};
  HamlibCalls calls{};
  std::string missing;
  const auto find = [&](auto& call, const char* name) {
    void* address = dlsym(library, name);
    if (address == nullptr && missing.empty()) missing = name;
    call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(address);
  };
  find(calls.init, "rig_init");
  find(calls.open, "rig_open");
  find(calls.close, "rig_close");
  find(calls.cleanup, "rig_cleanup");
  find(calls.tokenLookup, "rig_token_lookup");
  find(calls.setConf, "rig_set_conf");
  find(calls.setCacheTimeoutMs, "rig_set_cache_timeout_ms");
  find(calls.setDebug, "rig_set_debug");
  find(calls.setPtt, "rig_set_ptt");
  find(calls.getPtt, "rig_get_ptt");
  find(calls.error, "rigerror2");
  if (!missing.empty()) return {std::nullopt, std::string(kHamlibLibrary) + " lacks " + missing};
  return {calls, {}};
}

}  // namespace

const HamlibCalls* Hamlib(std::string& why) {
  static const Loaded loaded = Load();  // set once, read only after
  if (!loaded.calls) {
    why = loaded.why;
    return nullptr;
  }
  return &*loaded.calls;
}

}  // namespace quavel
