// SSTV routines not built yet: they return at once. Remove each when built.
#include "engine/sstv_routines.h"

namespace quavel {

void ReceiveRobotBw8(Engine&) {}
void ReceiveRobotBw36(Engine&) {}
void ReceiveRobotColour36(Engine&) {}
void ReceiveScottie1(Engine&) {}
void ReceiveScottie2(Engine&) {}
void ReceiveAvt94(Engine&) {}
void ReceiveRobotBw36Timed(Engine&) {}
void SendRobotBw8(Engine&) {}
void SendRobotBw36(Engine&) {}

}  // namespace quavel
