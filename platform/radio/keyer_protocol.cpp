// The keyer's lines built and read from the tables; see keyer_protocol.h.
#include "platform/radio/keyer_protocol.h"

#include <algorithm>
#include <charconv>

namespace quavel::keyer {

namespace {

// Searched in both directions: by enum value in ReadbackArgument, by text in ReadbackOf and Fits.
// A new PttReadback value needs a row here, since ReadbackArgument dereferences its search result
// unchecked.
constexpr std::array<std::pair<PttReadback, std::string_view>, 3> kReadbacks{{
    {PttReadback::Keyed, "1"},
    {PttReadback::NotKeyed, "0"},
    {PttReadback::Unknown, "?"},
}};

// Precondition: `kind` has a row in `forms`. The result is not compared with end().
template <class Kind, std::size_t N>
const Form<Kind>& FormOf(const std::array<Form<Kind>, N>& forms, Kind kind) {
  return *std::find_if(forms.begin(), forms.end(), [&](const Form<Kind>& f) { return f.kind == kind; });
}

// Release with "250" gives "U 250"; Key gives "K", and an argument passed with it is dropped.
template <class Kind, std::size_t N>
std::string EncodeWith(const std::array<Form<Kind>, N>& forms, Kind kind, std::string_view argument) {
  const Form<Kind>& form = FormOf(forms, kind);
  std::string line(form.word);
  if (form.argument != Argument::None) {
    line += ' ';
    line += argument;
  }
  return line;
}

bool Fits(Argument kind, std::string_view argument) {
  switch (kind) {
    case Argument::None: return false;  // a form without one takes no blank either
    case Argument::Milliseconds: {
      std::int64_t value = 0;
      // The whole argument has to be consumed: "250" fits, while "", "25x" and a number too large
      // for 64 bits do not. "-5" fits too, and MillisecondsOf turns it into 0.
      const auto [end, error] = std::from_chars(argument.data(), argument.data() + argument.size(), value);
      return error == std::errc{} && end == argument.data() + argument.size();
    }
    case Argument::Readback:
      return std::any_of(kReadbacks.begin(), kReadbacks.end(), [&](const auto& r) { return r.second == argument; });
    case Argument::Text: return true;
  }
  return false;
}

template <class Kind, std::size_t N>
std::optional<Message<Kind>> DecodeWith(const std::array<Form<Kind>, N>& forms, std::string_view line) {
  for (const Form<Kind>& form : forms) {
    // A matching prefix alone does not decide. The request word "O" also begins the line "OK", but
    // the rest, "K", is neither empty nor led by a blank, so the search goes on and ends in
    // nullopt.
    if (!line.starts_with(form.word)) continue;
    const std::string_view rest = line.substr(form.word.size());
    if (rest.empty() && form.argument == Argument::None) return Message<Kind>{form.kind, {}};
    // Only the one separating blank is removed. For a Text form "E " holds an empty argument,
    // while a bare "E" is no message.
    if (rest.starts_with(' ') && Fits(form.argument, rest.substr(1)))
      return Message<Kind>{form.kind, std::string(rest.substr(1))};
  }
  return std::nullopt;
}

}  // namespace

std::string Encode(Request kind, std::string_view argument) { return EncodeWith(kRequests, kind, argument); }
std::string Encode(Reply kind, std::string_view argument) { return EncodeWith(kReplies, kind, argument); }

std::optional<Message<Request>> DecodeRequest(std::string_view line) { return DecodeWith(kRequests, line); }
std::optional<Message<Reply>> DecodeReply(std::string_view line) { return DecodeWith(kReplies, line); }

// Text that does not parse leaves `value` at 0, and negative numbers are raised to 0, so a delay
// taken from here never lies in the past.
std::int64_t MillisecondsOf(std::string_view argument) {
  std::int64_t value = 0;
  std::from_chars(argument.data(), argument.data() + argument.size(), value);
  return std::max<std::int64_t>(0, value);
}

std::string_view ReadbackArgument(PttReadback readback) {
  return std::find_if(kReadbacks.begin(), kReadbacks.end(), [&](const auto& r) { return r.first == readback; })->second;
}

PttReadback ReadbackOf(std::string_view argument) {
  const auto it = std::find_if(kReadbacks.begin(), kReadbacks.end(), [&](const auto& r) { return r.second == argument; });
  return it == kReadbacks.end() ? PttReadback::Unknown : it->first;
}

}  // namespace quavel::keyer
