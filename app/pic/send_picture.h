// The picture "quavel-pic send" sends: the file read, fitted to the mode's
// size, the text lines drawn on their band.
#pragma once

#include "app/pic/send_request.h"
#include "colour/colour_modes.h"
#include "colour/colour_picture.h"

namespace quavel::pic {

// Throws FileError when the picture cannot be read.
colour::ColourPicture SendPicture(const SendRequest& request, const colour::ColourMode& mode);

}  // namespace quavel::pic
