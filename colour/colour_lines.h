// The values read from each radio line, channel by channel, and the
// picture made from them by the mode's colour form: RGB scans as they are;
// Y with both colour differences; Y with one difference a line, each pair of
// lines sharing both; PD's two rows a line sharing the line's differences.
// A half-width difference's dot covers two columns.
#pragma once

#include <array>
#include <vector>

#include "colour/colour_modes.h"
#include "colour/colour_picture.h"
#include "colour/colour_space.h"

namespace quavel::colour {

inline constexpr int kChannels = static_cast<int>(Channel::Chroma) + 1;

// One radio line's readings, 0..255, per channel (empty: not on this line).
struct LineValues {
  bool received = false;
  bool odd = false;  // Robot 12/36: this line carries B-Y (its separator read 2300 Hz)
  std::array<std::vector<float>, kChannels> channel;
  const std::vector<float>& Of(Channel c) const { return channel[static_cast<std::size_t>(c)]; }
};

// The picture of `lines` (one per radio line of the mode).
ColourPicture AssemblePicture(const ColourMode& mode, const std::vector<LineValues>& lines, ColourRange range);

}  // namespace quavel::colour
