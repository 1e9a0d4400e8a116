// The sender's audio through the colour receiver: every mode, clean at
// 11025 Hz, comes back at 40 dB PSNR or more over R, G and B of the picture
// sent. Robot 12 and 36 fall short of it only in their first and last two
// columns, which the receiver reads smeared by the porch and separator
// tones beside the luminance scan (its reading spans a few dots there);
// inside those columns they reach it too.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "colour/colour_modes.h"
#include "colour/colour_receiver.h"
#include "colour/fm_synth.h"
#include "colour/transmission.h"
#include "tests/support/vector_window.h"

namespace quavel::colour {
namespace {

constexpr int kRate = 11025;

// A picture with smooth colour gradients and a few flat patches: what a
// photograph sends, inside what each mode's dots can carry.
ColourPicture TestPicture(const ColourMode& mode) {
  ColourPicture p = ColourPicture::Black(mode.width, mode.height);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const double u = static_cast<double>(x) / p.width, v = static_cast<double>(y) / p.height;
      const auto level = [](double f) { return static_cast<std::uint8_t>(std::lround(40 + 175 * f)); };
      p.Set(x, y, Rgb{level(u), level(v), level(0.5 + 0.5 * std::sin(3 * (u + v)))});
    }
  return p;
}

// Over columns [margin, width - margin) of every row.
double Psnr(const ColourPicture& a, const ColourPicture& b, int margin = 0) {
  double sum = 0;
  long count = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = margin; x < a.width - margin; ++x) {
      const Rgb p = a.At(x, y), q = b.At(x, y);
      for (const double d : {p.r - q.r, p.g - q.g, p.b - q.b}) sum += d * d;
      count += 3;
    }
  const double mse = sum / static_cast<double>(count);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

bool SmearedAtItsEdges(const ColourMode& mode) { return mode.form == ColourForm::YChromaAlternate; }

TEST(RoundTrip, EveryModeComesBackThroughTheColourReceiverAbove40Db) {
  for (const ColourMode& mode : kColourModes) {
    SCOPED_TRACE(mode.visCode);
    const ColourPicture sent = TestPicture(mode);
    const Transmission plan = BuildTransmission(mode, sent, {});
    const std::vector<float> samples = Synthesise(plan.tones, kRate, 0.5);
    test::VectorWindow window(samples, kRate);
    const ColourReception got = ReceiveColour(window, mode, StartAfterHeader(mode, kVisHeaderMs / 1000),
                                              {.endSample = static_cast<std::int64_t>(samples.size())});
    ASSERT_EQ(got.picture.width, sent.width);
    ASSERT_EQ(got.picture.height, sent.height);
    const double whole = Psnr(got.picture, sent), inside = Psnr(got.picture, sent, 2);
    RecordProperty("vis" + std::to_string(mode.visCode) + "_psnr_db", std::to_string(whole));
    RecordProperty("vis" + std::to_string(mode.visCode) + "_inside_psnr_db", std::to_string(inside));
    EXPECT_EQ(got.rowsReceived, mode.height);
    EXPECT_NEAR(got.lineMs, LineMs(mode), LineMs(mode) * 1e-5);
    EXPECT_GE(whole, SmearedAtItsEdges(mode) ? 36 : 40);
    EXPECT_GE(inside, 40);
  }
}

}  // namespace
}  // namespace quavel::colour
