/*
 * Turns a picture file into pixels of the mode's size; text is drawn last, so that fitting neither
 * scales nor crops it.
 */
#include "app/pic/send_picture.h"

#include "store/formats/colour_picture_file.h"
#include "store/formats/text_band.h"

namespace quavel::pic {

colour::ColourPicture SendPicture(const SendRequest& request, const colour::ColourMode& mode) {
  RgbImage fitted = FitPicture(ReadColourPicture(request.picture), mode.width, mode.height, request.fit);
  DrawTextBand(fitted, request.text);
  return colour::ColourPicture{fitted.width, fitted.height, std::move(fitted.rgb)};
}

}  // namespace quavel::pic
