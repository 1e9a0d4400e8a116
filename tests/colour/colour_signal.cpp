#include "tests/colour/colour_signal.h"

#include "colour/fm_synth.h"
#include "colour/transmission.h"

namespace quavel::colour {

bench::Audio ColourSignal(const ColourMode& mode, const ColourPicture& picture, const SignalForm& form) {
  ToneList list;
  AddVisHeader(list, mode.visCode);
  const double startS = list.EndSeconds();
  AddPicture(list, mode, picture, form.range);
  list.Add(1900, 100);
  std::vector<ToneSegment> tones = list.Take();
  const double scale = (LineMs(mode) + form.extraLineMs) / LineMs(mode);
  for (ToneSegment& t : tones) {
    if (t.endSeconds > startS) t.endSeconds = startS + (t.endSeconds - startS) * scale;
    t.hz += static_cast<float>(form.offsetHz);
  }
  return bench::Audio{form.rateHz, Synthesise(tones, form.rateHz, 0.35)};
}

ColourPicture ColourBars(int width, int height) {
  constexpr Rgb kBars[] = {{235, 235, 235}, {235, 235, 30}, {30, 235, 235}, {30, 235, 30},
                           {235, 30, 235},  {235, 30, 30},  {30, 30, 235},  {30, 30, 30}};
  ColourPicture p = ColourPicture::Black(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Rgb bar = kBars[x * 8 / width];
      const double shade = 1 - 0.5 * y / height;
      p.Set(x, y, Rgb{static_cast<std::uint8_t>(bar.r * shade), static_cast<std::uint8_t>(bar.g * shade),
                      static_cast<std::uint8_t>(bar.b * shade)});
    }
  return p;
}

}  // namespace quavel::colour
