// A whole picture transmission as tones: VOX tones, the VIS header, the
// picture's lines in its mode (the Scottie lead sync first), FSK ID and the
// call in Morse. Every line starts at its exact time from line 0, every dot
// at its exact time within its line.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "colour/colour_modes.h"
#include "colour/colour_picture.h"
#include "colour/colour_space.h"
#include "colour/tone_list.h"

namespace quavel::colour {

inline constexpr double kVisLeaderHz = 1900, kVisOneHz = 1100, kVisZeroHz = 1300;
inline constexpr double kVisBitMs = 30;
inline constexpr double kVisHeaderMs = 300 + 10 + 300 + 10 * kVisBitMs;  // 910 ms
inline constexpr double kVoxToneMs = 100;
inline constexpr std::array<double, 8> kVoxHz{1900, 1500, 1900, 1500, 2300, 1500, 2300, 1500};
inline constexpr double kCwHz = 800;
inline constexpr double kFadeMs = 5;  // a tone starting or stopping rises or falls over this

// The frequency of a picture value 0..255.
constexpr double ValueHz(double value) { return kBlackHz + (kWhiteHz - kBlackHz) * value / 255; }

struct SendOptions {
  ColourRange range = ColourRange::Full;  // of the Robot and PD colour differences
  bool vox = false;
  std::string callsign;  // when not empty, FSK ID after the picture
  bool cw = false;       // and then the call in Morse
  int cwWpm = 20;
};

struct Transmission {
  std::vector<ToneSegment> tones;
  double pictureStartSeconds = 0;  // line 0's first part
  double pictureEndSeconds = 0;    // the last line's end
  double Seconds() const { return tones.empty() ? 0 : tones.back().endSeconds; }
};

void AddVoxTones(ToneList& list);
// Leader, break, leader, start bit, seven bits least significant first, even
// parity, stop bit.
void AddVisHeader(ToneList& list, int visCode);
// The lead sync (Scottie) and every line of `picture`, which has the mode's size.
void AddPicture(ToneList& list, const ColourMode& mode, const ColourPicture& picture, ColourRange range);
// The lead tones, the symbols of fsk_id.h six bits each least significant
// first, the closing tone. `call` must be one FskIdCarries accepts.
void AddFskId(ToneList& list, std::string_view call);
// `text` in Morse at `wpm` words a minute (a dot 1.2 / wpm s), after a word's
// space of silence.
void AddCw(ToneList& list, std::string_view text, int wpm);

Transmission BuildTransmission(const ColourMode& mode, const ColourPicture& picture, const SendOptions& options);

}  // namespace quavel::colour
