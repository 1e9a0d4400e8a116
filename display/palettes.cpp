// The two grey palettes in the 6-bit colour registers.
#include "display/palettes.h"

namespace quavel {

namespace {

constexpr int kFaxGreys = 16;
constexpr int kFaxGreyStep = 4;  // register i = grey 4i, so white is 60 of 63
constexpr int kSstvGreys = 64;

}  // namespace

void SetFaxGreyPalette(Display& display) {
  for (int i = 0; i < kFaxGreys; ++i) display.SetColourRegister(i, Rgb666::Grey(kFaxGreyStep * i));
}

void SetSstvGreyPalette(Display& display) {
  for (int i = 0; i < kSstvGreys; ++i) display.SetColourRegister(i, Rgb666::Grey(i));
}

}  // namespace quavel
