// Parsing of the keying variables into PttSettings; see ptt_environment.h.
#include "app/common/ptt_environment.h"

#include <algorithm>
#include <array>
#include <string>

namespace quavel {

namespace {

// Turns the keying variables into PttSettings. ParsePttForm splits a QUAVEL_PTT value at its first
// colon into a kind and a rest, finds the kind in kPttFormParsers and lets that row's parser build
// a RigSetup: a model number, name and value pairs in conf, and a readable description in what. A
// parser answers nullopt for a misfit, and ParsePttForm turns that into the refusal line.
// ParsePttEnvironment adds the two times, range-checked by Bounded, and stops at the first
// refusal.
constexpr int kDummyRigModel = 1;    // Hamlib's dummy rig: no CAT, keying by the PTT line only
constexpr int kRigctldRigModel = 2;  // Hamlib's network client of a rigctld
constexpr const char* kRigctldDefaultHost = "localhost";
constexpr const char* kRigctldDefaultPort = "4532";
constexpr int kCm108DefaultGpio = 3;
constexpr std::array kSerialRates = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// A whole decimal number of at most 9 digits, no sign.
std::optional<long> Digits(std::string_view text) {
  // Nine digits stay below 2^31, so value cannot overflow. Empty text must be refused here, or it
  // would come out as 0.
  if (text.empty() || text.size() > 9) return std::nullopt;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Splits "rest" at its last ':' when what follows is all digits.
std::pair<std::string_view, std::optional<std::string_view>> TrailingNumber(std::string_view rest) {
  const std::size_t colon = rest.rfind(':');
  // "/dev/ttyUSB0:9600" splits into the path and "9600". A path with a colon of its own, such as
  // "/dev/pci-0:1a.0", stays whole because "1a.0" is not all digits. The number part has passed
  // Digits, so callers dereference a second Digits call on it without a test.
  if (colon == std::string_view::npos || !Digits(rest.substr(colon + 1))) return {rest, std::nullopt};
  return {rest.substr(0, colon), rest.substr(colon + 1)};
}

// The shared base of the forms that key a line and send no CAT commands. It does not fill in
// device; the callers that have a device path do that.
RigSetup PttLine(std::string type, std::string path, std::string what) {
  RigSetup rig;
  rig.model = kDummyRigModel;
  rig.conf = {{"ptt_type", std::move(type)}, {"ptt_pathname", std::move(path)}};
  rig.what = std::move(what);
  return rig;
}

// A whole number from `lo` to `hi`, or the refusal line.
StartResult<long> Bounded(const EnvironmentLookup& lookup, const char* name, long fallback, long lo, long hi) {
  const auto text = lookup(name);
  // An unset variable gives the fallback as it is; lo and hi apply to given text only, and a set
  // but empty value is refused.
  if (!text) return fallback;
  const auto value = Digits(*text);
  if (!value || *value < lo || *value > hi)
    return Refusal{std::string(name) + ": \"" + *text + "\" is not a whole number from " + std::to_string(lo) + " to " +
                   std::to_string(hi)};
  return *value;
}

// One form of QUAVEL_PTT after its kind: the rig it names, or nullopt when
// the rest does not fit the form. `rest` is nullopt when no ':' followed the kind.
using FormParser = std::optional<RigSetup> (*)(std::string_view kind, std::optional<std::string_view> rest);

// rigctld[:HOST[:PORT]]
std::optional<RigSetup> RigctldForm(std::string_view, std::optional<std::string_view> rest) {
  std::string host = kRigctldDefaultHost;
  std::string port = kRigctldDefaultPort;
  if (rest) {
    const std::size_t second = rest->find(':');
    // Without a second colon, second is npos and substr takes the whole rest as the host, while
    // the port stays at its default.
    host = std::string(rest->substr(0, second));
    if (host.empty()) return std::nullopt;
    if (second != std::string_view::npos) {
      const auto number = Digits(rest->substr(second + 1));
      if (!number || *number < 1 || *number > 65535) return std::nullopt;
      // Written back from the number, so "04532" becomes "4532".
      port = std::to_string(*number);
    }
  }
  RigSetup rig;
  rig.model = kRigctldRigModel;
  rig.conf = {{"rig_pathname", host + ":" + port}};
  rig.what = "rigctld at " + host + ":" + port;
  return rig;
}

// cat:MODEL:DEVICE[:BAUD]
std::optional<RigSetup> CatForm(std::string_view, std::optional<std::string_view> rest) {
  if (!rest) return std::nullopt;
  const std::size_t second = rest->find(':');
  const auto model = Digits(rest->substr(0, second));
  // A missing device leaves second at npos. That has to be caught before second + 1 is used below,
  // which would wrap to 0 and take the model for the device.
  if (!model || *model < 1 || second == std::string_view::npos) return std::nullopt;
  auto [device, baud] = TrailingNumber(rest->substr(second + 1));
  if (device.empty()) return std::nullopt;
  RigSetup rig;
  rig.model = static_cast<int>(*model);
  rig.conf = {{"rig_pathname", std::string(device)}};
  if (baud) {
    const long rate = *Digits(*baud);
    if (std::find(kSerialRates.begin(), kSerialRates.end(), rate) == kSerialRates.end()) return std::nullopt;
    rig.conf.emplace_back("serial_speed", std::to_string(rate));
  }
  rig.conf.emplace_back("ptt_type", "RIG");
  rig.device = std::string(device);
  rig.what = "rig model " + std::to_string(*model) + " on " + std::string(device);
  return rig;
}

// rts:DEVICE, dtr:DEVICE
std::optional<RigSetup> SerialLineForm(std::string_view kind, std::optional<std::string_view> rest) {
  if (!rest || rest->empty()) return std::nullopt;
  // Only the "rts" and "dtr" rows lead here, and kind is already in small letters, so anything but
  // "rts" means DTR.
  const std::string line = kind == "rts" ? "RTS" : "DTR";
  RigSetup rig = PttLine(line, std::string(*rest), "the " + line + " line of " + std::string(*rest));
  rig.device = std::string(*rest);
  return rig;
}

// cm108:DEVICE[:GPIO]
std::optional<RigSetup> Cm108Form(std::string_view, std::optional<std::string_view> rest) {
  if (!rest || rest->empty()) return std::nullopt;
  auto [device, gpioText] = TrailingNumber(*rest);
  long gpio = kCm108DefaultGpio;
  if (gpioText) gpio = *Digits(*gpioText);
  // The range is that of the number as the user writes it; ptt_bitnum gets one less, so the
  // default 3 goes out as 2.
  if (device.empty() || gpio < 1 || gpio > 8) return std::nullopt;
  RigSetup rig = PttLine("CM108", std::string(device),
                         "GPIO " + std::to_string(gpio) + " of the CM108 interface " + std::string(device));
  rig.conf.emplace_back("ptt_bitnum", std::to_string(gpio - 1));  // Hamlib counts the bits from 0
  rig.device = std::string(device);
  return rig;
}

// gpio:N, gpion:N (active low)
std::optional<RigSetup> GpioForm(std::string_view kind, std::optional<std::string_view> rest) {
  if (!rest) return std::nullopt;
  const auto line = Digits(*rest);
  if (!line || *line > 9999) return std::nullopt;
  const bool low = kind == "gpion";
  return PttLine(low ? "GPION" : "GPIO", std::to_string(*line),
                 "GPIO line " + std::to_string(*line) + (low ? " (active low)" : ""));
}

struct PttForm {
  std::string_view kind;
  FormParser parse;
};

constexpr std::array kPttFormParsers{
    PttForm{"rigctld", RigctldForm}, PttForm{"cat", CatForm},     PttForm{"rts", SerialLineForm},
    PttForm{"dtr", SerialLineForm},  PttForm{"cm108", Cm108Form}, PttForm{"gpio", GpioForm},
    PttForm{"gpion", GpioForm},
};

}  // namespace

StartResult<std::optional<RigSetup>> ParsePttForm(std::string_view value) {
  const std::size_t colon = value.find(':');
  const std::string kind = LowerAscii(value.substr(0, colon));
  // No colon and nothing after the colon are kept apart: "rigctld" has no rest and takes its
  // defaults, "rigctld:" has an empty one and is refused for want of a host. The rest is not
  // lowered, so paths keep their case.
  const std::optional<std::string_view> rest =
      colon != std::string_view::npos ? std::optional(value.substr(colon + 1)) : std::nullopt;
  // "none" succeeds with an empty optional, which is not a refusal. "none:" has a rest, matches no
  // row and is refused below.
  if (kind == "none" && !rest) return std::optional<RigSetup>{};
  for (const PttForm& form : kPttFormParsers) {
    if (form.kind != kind) continue;
    if (auto rig = form.parse(kind, rest)) return std::optional<RigSetup>{std::move(*rig)};
    // Each kind has one row, so a form that did not fit ends the search and falls through to the
    // refusal.
    break;
  }
  return Refusal{"QUAVEL_PTT: \"" + std::string(value) + "\" is not one of " + kPttForms};
}

StartResult<PttSettings> ParsePttEnvironment(const EnvironmentLookup& lookup) {
  PttSettings settings;
  if (const auto value = lookup("QUAVEL_PTT")) {
    auto form = ParsePttForm(*value);
    if (auto* error = std::get_if<Refusal>(&form)) return *error;
    settings.rig = std::get<std::optional<RigSetup>>(std::move(form));
  }
  const auto tail = Bounded(lookup, "QUAVEL_PTT_TAIL_MS", kDefaultPttTail.Nanoseconds() / 1'000'000, 0, 1000);
  if (auto* error = std::get_if<Refusal>(&tail)) return *error;
  // From milliseconds to microseconds: 50 becomes 50,000.
  settings.tail = DeviceTime::Microseconds(std::get<long>(tail) * 1000);
  const auto limit = Bounded(lookup, "QUAVEL_PTT_LIMIT_S", kDefaultPttLimit.Nanoseconds() / 1'000'000'000, 10, 3600);
  if (auto* error = std::get_if<Refusal>(&limit)) return *error;
  settings.limit = DeviceTime::Microseconds(std::get<long>(limit) * 1'000'000);
  return settings;
}

}  // namespace quavel
