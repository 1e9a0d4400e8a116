// The SDL2 window front end; see window.h.
#include "platform/frontend/window.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <numbers>
#include <optional>
#include <string_view>

#include "engine/mode_table.h"
#include "platform/device/sdl_calls.h"
#include "platform/frontend/window_frame.h"
#include "platform/png_file.h"
#include "platform/program_end.h"
#include "platform/utf8.h"

namespace quavel {

namespace {

constexpr int kBeepRateHz = 22050;
constexpr double kBeepToneHz = 800;
constexpr double kBeepSeconds = 0.15;

}  // namespace

std::optional<Key> KeyOfKeyCode(std::int32_t code) {
  switch (code) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key{kEnter};
    case SDLK_ESCAPE: return Key{kEscape};
    case SDLK_BACKSPACE: return Key{kBackspace};
    case SDLK_TAB: return Key{kTab};
    case SDLK_UP: return Key{0, ExtendedKey::Up};
    case SDLK_DOWN: return Key{0, ExtendedKey::Down};
    case SDLK_LEFT: return Key{0, ExtendedKey::Left};
    case SDLK_RIGHT: return Key{0, ExtendedKey::Right};
    case SDLK_HOME: return Key{0, ExtendedKey::Home};
    case SDLK_END: return Key{0, ExtendedKey::End};
    case SDLK_PAGEUP: return Key{0, ExtendedKey::PageUp};
    case SDLK_PAGEDOWN: return Key{0, ExtendedKey::PageDown};
    case SDLK_INSERT: return Key{0, ExtendedKey::Insert};
    case SDLK_DELETE: return Key{0, ExtendedKey::Delete};
    case SDLK_F1: return Key{0, ExtendedKey::F1};
    case SDLK_F2: return Key{0, ExtendedKey::F2};
    case SDLK_F3: return Key{0, ExtendedKey::F3};
    case SDLK_F4: return Key{0, ExtendedKey::F4};
    case SDLK_F5: return Key{0, ExtendedKey::F5};
    case SDLK_F6: return Key{0, ExtendedKey::F6};
    case SDLK_F7: return Key{0, ExtendedKey::F7};
    case SDLK_F8: return Key{0, ExtendedKey::F8};
    case SDLK_F9: return Key{0, ExtendedKey::F9};
    case SDLK_F10: return Key{0, ExtendedKey::F10};
    default: return std::nullopt;
  }
}

namespace {

// The name of SDL's video driver when it is one that shows nothing.
std::optional<std::string> InvisibleVideoDriver() {
  const char* driver = SdlLoaded().GetCurrentVideoDriver();
  const std::string name = driver ? driver : "";
  if (name.empty() || name == "offscreen" || name == "dummy") return name.empty() ? "none" : name;
  return std::nullopt;
}

}  // namespace

WindowFrontEnd::WindowFrontEnd(Display& display, WindowSettings settings)
    : display_(display), settings_(std::move(settings)), pacer_(wall_, [this] { Pump(); }) {}

StartResult<std::unique_ptr<WindowFrontEnd>> WindowFrontEnd::Open(Display& display, WindowSettings settings) {
  if (std::string why; Sdl(why) == nullptr)
    return Refusal{"QUAVEL_DISPLAY: cannot open a window (" + why + "); use QUAVEL_DISPLAY=headless with a key script"};
  // The window ends on Ctrl-C and SIGTERM as on its close button: SDL turns
  // them into its quit event (the sound card alone leaves them to the program).
  SdlLoaded().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "0");
  if (SdlLoaded().Init(SDL_INIT_VIDEO) != 0)
    return Refusal{"QUAVEL_DISPLAY: cannot open a window (" + std::string(SdlLoaded().GetError()) +
                   "); use QUAVEL_DISPLAY=headless with a key script"};
  // With no display server SDL falls back to a driver that shows nothing; a
  // window nobody can see would run for ever.
  if (const std::optional<std::string> invisible = InvisibleVideoDriver()) {
    SdlLoaded().Quit();
    return Refusal{"QUAVEL_DISPLAY=window: no display server (video driver \"" + *invisible +
                   "\"); set DISPLAY or WAYLAND_DISPLAY, or use QUAVEL_DISPLAY=headless"};
  }
  auto front = std::make_unique<WindowFrontEnd>(display, std::move(settings));
  // On X11 the window's surface is the window system's own pixels (shared
  // memory), so a frame hands over only the rows that changed; SDL would
  // otherwise route it through OpenGL, which redraws the whole window each
  // time, in software where there is no graphics hardware. (Other video
  // drivers have no such pixels: SDL's own way stays there.)
  const char* driver = SdlLoaded().GetCurrentVideoDriver();
  if (driver && std::string_view(driver) == "x11")
    SdlLoaded().SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  SDL_Rect usable{};
  if (SdlLoaded().GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{};
  const PixelRect size = WindowSizeFor(usable.w, usable.h);
  front->window_ = SdlLoaded().CreateWindow("QUAVEL", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                                            size.height, SDL_WINDOW_RESIZABLE);
  if (!front->window_ || !SdlLoaded().GetWindowSurface(front->window_))
    return Refusal{"QUAVEL_DISPLAY: cannot open a window (" + std::string(SdlLoaded().GetError()) + ")"};
  SdlLoaded().StartTextInput();

  if (!front->settings_.script.empty())
    front->script_.emplace(std::move(front->settings_.script), static_cast<ScriptWorld&>(*front),
                           ScriptRules{false, false});
  front->Redraw();
  return front;
}

// Only the window's own parts of SDL are shut down: the sound card (if any)
// holds SDL audio for itself and closes it when the device goes.
WindowFrontEnd::~WindowFrontEnd() {
  if (live_) live_->SetPump({});
  if (realPort_) realPort_->SetPump({});
  if (audioDevice_ != 0) SdlLoaded().CloseAudioDevice(audioDevice_);
  if (audioInitialised_) SdlLoaded().QuitSubSystem(SDL_INIT_AUDIO);
  if (window_) SdlLoaded().DestroyWindow(window_);
  SdlLoaded().QuitSubSystem(SDL_INIT_VIDEO);
}

void WindowFrontEnd::ConnectDevice(InterfaceDevice& device, bool attached, LiveWindow* live) {
  device_ = &device;
  deviceAttached_ = attached;
  live_ = live;
  if (live_) live_->SetPump([this] { Pump(); });
  pacing_.emplace(device, pacer_, PacingPlan{true, settings_.realtimeInActions}, live);
}

// The note stands in the status line until the next engine action begins.
void WindowFrontEnd::ShowNote(const std::string& note) {
  if (note.empty()) status_.note.reset();  // an empty note takes the last one away
  else status_.note = note;
  UpdateTitle(wall_.Now(), true);
}

void WindowFrontEnd::ConnectRealPort(PpdevPort& port) {
  realPort_ = &port;
  port.SetPump([this] { Pump(); });
}

void WindowFrontEnd::Close() {
  closed_ = true;
  pacer_.Stop();
  if (live_) live_->Stop();
  if (realPort_) realPort_->RequestStop();
  if (device_) device_->RequestStop();
}

void WindowFrontEnd::Pump() {
  if (pumping_) return;
  const WallDuration sinceEvents = wall_.Now() - lastEvents_;
  if (sinceEvents < kEventInterval) return;
  lastEvents_ += sinceEvents;
  pumping_ = true;
  SDL_Event event;
  while (SdlLoaded().PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT: Close(); break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) Close();
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          exposed_ = true;
        break;
      case SDL_TEXTINPUT: {
        const std::string_view text(event.text.text);
        std::size_t pos = 0;
        while (pos < text.size()) {
          if (const auto c = DecodeUtf8At(text, pos)) keys_.push_back(Key{*c});
          else ++pos;
        }
        break;
      }
      case SDL_KEYDOWN:
        if (const auto key = KeyOfKeyCode(event.key.keysym.sym)) keys_.push_back(*key);
        break;
      default: break;
    }
  }
  // Keys typed while the script runs are not the script's; they are dropped.
  if (ScriptRunning()) keys_.clear();
  const WallTime now = wall_.Now();
  // At most 60 frames a second, and none while the screen stays as it is.
  if (now - lastRedraw_ >= kRedrawInterval) {
    lastRedraw_ = now;
    if (display_.TakeFrameChanged() || exposed_) Redraw();
  }
  // A received picture's word goes when its screen is left for a menu.
  if (status_.receivedMode && display_.Mode() == DisplayMode::Text80x25) status_.receivedMode.reset();
  UpdateTitle(now);
  pumping_ = false;
}

void WindowFrontEnd::SetStatus(const BankBytes& param, std::string label, std::optional<std::string> problem,
                               std::optional<DeviceTime> recordingLength) {
  param_ = &param;
  status_.label = std::move(label);
  status_.problem = std::move(problem);
  status_.recordingLength = recordingLength;
  UpdateTitle(wall_.Now(), true);
}

void WindowFrontEnd::Saved(const std::string& name) {
  status_.lastEvent = "saved " + name;
  status_.receivedMode.reset();
}

void WindowFrontEnd::WatchLineSyncs() {
  watchedMode_ = (*param_)[0];
  watchingSyncs_ = false;
  if (!device_) return;
  const auto found = FindEngineMode(*watchedMode_);
  if (!found || !found->row || found->action->kind != EngineActionKind::Reception || found->row->syncNs == 0) return;
  device_->WatchLineSyncs(DeviceTime(found->row->lineNs));
  watchingSyncs_ = true;
}

// The picture's first line sync, if this reception has heard it.
std::optional<DeviceTime> WindowFrontEnd::FirstLineSync() const {
  return watchingSyncs_ && device_ ? device_->FirstLineSync() : std::nullopt;
}

void WindowFrontEnd::UpdateTitle(WallTime wallNow, bool now) {
  if ((!now && wallNow - lastTitle_ < kTitleInterval) || !window_) return;
  lastTitle_ = wallNow;
  status_.engineMode.reset();
  if (inAction_ && param_) {
    status_.engineMode = (*param_)[0];
    if (device_ && actionBegan_) status_.actionElapsed = device_->Now() - *actionBegan_;
    status_.inputEnded = deviceAttached_ && device_ && device_->InputEnded();
    status_.sinceFirstSync.reset();
    if (const std::optional<DeviceTime> first = FirstLineSync()) status_.sinceFirstSync = device_->Now() - *first;
    status_.tunedHz = deviceAttached_ && device_ ? device_->TuningHz() : 0;
  }
  std::string title = WindowTitle(status_);
  if (title == shownTitle_) return;
  SdlLoaded().SetWindowTitle(window_, title.c_str());
  shownTitle_ = std::move(title);
}

// Presents the screen: only the rows that changed since the last frame are
// scaled into the window's surface and handed to the window system; after a
// resize or an exposure, all of it. No OpenGL: where it is software (virtual
// machines, remote X, small boards) a full redraw each frame costs dearly.
void WindowFrontEnd::Redraw() {
  SDL_Surface* surface = SdlLoaded().GetWindowSurface(window_);
  if (!surface) return;
  RgbImage image = display_.Render();
  const bool full = exposed_ || surface->w != surfaceWidth_ || surface->h != surfaceHeight_;
  exposed_ = false;
  surfaceWidth_ = surface->w;
  surfaceHeight_ = surface->h;
  const std::optional<RowSpan> rows = full ? RowSpan{0, image.height - 1} : ChangedRows(shown_, image);
  if (!rows) return;
  const PixelRect picture = PictureRect(surface->w, surface->h);
  if (surface->format->BytesPerPixel != 4) {
    // An unusual window format: SDL converts and scales the whole screen.
    SDL_Surface* rgb = SdlLoaded().CreateRGBSurfaceWithFormatFrom(image.rgb.data(), image.width, image.height, 24,
                                                                  image.width * 3, SDL_PIXELFORMAT_RGB24);
    if (!rgb) return;
    SDL_Rect target{picture.x, picture.y, picture.width, picture.height};
    SdlLoaded().FillRect(surface, nullptr, SdlLoaded().MapRGB(surface->format, 0, 0, 0));
    SdlLoaded().BlitScaled(rgb, nullptr, surface, &target);
    SdlLoaded().FreeSurface(rgb);
    SdlLoaded().UpdateWindowSurface(window_);
    shown_ = std::move(image);
    return;
  }
  if (SDL_MUSTLOCK(surface) && SdlLoaded().LockSurface(surface) != 0) return;
  if (full) SdlLoaded().FillRect(surface, nullptr, SdlLoaded().MapRGB(surface->format, 0, 0, 0));
  const RowSpan windowRows = WindowRowsOf(*rows, image.height, picture);
  const SDL_PixelFormat* format = surface->format;
  ScaleRows(image, picture, windowRows, static_cast<std::uint32_t*>(surface->pixels), surface->pitch,
            [format](std::uint8_t r, std::uint8_t g, std::uint8_t b) { return SdlLoaded().MapRGB(format, r, g, b); });
  if (SDL_MUSTLOCK(surface)) SdlLoaded().UnlockSurface(surface);
  if (full) {
    SdlLoaded().UpdateWindowSurface(window_);
  } else {
    const SDL_Rect changed{picture.x, windowRows.first, picture.width, windowRows.last - windowRows.first + 1};
    SdlLoaded().UpdateWindowSurfaceRects(window_, &changed, 1);
  }
  shown_ = std::move(image);
}

bool WindowFrontEnd::KeyWaiting() {
  Pump();
  if (closed_) throw ProgramEnd{0, ""};
  if (!inAction_ && pacing_) pacing_->CatchUp();
  // The shell polls before it writes the parameter block, the engine after.
  if (inAction_ && param_ && watchedMode_ != (*param_)[0]) WatchLineSyncs();
  if (ScriptRunning()) {
    if (script_->KeyWaiting()) return true;
    if (!script_->Ended()) return false;
  }
  if (!keys_.empty()) {
    emptyPolls_ = 0;
    return true;
  }
  if (!inAction_ && ++emptyPolls_ > kIdlePollsBeforeSleep) wall_.Sleep(kIdleSleep);
  return false;
}

Key WindowFrontEnd::TakeKey() {
  if (ScriptRunning()) return script_->TakeKey();
  if (keys_.empty()) return Key{};
  const Key key = keys_.front();
  keys_.pop_front();
  emptyPolls_ = 0;
  return key;
}

void WindowFrontEnd::EngineActionBegins(EngineActionKind kind) {
  inAction_ = true;
  status_.lastEvent.reset();
  status_.note.reset();
  status_.receivedMode.reset();
  watchedMode_.reset();
  watchingSyncs_ = false;
  if (device_) actionBegan_ = device_->Now();
  if (script_) script_->EngineActionBegins(kind);
  if (pacing_) pacing_->ActionBegins();
}

void WindowFrontEnd::EngineActionEnds() {
  inAction_ = false;
  if (FirstLineSync() && param_) status_.receivedMode = (*param_)[0];
  watchingSyncs_ = false;
  lastTitle_ = WallTime{};  // the title follows at the next pump
  if (script_) script_->EngineActionEnds();
  if (pacing_) pacing_->ActionEnds();
  emptyPolls_ = 0;
}

// The beep: a short tone through SDL audio, opened at the first beep (so a
// machine without sound hears nothing of it otherwise), else the terminal bell.
void WindowFrontEnd::Beep() {
  if (!audioTried_) {
    audioTried_ = true;
    audioInitialised_ = SdlLoaded().InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (audioInitialised_) {
      SDL_AudioSpec want{};
      want.freq = kBeepRateHz;
      want.format = AUDIO_S16SYS;
      want.channels = 1;
      want.samples = 1024;
      audioDevice_ = SdlLoaded().OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
      if (audioDevice_ != 0) SdlLoaded().PauseAudioDevice(audioDevice_, 0);
    }
  }
  if (audioDevice_ == 0) {
    std::cerr << '\a' << std::flush;
    return;
  }
  const int count = static_cast<int>(kBeepRateHz * kBeepSeconds);
  std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const double phase = 2 * std::numbers::pi * kBeepToneHz * i / kBeepRateHz;
    samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::sin(phase) * 8000);
  }
  SdlLoaded().QueueAudio(audioDevice_, samples.data(),
                         static_cast<std::uint32_t>(samples.size() * sizeof(std::int16_t)));
}

bool WindowFrontEnd::InputEnded() { return !deviceAttached_ || !device_ || device_->InputEnded(); }

// {wait S} in the window: S seconds of wall time pass, the window stays live.
void WindowFrontEnd::Wait(double seconds) {
  const WallTime until = wall_.Now() + WallDuration{static_cast<std::int64_t>(seconds * 1e9)};
  for (;;) {
    Pump();
    if (closed_) throw ProgramEnd{0, ""};
    const WallDuration left = until - wall_.Now();
    if (left <= WallDuration::zero()) break;
    wall_.Sleep(std::min(left, kIdleSleep));
  }
  if (pacing_) pacing_->CatchUp();
}

void WindowFrontEnd::Shot(const std::string& name) {
  if (!WritePng(name, display_.Render())) throw ProgramEnd{1, "quavel: cannot write the screen shot " + name};
}

void WindowFrontEnd::ScreenDump(const std::string& name) {
  if (!WriteScreenText(name, display_)) throw ProgramEnd{1, "quavel: cannot write the screen text " + name};
}

}  // namespace quavel
