// The words of "quavel-pic send" (see pic_options.cpp for the rest) and the
// checks of what they ask.
#include <CLI/CLI.hpp>

#include "app/pic/pic_options.h"
#include "app/pic/send_modes.h"
#include "colour/fsk_id.h"
#include "colour/morse.h"

namespace quavel::pic {
namespace {

// `suffix` must be given in lower case, since only the letters of `name` are lowered: "A.WAV" ends
// with ".wav", but a suffix ".WAV" would match nothing.
bool EndsWith(const std::string& name, std::string_view suffix) {
  // Tested first, as the unsigned subtraction below would wrap for a name shorter than the suffix.
  if (name.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = name[name.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

}  // namespace

// The first failing check gives the line. A request has to pass here before SendCommand, whose
// Check dereferences the result of FindSendableMode without testing it.
std::optional<std::string> CheckSendRequest(const SendRequest& r) {
  if (r.list) {
    // The first free word fills MODE, so testing the mode also catches a picture given with
    // --list.
    if (!r.mode.empty()) return "send --list takes no mode or picture";
    return std::nullopt;
  }
  // Tested here and not marked as required in the parser, because --list goes without both.
  if (r.mode.empty() || r.picture.empty()) return "send needs MODE and PICTURE";
  if (!FindSendableMode(r.mode))
    return "\"" + r.mode + "\" is not a mode send knows (quavel-pic send --list shows them)";
  if (!r.callsign.empty() && !colour::FskIdCarries(r.callsign))
    return "--callsign: \"" + r.callsign +
           "\" is not 1 to 10 characters FSK ID can carry (letters, digits, / and the like)";
  // Comes before the Morse check, so that one is asked only about a call that is not empty.
  if (r.cw && r.callsign.empty()) return "--cw needs --callsign";
  if (r.cw && !colour::MorseCarries(r.callsign))
    return "--cw: \"" + r.callsign + "\" has a character Morse code has no sign for";
  // IsFlac takes every ending but ".flac" for WAV, so another ending let through here would give a
  // WAV file under a wrong name.
  if (!r.out.empty() && !EndsWith(r.out, ".wav") && !EndsWith(r.out, ".flac"))
    return "--out: \"" + r.out + "\" is neither a .wav nor a .flac file";
  return std::nullopt;
}

// The options write straight into c.send, so `c` must outlive the parsing. Ranges and the
// dependence of one option on another are left to the parser; what needs the mode table or the
// call's characters is left to CheckSendRequest.
void DefineSendCommand(CLI::App& app, PicCommand& c, std::function<void()> chosen) {
  SendRequest& r = c.send;
  CLI::App* send = app.add_subcommand("send",
                                      "Sends PICTURE (PNG or JPEG, any size) in MODE after its VIS header: to\n"
                                      "the sound card in real time (QUAVEL_TX, QUAVEL_AUDIO_OUT), keyed through\n"
                                      "QUAVEL_PTT, or with --out into a WAV or FLAC file; text on the picture,\n"
                                      "FSK ID, Morse and VOX tones as asked. --list prints the modes with\n"
                                      "their size and time; status 1 when the sending was cut short.");
  send->callback(std::move(chosen));
  send->add_flag("--list", r.list, "the modes with their size and time");
  send->add_option("--fit", r.fit, "how the picture is fitted: pad, crop or stretch")
      ->transform(CLI::CheckedTransformer(
          std::map<std::string, PictureFit>{
              {"pad", PictureFit::Pad}, {"crop", PictureFit::Crop}, {"stretch", PictureFit::Stretch}},
          CLI::ignore_case))
      ->option_text("pad|crop|stretch");
  // One LINE for each --text: without expected(1) a vector option would also swallow the MODE and
  // PICTURE that follow it. TakeAll keeps the repeats, in order.
  send->add_option("--text", r.text, "a line of text on the band at the foot (repeatable)")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->option_text("LINE");
  send->add_option("--callsign", r.callsign, "FSK ID of CALL after the picture")->option_text("CALL");
  CLI::Option* cw = send->add_flag("--cw", r.cw, "the call in Morse after the FSK ID");
  // The limits stand again as words in type_name and the default in the help text; change them
  // together with the constants and SendRequest.
  send->add_option("--cw-wpm", r.cwWpm, "Morse speed in words a minute (default 20)")
      ->check(CLI::Range(kSlowestCw, kFastestCw))
      ->type_name("a whole number from 5 to 60")
      ->option_text("N")
      ->needs(cw);
  send->add_flag("--vox", r.vox, "VOX tones before the header");
  CLI::Option* out =
      send->add_option("--out", r.out, "a WAV or FLAC file instead of the sound card")->option_text("FILE");
  // Only --out takes a rate: TargetOf fixes the rate for the sound card and for a file named by
  // the environment. Left out, `rate` stays empty and TargetOf puts in the default.
  send->add_option("--rate", r.rate, "the file's sample rate (default 11025)")
      ->check(CLI::Range(kLowestSendRate, kHighestSendRate))
      ->type_name("a whole number of Hz from 8000 to 192000")
      ->option_text("HZ")
      ->needs(out);
  send->add_option("--range", r.range, "Robot and PD colour differences: full (default) or studio")
      ->transform(
          CLI::CheckedTransformer(std::map<std::string, colour::ColourRange>{{"full", colour::ColourRange::Full},
                                                                             {"studio", colour::ColourRange::Studio}},
                                  CLI::ignore_case))
      ->option_text("full|studio");
  send->add_flag("--json", r.json, "a summary in JSON on standard output");
  // Free words are taken in the order of these two definitions, so MODE must stay ahead of
  // PICTURE.
  send->add_option("MODE", r.mode, "the mode (quavel-pic send --list)");
  send->add_option("PICTURE", r.picture, "the PNG or JPEG sent");
}

}  // namespace quavel::pic
