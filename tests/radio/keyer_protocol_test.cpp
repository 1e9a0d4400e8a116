// The keyer's lines: every message of both tables reads back as itself, the
// lines both ends have always exchanged keep their form, and a line no form
// matches is refused rather than taken for a neighbour.
#include "platform/radio/keyer_protocol.h"

#include <gtest/gtest.h>

#include <set>

namespace quavel::keyer {
namespace {

// A valid argument for each kind of argument.
std::string SampleFor(Argument argument) {
  switch (argument) {
    case Argument::None: return "";
    case Argument::Milliseconds: return "1500";
    case Argument::Readback: return "?";
    case Argument::Text: return "cannot open the rig (IO error)";
  }
  return "";
}

template <class Kind, std::size_t N, class Decode>
void ExpectEachFormRoundTrips(const std::array<Form<Kind>, N>& forms, Decode decode) {
  std::set<std::string_view> words;
  for (const Form<Kind>& form : forms) {
    SCOPED_TRACE(std::string(form.word));
    EXPECT_TRUE(words.insert(form.word).second) << "a word used twice";
    const std::string argument = SampleFor(form.argument);
    const auto message = decode(Encode(form.kind, argument));
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->kind, form.kind);
    EXPECT_EQ(message->argument, argument);
  }
}

TEST(KeyerProtocol, EveryRequestAndReplyReadsBackAsItself) {
  ExpectEachFormRoundTrips(kRequests, DecodeRequest);
  ExpectEachFormRoundTrips(kReplies, DecodeReply);
}

TEST(KeyerProtocol, TheLinesKeepTheirForm) {
  EXPECT_EQ(Encode(Request::Key), "K");
  EXPECT_EQ(Encode(Request::Release, "250"), "U 250");
  EXPECT_EQ(Encode(Request::ForceOff), "O");
  EXPECT_EQ(Encode(Reply::Opened), "OK");
  EXPECT_EQ(Encode(Reply::Keyed, ReadbackArgument(PttReadback::Keyed)), "K 1");
  EXPECT_EQ(Encode(Reply::Released, ReadbackArgument(PttReadback::NotKeyed)), "R 0");
  EXPECT_EQ(Encode(Reply::TimedOut), "T");
  EXPECT_EQ(Encode(Reply::Failed, "why"), "E why");
}

TEST(KeyerProtocol, ALineNoFormMatchesIsRefused) {
  for (const char* line : {"", "X", "K 1", "U", "U ", "U 5x", "U five", "O 1", "Ok"}) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(DecodeRequest(line).has_value());
  }
  for (const char* line : {"", "OK ", "K", "K 2", "K 10", "R", "T 1", "E", "Q x"}) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(DecodeReply(line).has_value());
  }
}

TEST(KeyerProtocol, ArgumentsReadAsTheirValues) {
  EXPECT_EQ(MillisecondsOf("0"), 0);
  EXPECT_EQ(MillisecondsOf("86400000"), 86'400'000);
  EXPECT_EQ(MillisecondsOf("-20"), 0);  // never a release in the past
  for (PttReadback readback : {PttReadback::Keyed, PttReadback::NotKeyed, PttReadback::Unknown})
    EXPECT_EQ(ReadbackOf(ReadbackArgument(readback)), readback);
}

}  // namespace
}  // namespace quavel::keyer
