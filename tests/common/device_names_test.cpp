// The refusal of a sound card device name that does not exist.
#include "app/common/device_names.h"

#include <gtest/gtest.h>

namespace quavel {
namespace {

TEST(DeviceNames, ANameIsFoundExactlyOrRefusedWithTheNamesThereAre) {
  const std::vector<std::string> names{"RadioIn", "Monitor of RadioOut"};
  EXPECT_EQ(UnknownDeviceLine("QUAVEL_AUDIO_IN", "RadioIn", names, true), std::nullopt);
  // Letter case counts: SDL opens devices by their exact names.
  EXPECT_EQ(UnknownDeviceLine("QUAVEL_AUDIO_IN", "Radioin", names, true),
            "QUAVEL_AUDIO_IN: \"Radioin\" is not a capture device; the capture devices are \"RadioIn\", "
            "\"Monitor of RadioOut\"");
  EXPECT_EQ(UnknownDeviceLine("QUAVEL_AUDIO_OUT", "Speakers", {}, false),
            "QUAVEL_AUDIO_OUT: \"Speakers\" is not a playback device; there are no playback devices");
}

}  // namespace
}  // namespace quavel
