// Sound card devices named in QUAVEL_AUDIO_IN / QUAVEL_AUDIO_OUT are checked
// at start: a name that no device of SDL's carries is a bad value (a typo),
// refused like any other, with the names that do exist. A device that
// exists but does not open is the run's business (it leaves no interface).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/common/environment.h"

namespace quavel {

// The refusal line when `asked` is not among `names`; nullopt when it is.
// `capture` says which kind of device the names are.
std::optional<std::string> UnknownDeviceLine(const std::string& variable, const std::string& asked,
                                             const std::vector<std::string>& names, bool capture);

// Checks the devices the configuration names against SDL's lists: passed
// when every named device exists, or when SDL audio cannot start at all
// (the sound card's opening then says why).
StartResult<> CheckNamedDevices(const Config& config);

}  // namespace quavel
