#include "platform/radio/hamlib_calls.h"

#include <optional>

#include "platform/loaded_library.h"

namespace quavel {

namespace {

struct Loaded {
  std::optional<HamlibCalls> calls;
  std::string why;
};

Loaded Load() {
  std::string why;
  // The library the package depends on (libhamlib4).
  std::optional<LoadedLibrary> library = LoadedLibrary::Open("libhamlib.so.4", why);
  if (!library) return {std::nullopt, why};
  HamlibCalls calls{};
  library->Find(calls.init, "rig_init");
  library->Find(calls.open, "rig_open");
  library->Find(calls.close, "rig_close");
  library->Find(calls.cleanup, "rig_cleanup");
  library->Find(calls.tokenLookup, "rig_token_lookup");
  library->Find(calls.setConf, "rig_set_conf");
  library->Find(calls.setCacheTimeoutMs, "rig_set_cache_timeout_ms");
  library->Find(calls.setDebug, "rig_set_debug");
  library->Find(calls.setPtt, "rig_set_ptt");
  library->Find(calls.getPtt, "rig_get_ptt");
  library->Find(calls.error, "rigerror2");
  if (std::string missing = library->Missing(); !missing.empty()) return {std::nullopt, missing};
  return {calls, {}};
}

const Loaded& Library() {
  static const Loaded loaded = Load();  // set once, read only after
  return loaded;
}

}  // namespace

const HamlibCalls* Hamlib(std::string& why) {
  if (!Library().calls) {
    why = Library().why;
    return nullptr;
  }
  return &*Library().calls;
}

const HamlibCalls& HamlibLoaded() { return *Library().calls; }

}  // namespace quavel
