/*
 * Builds the test audio of a colour picture and the picture it usually carries. ColourSignal first
 * lays the whole transmission out as a list of tones: the header, then every part of every radio
 * line, with Carried choosing each dot's value and Hz its frequency. It then turns the list into
 * samples in one pass. Timing stretch applies to the lines only, while the frequency offset moves
 * every tone, the header's included.
 */
#include "tests/colour/colour_signal.h"

#include <cmath>
#include <numbers>

namespace quavel::colour {
namespace {

struct Tone {
  double hz, ms;
};

// The seven code bits go lowest first, 1100 Hz for a one and 1300 Hz for a zero. The parity tone
// makes the count of ones even: 44 has three, so it is sent as a one. The header lasts 910 ms in
// all.
void Header(int vis, std::vector<Tone>& tones) {
  tones.insert(tones.end(), {{1900, 300}, {1200, 10}, {1900, 300}, {1200, 30}});
  int ones = 0;
  for (int bit = 0; bit < 7; ++bit) {
    const bool one = (vis >> bit) & 1;
    ones += one;
    tones.push_back({one ? 1100.0 : 1300.0, 30});
  }
  tones.push_back({ones % 2 ? 1100.0 : 1300.0, 30});
  tones.push_back({1200, 30});
}

double Hz(double value) { return kBlackHz + (kWhiteHz - kBlackHz) * value / 255; }

// The value channel c carries at dot j of `dots` on radio line k.
double Carried(const ColourMode& mode, const ColourPicture& p, Channel c, int k, int j, int dots, ColourRange range) {
  const int columns = p.width / dots;  // 1, or 2 for a half-width scan
  auto ycc = [&](int row) {
    Ycc sum{0, 0, 0};
    for (int i = 0; i < columns; ++i) {
      const Rgb v = p.At(j * columns + i, row);
      const Ycc y = RgbToYcc(v.r, v.g, v.b, range);
      sum.y += y.y / columns, sum.ry += y.ry / columns, sum.by += y.by / columns;
    }
    return sum;
  };
  const int row = mode.form == ColourForm::YChromaPaired ? 2 * k : k;
  switch (c) {
    case Channel::Red: return p.At(j, row).r;
    case Channel::Green: return p.At(j, row).g;
    case Channel::Blue: return p.At(j, row).b;
    case Channel::Y: return ycc(row).y;
    case Channel::YSecond: return ycc(row + 1).y;
    // Even lines carry R-Y and odd ones B-Y, in step with the black or white separator
    // ColourSignal sends.
    case Channel::Chroma: return k % 2 == 0 ? ycc(row).ry : ycc(row).by;
    case Channel::RY:
      return mode.form == ColourForm::YChromaPaired ? (ycc(row).ry + ycc(row + 1).ry) / 2 : ycc(row).ry;
    case Channel::BY:
      return mode.form == ColourForm::YChromaPaired ? (ycc(row).by + ycc(row + 1).by) / 2 : ycc(row).by;
    case Channel::None: break;
  }
  return 0;
}

}  // namespace

bench::Audio ColourSignal(const ColourMode& mode, const ColourPicture& picture, const SignalForm& form) {
  std::vector<Tone> tones;
  Header(mode.visCode, tones);
  if (mode.leadSyncMs > 0) tones.push_back({kSyncHz, mode.leadSyncMs});
  const double scale = (LineMs(mode) + form.extraLineMs) / LineMs(mode);
  for (int k = 0; k < mode.lines; ++k)
    for (const LinePart& part : mode.Parts()) {
      const double ms = part.ms * scale;
      if (part.kind == PartKind::Tone) tones.push_back({part.toneHz, ms});
      if (part.kind == PartKind::Separator) tones.push_back({k % 2 == 0 ? kBlackHz : kWhiteHz, ms});
      if (part.kind == PartKind::Scan)
        for (int j = 0; j < part.dots; ++j)
          tones.push_back({Hz(Carried(mode, picture, part.channel, k, j, part.dots, form.range)), ms / part.dots});
    }
  tones.push_back({1900, 100});
  bench::Audio audio{form.rateHz, {}};
  double phase = 0, endMs = 0;
  for (const Tone& t : tones) {
    endMs += t.ms;
    // Each tone's end is rounded from the running total, so rounding errors do not add up: dots of
    // 3.66 samples come out as 3 or 4 and the line keeps its length. The phase runs on from tone
    // to tone, which avoids clicks.
    const auto end = static_cast<std::size_t>(std::llround(endMs * form.rateHz / 1000));
    while (audio.samples.size() < end) {
      phase += 2 * std::numbers::pi * (t.hz + form.offsetHz) / form.rateHz;
      audio.samples.push_back(static_cast<float>(0.35 * std::sin(phase)));
    }
  }
  return audio;
}

ColourPicture ColourBars(int width, int height) {
  constexpr Rgb kBars[] = {{235, 235, 235}, {235, 235, 30}, {30, 235, 235}, {30, 235, 30},
                           {235, 30, 235},  {235, 30, 30},  {30, 30, 235},  {30, 30, 30}};
  ColourPicture p = ColourPicture::Black(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Eight equal bars: at width 320, column 39 is still in bar 0 and column 40 starts bar 1.
      const Rgb bar = kBars[x * 8 / width];
      // Fades from full level at the top to just over half at the foot, so rows differ and a
      // vertical shift can show.
      const double shade = 1 - 0.5 * y / height;
      p.Set(x, y, Rgb{static_cast<std::uint8_t>(bar.r * shade), static_cast<std::uint8_t>(bar.g * shade),
                      static_cast<std::uint8_t>(bar.b * shade)});
    }
  return p;
}

}  // namespace quavel::colour
