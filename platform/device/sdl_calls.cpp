/*
 * Fills one process-wide table of SDL function pointers by looking up each exported name in the
 * shared library at run time. The first call to either accessor triggers the load, and later calls
 * share the same table. Sdl() is the way in, since it can report a failure; SdlLoaded() hands out
 * the table without that check and relies on an earlier successful Sdl().
 */
#include "platform/device/sdl_calls.h"

#include "platform/loaded_library.h"

namespace quavel {

namespace {

// The function-local static makes the first caller do the load while concurrent callers wait for
// it, as C++ guarantees for such initialisation.
const LoadedCalls<SdlCalls>& Library() {
  // The library the package depends on (libsdl2-2.0-0).
  static const LoadedCalls<SdlCalls> loaded =  // set once, read only after
      LoadCalls<SdlCalls>("libSDL2-2.0.so.0", [](LoadedLibrary& library, SdlCalls& calls) {
        // SDL_BlitScaled is a macro in SDL's headers, so the lookup needs the real function's
        // name. In every line here the string must name the function whose type the field has: the
        // compiler cannot check the two against each other.
        library.Find(calls.BlitScaled, "SDL_UpperBlitScaled");
        library.Find(calls.CloseAudioDevice, "SDL_CloseAudioDevice");
        library.Find(calls.CreateRGBSurfaceWithFormatFrom, "SDL_CreateRGBSurfaceWithFormatFrom");
        library.Find(calls.CreateWindow, "SDL_CreateWindow");
        library.Find(calls.DestroyWindow, "SDL_DestroyWindow");
        library.Find(calls.FillRect, "SDL_FillRect");
        library.Find(calls.FreeSurface, "SDL_FreeSurface");
        library.Find(calls.GetAudioDeviceName, "SDL_GetAudioDeviceName");
        library.Find(calls.GetAudioDeviceStatus, "SDL_GetAudioDeviceStatus");
        library.Find(calls.GetCurrentAudioDriver, "SDL_GetCurrentAudioDriver");
        library.Find(calls.GetCurrentVideoDriver, "SDL_GetCurrentVideoDriver");
        library.Find(calls.GetDisplayUsableBounds, "SDL_GetDisplayUsableBounds");
        library.Find(calls.GetError, "SDL_GetError");
        library.Find(calls.GetNumAudioDevices, "SDL_GetNumAudioDevices");
        library.Find(calls.GetWindowSurface, "SDL_GetWindowSurface");
        library.Find(calls.Init, "SDL_Init");
        library.Find(calls.InitSubSystem, "SDL_InitSubSystem");
        library.Find(calls.LockSurface, "SDL_LockSurface");
        library.Find(calls.MapRGB, "SDL_MapRGB");
        library.Find(calls.OpenAudioDevice, "SDL_OpenAudioDevice");
        library.Find(calls.PauseAudioDevice, "SDL_PauseAudioDevice");
        library.Find(calls.PollEvent, "SDL_PollEvent");
        library.Find(calls.QueueAudio, "SDL_QueueAudio");
        library.Find(calls.Quit, "SDL_Quit");
        library.Find(calls.QuitSubSystem, "SDL_QuitSubSystem");
        library.Find(calls.SetHint, "SDL_SetHint");
        library.Find(calls.SetHintWithPriority, "SDL_SetHintWithPriority");
        library.Find(calls.SetWindowTitle, "SDL_SetWindowTitle");
        library.Find(calls.ShowSimpleMessageBox, "SDL_ShowSimpleMessageBox");
        library.Find(calls.StartTextInput, "SDL_StartTextInput");
        library.Find(calls.UnlockSurface, "SDL_UnlockSurface");
        library.Find(calls.UpdateWindowSurface, "SDL_UpdateWindowSurface");
        library.Find(calls.UpdateWindowSurfaceRects, "SDL_UpdateWindowSurfaceRects");
        library.Find(calls.WasInit, "SDL_WasInit");
      });
  return loaded;
}

}  // namespace

const SdlCalls* Sdl(std::string& why) { return Library().Get(why); }

// Dereferences the table unchecked, so call it only after Sdl() has returned non-null.
const SdlCalls& SdlLoaded() { return *Library().calls; }

}  // namespace quavel
