// The message box through SDL; see message_box.h.
#include "platform/frontend/message_box.h"

#include <SDL.h>

namespace quavel {

bool ShowMessageBox(const std::string& title, const std::string& line) {
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), line.c_str(), nullptr) == 0;
}

}  // namespace quavel
