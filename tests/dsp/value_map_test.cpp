// The value map: the receivers' fixed points (black 1500 Hz reads 65, white
// 2300 Hz 245, the centre 155), 0.225 values per hertz between, clamped to
// 0..255 outside, and rounding to the nearest value.
#include "platform/dsp/value_map.h"

#include <gtest/gtest.h>

namespace quavel::test {
namespace {

TEST(ValueMap, ReadsTheFixedPointsAndClampsOutsideTheRange) {
  struct Case {
    double hz;
    int value;
  };
  for (const Case c : {Case{1500, 65}, Case{1900, 155}, Case{2300, 245}, Case{1211.2, 0}, Case{1100, 0},
                       Case{2344.5, 255}, Case{3000, 255}, Case{1502.2, 65}, Case{1502.3, 66}, Case{1497.7, 64}})
    EXPECT_EQ(ConverterValueForFrequency(c.hz), c.value) << c.hz << " Hz";
}

TEST(ValueMap, RisesOneValuePerFourAndFourNinthsHertz) {
  for (double hz = 1300; hz < 2340; hz += 40.0 / 9)
    EXPECT_EQ(ConverterValueForFrequency(hz + 40.0 / 9) - ConverterValueForFrequency(hz), 1) << hz << " Hz";
}

}  // namespace
}  // namespace quavel::test
