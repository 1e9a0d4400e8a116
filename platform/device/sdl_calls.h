// SDL's calls the window, its message box and the sound card make, from the
// library loaded when one of them is first used rather than at the
// program's start: it and the libraries it brings were half of the start's
// time, and a headless run uses none of them.
#pragma once

#include <SDL.h>

#include <string>

namespace quavel {

struct SdlCalls {
  decltype(&SDL_UpperBlitScaled) BlitScaled;
  decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
  decltype(&SDL_CreateRGBSurfaceWithFormatFrom) CreateRGBSurfaceWithFormatFrom;
  decltype(&SDL_CreateWindow) CreateWindow;
  decltype(&SDL_DestroyWindow) DestroyWindow;
  decltype(&SDL_FillRect) FillRect;
  decltype(&SDL_FreeSurface) FreeSurface;
  decltype(&SDL_GetAudioDeviceName) GetAudioDeviceName;
  decltype(&SDL_GetAudioDeviceStatus) GetAudioDeviceStatus;
  decltype(&SDL_GetCurrentAudioDriver) GetCurrentAudioDriver;
  decltype(&SDL_GetCurrentVideoDriver) GetCurrentVideoDriver;
  decltype(&SDL_GetDisplayUsableBounds) GetDisplayUsableBounds;
  decltype(&SDL_GetError) GetError;
  decltype(&SDL_GetNumAudioDevices) GetNumAudioDevices;
  decltype(&SDL_GetWindowSurface) GetWindowSurface;
  decltype(&SDL_Init) Init;
  decltype(&SDL_InitSubSystem) InitSubSystem;
  decltype(&SDL_LockSurface) LockSurface;
  decltype(&SDL_MapRGB) MapRGB;
  decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
  decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
  decltype(&SDL_PollEvent) PollEvent;
  decltype(&SDL_QueueAudio) QueueAudio;
  decltype(&SDL_Quit) Quit;
  decltype(&SDL_QuitSubSystem) QuitSubSystem;
  decltype(&SDL_SetHint) SetHint;
  decltype(&SDL_SetHintWithPriority) SetHintWithPriority;
  decltype(&SDL_SetWindowTitle) SetWindowTitle;
  decltype(&SDL_ShowSimpleMessageBox) ShowSimpleMessageBox;
  decltype(&SDL_StartTextInput) StartTextInput;
  decltype(&SDL_UnlockSurface) UnlockSurface;
  decltype(&SDL_UpdateWindowSurface) UpdateWindowSurface;
  decltype(&SDL_UpdateWindowSurfaceRects) UpdateWindowSurfaceRects;
  decltype(&SDL_WasInit) WasInit;
};

// The calls, the library loaded on the first call (once, for the whole
// process); nullptr if it does not load, `why` then saying so in one line.
const SdlCalls* Sdl(std::string& why);
// The same, once Sdl() has returned them.
const SdlCalls& SdlLoaded();

}  // namespace quavel
