/*
 * Builds the sending side and the yardstick for colour reception tests. A picture is turned into
 * tones and then samples by the colour sender, with a clock error imitated through the synthesis
 * rate alone. Carried passes the same source through the sender's scan values and back to RGB
 * without any audio, so that PsnrOf can charge a receiver only for losses the mode itself does not
 * cause.
 */
#include "tests/monitor/colour_fixtures.h"

#include <algorithm>
#include <cmath>

#include "colour/fm_synth.h"
#include "colour/scan_values.h"
#include "colour/transmission.h"
#include "platform/png_file.h"

namespace quavel::test {

using namespace colour;

namespace {

// A clock p fast makes every tone 1 + p shorter: the same tones made at a
// rate 1 + p lower (a whole number) and played at the nominal rate.
int SenderRate(double clockPpm) { return static_cast<int>(std::lround(kRateHz / (1 + clockPpm * 1e-6))); }

}  // namespace

ColourPicture ReadColourPng(const std::filesystem::path& path) {
  const auto image = ReadPng(path.string());
  if (!image) return {};
  return ColourPicture{image->width, image->height, image->rgb};
}

ColourPicture HalvesPicture(const ColourMode& mode, Rgb left, Rgb right) {
  ColourPicture picture = ColourPicture::Black(mode.width, mode.height);
  for (int y = 0; y < mode.height; ++y)
    for (int x = 0; x < mode.width; ++x) picture.Set(x, y, x < mode.width / 2 ? left : right);
  return picture;
}

Audio ColourTransmission(const ColourMode& mode, const ColourPicture& picture, const std::string& call,
                         ColourRange range, double clockPpm) {
  SendOptions options;
  options.range = range;
  options.callsign = call;
  const Transmission sent = BuildTransmission(mode, picture, options);
  // The samples are made at the sender's rate but returned without it, so the caller must play or
  // store them at kRateHz for the clock error to appear.
  const std::vector<float> samples = Synthesise(sent.tones, SenderRate(clockPpm), 0.5);
  return Audio(samples.begin(), samples.end());
}

// Rounding to a whole rate makes the real error differ from the one asked for: at 11025 Hz, 300
// ppm gives a rate of 11022 and so about 272 ppm. Tests should compare against this figure.
double SentPpm(double clockPpm) { return (static_cast<double>(kRateHz) / SenderRate(clockPpm) - 1) * 1e6; }

namespace {

// The picture rows a channel's scan of radio line `line` stands for.
std::pair<int, int> RowsOfScan(const ColourMode& mode, int line, Channel channel) {
  if (mode.form == ColourForm::YChromaPaired)
    return channel == Channel::Y ? std::pair{2 * line, 1}
           : channel == Channel::YSecond ? std::pair{2 * line + 1, 1}
                                         : std::pair{2 * line, 2};
  if (channel == Channel::Chroma) return {line - line % 2, 2};
  return {line, 1};
}

}  // namespace

ColourPicture Carried(const ColourPicture& source, const ColourMode& mode) {
  if (mode.form == ColourForm::Rgb) return source;
  const auto size = static_cast<std::size_t>(source.width) * source.height;
  std::vector<Ycc> ycc(size);
  for (int line = 0; line < mode.lines; ++line)
    for (const LinePart& part : mode.Parts()) {
      if (part.kind != PartKind::Scan) continue;
      Channel channel = part.channel;
      if (channel == Channel::Chroma) channel = line % 2 == 0 ? Channel::RY : Channel::BY;
      const std::vector<double> values = ScanValues(source, mode, line, part, ColourRange::Full);
      // Takes part.channel, not the resolved `channel`: once Chroma has become RY or BY,
      // RowsOfScan would return one row and leave the other without that difference.
      const auto [first, count] = RowsOfScan(mode, line, part.channel);
      for (int y = first; y < std::min(first + count, source.height); ++y)
        for (int x = 0; x < source.width; ++x) {
          // Stretches the scan over the width: with 160 dots for 320 columns, columns 4 and 5 both
          // take dot 2, and column 319 takes dot 159.
          const double v = values[static_cast<std::size_t>(x * part.dots / source.width)];
          Ycc& c = ycc[static_cast<std::size_t>(y) * source.width + x];
          if (channel == Channel::RY) c.ry = v;
          else if (channel == Channel::BY) c.by = v;
          else c.y = v;
        }
    }
  ColourPicture carried = ColourPicture::Black(source.width, source.height);
  // Conversion waits until every line is read, since a row's second difference may arrive only
  // with the next line.
  for (int y = 0; y < source.height; ++y)
    for (int x = 0; x < source.width; ++x)
      carried.Set(x, y, YccToRgb(ycc[static_cast<std::size_t>(y) * source.width + x], ColourRange::Full));
  return carried;
}

Psnr PsnrOf(const ColourPicture& picture, const ColourPicture& reference) {
  if (picture.width != reference.width || picture.height != reference.height || picture.rgb.empty()) return {};
  const auto db = [](double squares, double count) {
    // Identical pictures would divide by zero, hence the fixed 99.
    return squares == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / (squares / count));
  };
  double all = 0, luma = 0;
  const std::size_t pixels = picture.rgb.size() / 3;
  for (std::size_t i = 0; i < pixels; ++i) {
    double y[2] = {0, 0};
    for (int c = 0; c < 3; ++c) {
      const double a = picture.rgb[3 * i + c], b = reference.rgb[3 * i + c];
      all += (a - b) * (a - b);
      constexpr double kWeight[3] = {0.299, 0.587, 0.114};
      y[0] += kWeight[c] * a;
      y[1] += kWeight[c] * b;
    }
    // Weighted sums are compared, so channel errors can cancel. Red alone off by 10 everywhere
    // gives about 32.9 dB overall but 38.6 dB in luminance.
    luma += (y[0] - y[1]) * (y[0] - y[1]);
  }
  return Psnr{db(all, 3.0 * static_cast<double>(pixels)), db(luma, static_cast<double>(pixels))};
}

}  // namespace quavel::test
