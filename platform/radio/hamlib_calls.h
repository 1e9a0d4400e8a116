// The rig library's calls the keyer makes, from the library loaded when a rig
// is first used rather than at the program's start: it and the libraries it
// brings were a third of the start's time, and most runs key no rig.
#pragma once

#include <hamlib/rig.h>

#include <string>

namespace quavel {

struct HamlibCalls {
  decltype(&rig_init) init;
  decltype(&rig_open) open;
  decltype(&rig_close) close;
  decltype(&rig_cleanup) cleanup;
  decltype(&rig_token_lookup) tokenLookup;
  decltype(&rig_set_conf) setConf;
  decltype(&rig_set_cache_timeout_ms) setCacheTimeoutMs;
  decltype(&rig_set_debug) setDebug;
  decltype(&rig_set_ptt) setPtt;
  decltype(&rig_get_ptt) getPtt;
  decltype(&rigerror2) error;
};

// The calls, the library loaded on the first call (once, for the whole
// process: a keyer forked after it has them too); nullptr if it does not
// load, `why` then saying so in one line.
const HamlibCalls* Hamlib(std::string& why);
// The same, once Hamlib() has returned them.
const HamlibCalls& HamlibLoaded();

}  // namespace quavel
