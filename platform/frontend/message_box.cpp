// The message box through SDL; see message_box.h.
#include "platform/frontend/message_box.h"

#include "platform/device/sdl_calls.h"

namespace quavel {

bool ShowMessageBox(const std::string& title, const std::string& line) {
  std::string why;
  const SdlCalls* sdl = Sdl(why);
  return sdl != nullptr && sdl->ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), line.c_str(), nullptr) == 0;
}

}  // namespace quavel
