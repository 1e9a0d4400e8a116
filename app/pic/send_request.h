// What "quavel-pic send" is asked to do, as its command line says it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "colour/colour_space.h"
#include "store/formats/colour_picture_file.h"

namespace quavel::pic {

inline constexpr int kDefaultSendRate = 11025;
inline constexpr int kLowestSendRate = 8000, kHighestSendRate = 192000;
inline constexpr int kSlowestCw = 5, kFastestCw = 60;

struct SendRequest {
  bool list = false;  // --list: print the modes, send nothing
  std::string mode, picture;
  PictureFit fit = PictureFit::Pad;
  std::vector<std::string> text;  // lines on the band at the foot
  std::string callsign;           // FSK ID after the picture when given
  bool cw = false;
  int cwWpm = 20;
  bool vox = false;
  std::string out;          // a WAV or FLAC file; empty: QUAVEL_TX (the sound card)
  std::optional<int> rate;  // of the file
  colour::ColourRange range = colour::ColourRange::Full;
  bool json = false;
};

// The one line saying what is wrong with a request whose words were taken
// (an unknown mode, a call FSK ID or Morse cannot carry, ...); nullopt when
// it may be sent.
std::optional<std::string> CheckSendRequest(const SendRequest& request);

}  // namespace quavel::pic
