// The lines the program and its keyer process exchange, declared once: each
// message is a word, then a blank and its argument when it takes one, then a
// line break. Both ends build and read lines through these tables only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quavel {

// What the rig reads back after a keying command.
enum class PttReadback : std::uint8_t { Keyed, NotKeyed, Unknown };

}  // namespace quavel

namespace quavel::keyer {

// What follows a message's word.
enum class Argument : std::uint8_t {
  None,
  Milliseconds,  // a whole number of milliseconds, 0 or more
  Readback,      // what the rig reads back: 1 keyed, 0 not keyed, ? cannot tell
  Text,          // the rest of the line
};

template <class Kind>
struct Form {
  Kind kind;
  std::string_view word;
  Argument argument;
};

// program -> keyer
enum class Request : std::uint8_t {
  Key,       // key now (cancels a pending release)
  Release,   // release after the argument's milliseconds of wall time (0: now)
  ForceOff,  // unkey whatever the keyer thinks (a rig left keyed)
};

inline constexpr std::array<Form<Request>, 3> kRequests{{
    {Request::Key, "K", Argument::None},
    {Request::Release, "U", Argument::Milliseconds},
    {Request::ForceOff, "O", Argument::None},
}};

// keyer -> program
enum class Reply : std::uint8_t {
  Opened,    // the first line once the rig is open
  Keyed,     // keyed, with the read-back
  Released,  // released, with the read-back
  TimedOut,  // released by the keyer's own time-out (wall clock)
  Failed,    // opening or a command failed: the text says why
  Told,      // a line for the operator that is no failure (a reconnection)
};

inline constexpr std::array<Form<Reply>, 6> kReplies{{
    {Reply::Opened, "OK", Argument::None},
    {Reply::Keyed, "K", Argument::Readback},
    {Reply::Released, "R", Argument::Readback},
    {Reply::TimedOut, "T", Argument::None},
    {Reply::Failed, "E", Argument::Text},
    {Reply::Told, "I", Argument::Text},
}};

template <class Kind>
struct Message {
  Kind kind;
  std::string argument;  // as it stands on the line; empty for Argument::None
};

// The line of a message, without its line break. An argument must be valid
// for the message's form (Encode does not check).
std::string Encode(Request kind, std::string_view argument = {});
std::string Encode(Reply kind, std::string_view argument = {});

// The message a line holds; nullopt for a line no form matches (an unknown
// word, an argument missing, one too many, or one not of its form's kind).
std::optional<Message<Request>> DecodeRequest(std::string_view line);
std::optional<Message<Reply>> DecodeReply(std::string_view line);

// A Milliseconds argument as a number.
std::int64_t MillisecondsOf(std::string_view argument);

// A read-back as a Readback argument, and back.
std::string_view ReadbackArgument(PttReadback readback);
PttReadback ReadbackOf(std::string_view argument);

}  // namespace quavel::keyer
