// The SSTV mode routines reached from the engine's dispatch.
#pragma once

#include "engine/engine.h"

namespace quavel {

void ReceiveRobotBw8(Engine& e);
void ReceiveRobotBw36(Engine& e);
void ReceiveRobotColour36(Engine& e);
void ReceiveRobotColour72(Engine& e);
void ReceiveScottie1(Engine& e);
void ReceiveScottie2(Engine& e);
void ReceiveAvt94(Engine& e);
void ReceiveRobotBw36Timed(Engine& e);
void SendRobotBw8(Engine& e);
void SendRobotBw36(Engine& e);

// Passes run after a complete picture: interpolates the 2x2 blocks of Robot
// 8 s (columns 80..319 of all rows); rewrites the third pixel of dotColumn
// triples per row from lineStart on (Robot colour 36 s, Scottie 2).
void SmoothDoubledPicture(Engine& e);
void StretchTriples(Engine& e);

}  // namespace quavel
