// The keying settings, read from the environment:
//
//   QUAVEL_PTT          none                     nothing keyed (VOX)   default
//                       rigctld[:HOST[:PORT]]    a running rigctld (localhost:4532)
//                       cat:MODEL:DEVICE[:BAUD]  the rig's CAT command, Hamlib model
//                       rts:DEVICE, dtr:DEVICE   a serial port's RTS or DTR line
//                       cm108:DEVICE[:GPIO]      a CM108 interface's GPIO (1..8, default 3)
//                       gpio:N, gpion:N          GPIO line N, active high or low
//   QUAVEL_PTT_TAIL_MS  0..1000: keying holds this long after the last tone   default 50
//   QUAVEL_PTT_LIMIT_S  10..3600: a longer key-down is released               default 300
#pragma once

#include <string_view>
#include <variant>

#include "app/common/environment.h"
#include "platform/radio/ptt_settings.h"

namespace quavel {

inline constexpr const char* kPttForms =
    "none, rigctld[:HOST[:PORT]], cat:MODEL:DEVICE[:BAUD], rts:DEVICE, dtr:DEVICE, cm108:DEVICE[:GPIO], gpio:N, "
    "gpion:N";

// The rig one QUAVEL_PTT value stands for (nullopt for "none"), or the
// refusal line.
StartResult<std::optional<RigSetup>> ParsePttForm(std::string_view value);

// Reads QUAVEL_PTT, QUAVEL_PTT_TAIL_MS and QUAVEL_PTT_LIMIT_S.
StartResult<PttSettings> ParsePttEnvironment(const EnvironmentLookup& lookup);

}  // namespace quavel
