/*
 * Fills a table of function pointers from the rig library through one function-local static, so
 * the first call does the loading and later calls share its result. Hamlib returns the table or,
 * through `why`, the reason there is none. HamlibLoaded dereferences the table without checking
 * it, so a Hamlib call that succeeded must come first.
 */
#include "platform/radio/hamlib_calls.h"

#include "platform/loaded_library.h"

namespace quavel {

namespace {

const LoadedCalls<HamlibCalls>& Library() {
  // The library the package depends on (libhamlib4).
  static const LoadedCalls<HamlibCalls> loaded =  // set once, read only after
      LoadCalls<HamlibCalls>("libhamlib.so.4", [](LoadedLibrary& library, HamlibCalls& calls) {
        library.Find(calls.init, "rig_init");
        library.Find(calls.open, "rig_open");
        library.Find(calls.close, "rig_close");
        library.Find(calls.cleanup, "rig_cleanup");
        library.Find(calls.tokenLookup, "rig_token_lookup");
        library.Find(calls.setConf, "rig_set_conf");
        library.Find(calls.setCacheTimeoutMs, "rig_set_cache_timeout_ms");
        library.Find(calls.setDebug, "rig_set_debug");
        library.Find(calls.setPtt, "rig_set_ptt");
        library.Find(calls.getPtt, "rig_get_ptt");
        library.Find(calls.error, "rigerror2");
      });
  return loaded;
}

}  // namespace

const HamlibCalls* Hamlib(std::string& why) { return Library().Get(why); }

const HamlibCalls& HamlibLoaded() { return *Library().calls; }

}  // namespace quavel
