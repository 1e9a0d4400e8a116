// The SSTV mode routines reached from the engine's dispatch.
#pragma once

#include "engine/engine.h"

namespace quavel {

void ReceiveRobotBw8(Engine& e);         // mode 11
void ReceiveRobotBw36(Engine& e);        // modes 12 and 14
void ReceiveRobotColour36(Engine& e);    // mode 13
void ReceiveScottie1(Engine& e);         // mode 15
void ReceiveScottie2(Engine& e);         // mode 16
void ReceiveAvt94(Engine& e);            // mode 17
void ReceiveRobotBw36Timed(Engine& e);   // mode 18
void SendRobotBw8(Engine& e);            // mode 20
void SendRobotBw36(Engine& e);           // mode 21

// Passes run after a complete picture: interpolates the 2x2 blocks of mode 11
// (columns 80..319 of all rows); rewrites the third pixel of dotColumn
// triples per row from lineStart on (modes 13 and 16).
void SmoothDoubledPicture(Engine& e);
void StretchTriples(Engine& e);

}  // namespace quavel
