#include "sdl_backend.h"

#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "canvas.h"
#include "keyboard.h"
#include "keys_down_at_focus.h"
#include "sdl_audio.h"

// Last: the X11 headers it brings define short macro names.
#include <SDL_syswm.h>

namespace platform {

namespace {

int VirtualKey(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return 112 + (key - SDLK_F1);
  switch (key) {
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return vk::kEnter;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return vk::kShift;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return 17;
    case SDLK_LALT:
    case SDLK_RALT: return 18;
    case SDLK_PAUSE: return 19;
    case SDLK_CAPSLOCK: return 20;
    case SDLK_ESCAPE: return vk::kEscape;
    case SDLK_SPACE: return vk::kSpace;
    case SDLK_PAGEUP: return 33;
    case SDLK_PAGEDOWN: return 34;
    case SDLK_END: return 35;
    case SDLK_HOME: return 36;
    case SDLK_LEFT: return vk::kLeft;
    case SDLK_UP: return vk::kUp;
    case SDLK_RIGHT: return vk::kRight;
    case SDLK_DOWN: return vk::kDown;
    case SDLK_INSERT: return 45;
    case SDLK_DELETE: return 46;
    default: return vk::kOther;
  }
}

// Tells a key-down that SDL passes on from the window system apart from one
// it makes up, and knows which keys the window system reported down when
// the focus came. SDL forgets its key state on focus changes, so the next
// auto-repeat of a key held across one reaches us as a fresh press; and when
// the focus comes it makes up presses of modifier keys that are down. Neither
// was pressed while we listened.
class KeyDownOrigin {
 public:
  // Every window-system event reaches us just before the SDL events made
  // from it.
  void WindowSystemEvent(const SDL_SysWMmsg& message) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (message.subsystem != SDL_SYSWM_X11) return;
    const XEvent& event = message.msg.x11.event;
    seen_window_system_ = true;
    press_pending_ = false;
    after_focus_came_ = event.type == FocusIn || event.type == KeymapNotify;
    switch (event.type) {
      case KeymapNotify:
        down_at_focus_.Clear();
        // The first byte stands for key numbers 0 to 7, which no key has.
        for (int keycode = 8; keycode < 256; ++keycode) {
          if ((event.xkeymap.key_vector[keycode / 8] >> (keycode % 8)) & 1) down_at_focus_.MarkDown(keycode);
        }
        break;
      case KeyPress:
        press_pending_ = true;
        pending_keycode_ = static_cast<int>(event.xkey.keycode);
        break;
      case KeyRelease:
        down_at_focus_.Released(static_cast<int>(event.xkey.keycode));
        break;
      default:
        break;
    }
#else
    (void)message;
#endif
  }

  KeyDownKind Classify(const SDL_KeyboardEvent& key) {
    const bool repeat = key.repeat != 0;
    // Without the window system's events there is only SDL's word for it.
    if (!seen_window_system_) return repeat ? KeyDownKind::kRepeat : KeyDownKind::kPress;
    if (press_pending_) {
      press_pending_ = false;
      return down_at_focus_.Classify(pending_keycode_, repeat);
    }
    // Made up as the focus came: a key that was down then.
    if (after_focus_came_) return KeyDownKind::kAlreadyDown;
    // An input method can take a key press and have SDL pass it on
    // without the window system's event; then only SDL knows.
    return repeat ? KeyDownKind::kRepeat : KeyDownKind::kPress;
  }

 private:
  KeysDownAtFocus down_at_focus_;  // by the window system's key numbers
  bool seen_window_system_ = false;
  bool press_pending_ = false;  // a key press came, its SDL key-down not yet
  bool after_focus_came_ = false;  // the last window-system event brought the focus
  int pending_keycode_ = 0;
};

}  // namespace

struct SdlBackend::State {
  SDL_Window* window = nullptr;
  // Either the renderer and its texture, or the window's own surface.
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  bool window_surface = false;
  // The surface the last frame went to. Only a new lookup frees one that a
  // resize has replaced, so a canvas drawing into it is safe until then.
  SDL_Surface* surface = nullptr;
  bool surface_lost = false;
  int width = 0;
  int height = 0;
  bool video_up = false;
  // Pumping costs a read on the window system's connection; a frame asks
  // for the keys several times within a fraction of a millisecond.
  static constexpr std::int64_t kPumpIntervalMicros = 1000;
  std::int64_t last_pump_us = 0;
  bool waited_since_pump = true;
  KeyDownOrigin key_down_origin;
  std::unique_ptr<SdlAudio> audio = std::make_unique<SdlAudio>();

  void DestroyDisplay() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    window_surface = false;
    surface = nullptr;
    surface_lost = false;
  }

  bool OpenRenderer(std::string& error);
  bool OpenWindowSurface();
  void PresentOnSurface(const Canvas& canvas);
  void PresentWithRenderer(const Canvas& canvas);
  void HandleEvent(const SDL_Event& event, Keyboard& keyboard);
};

SdlBackend::SdlBackend() : state_(std::make_unique<State>()) {
  // Ctrl+C and kill must keep their usual effect; only the window's close
  // box is ignored by the games.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Frames are composed in software; handing them to the window directly
  // costs a copy, while a GL renderer (llvmpipe on machines without a GPU)
  // costs a third of a core. The environment can still choose otherwise.
  SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
}

SdlBackend::~SdlBackend() {
  state_->audio.reset();
  state_->DestroyDisplay();
  state_.reset();
  SDL_Quit();
}

namespace {

// The canvas holds 0xAARRGGBB words, always opaque: the byte layout of both
// ARGB8888 and RGB888 (whose top byte SDL ignores). A texture in the
// window's own format makes each present a plain copy; SDL converts every
// pixel of any other.
Uint32 TextureFormatFor(SDL_Window* window) {
  const Uint32 window_format = SDL_GetWindowPixelFormat(window);
  if (window_format == SDL_PIXELFORMAT_RGB888 || window_format == SDL_PIXELFORMAT_ARGB8888) return window_format;
  return SDL_PIXELFORMAT_ARGB8888;
}

SDL_Texture* CreateFrameTexture(SDL_Renderer* renderer, Uint32 format, int width, int height) {
  SDL_Texture* texture = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (!texture && format != SDL_PIXELFORMAT_ARGB8888) {
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
  }
  // Opaque frames need no blending, and blending would cost a pass per pixel.
  if (texture) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  return texture;
}

// A window's surface in one of the canvas's layouts takes the frame with a
// plain copy of its rows.
bool TakesCanvasWords(Uint32 format) {
  return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
}

// The frame at the surface's top left; a surface of another size (the
// window manager may have resized the window) is black around it.
void CopyFrameTo(const Canvas& canvas, SDL_Surface& surface) {
  const Uint32 format = surface.format->format;
  const int width = std::min(canvas.Width(), surface.w);
  const int height = std::min(canvas.Height(), surface.h);
  if (surface.w != canvas.Width() || surface.h != canvas.Height()) SDL_FillRect(&surface, nullptr, 0);
  if (SDL_MUSTLOCK(&surface) && SDL_LockSurface(&surface) != 0) return;
  // Same format on both sides is a copy of rows; any other is converted.
  const Uint32 source_format = TakesCanvasWords(format) ? format : static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888);
  SDL_ConvertPixels(width, height, source_format, canvas.Pixels(), canvas.Width() * 4, format, surface.pixels,
                    surface.pitch);
  if (SDL_MUSTLOCK(&surface)) SDL_UnlockSurface(&surface);
}

// Set by whoever picks a renderer on purpose; the window's surface would
// bypass it.
bool RendererAskedFor() {
  const char* driver = SDL_getenv("SDL_RENDER_DRIVER");
  return driver != nullptr && *driver != '\0';
}

// The hint about DISPLAY helps only where it is missing; where it is set,
// the message names the display that could not be reached.
std::string NoDisplayMessage(const char* display) {
  if (display == nullptr || *display == '\0') return "no display to open a window on (is DISPLAY set?)";
  return std::string("no display to open a window on (cannot reach DISPLAY ") + display + ")";
}

bool PickExactMode(int display, const DisplayMode& mode, SDL_DisplayMode& found) {
  const int count = SDL_GetNumDisplayModes(display);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode candidate;
    if (SDL_GetDisplayMode(display, i, &candidate) != 0) continue;
    if (candidate.w == mode.width && candidate.h == mode.height &&
        (candidate.refresh_rate == mode.refresh_hz || candidate.refresh_rate == 0)) {
      found = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace

bool SdlBackend::OpenDisplay(const DisplayMode& mode, std::string& error) {
  State& s = *state_;
  if (!s.video_up) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      error = std::string("cannot start video: ") + SDL_GetError();
      return false;
    }
    s.video_up = true;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    // With no display SDL falls back to drawing off screen, where nobody
    // could play; only a test that asks for such a driver gets one.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool asked_for = SDL_getenv("SDL_VIDEODRIVER") != nullptr;
    if (!asked_for && driver != nullptr && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0)) {
      error = NoDisplayMessage(SDL_getenv("DISPLAY"));
      return false;
    }
  }
  s.DestroyDisplay();

  const bool fullscreen = mode.depth != 0;
  SDL_DisplayMode exact{};
  const bool has_exact = fullscreen && PickExactMode(0, mode, exact);
  Uint32 flags = SDL_WINDOW_SHOWN;
  if (fullscreen) flags |= has_exact ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP;

  s.window = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, mode.width, mode.height,
                              flags);
  if (!s.window) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  if (has_exact) SDL_SetWindowDisplayMode(s.window, &exact);

  s.width = mode.width;
  s.height = mode.height;
  // A window shows frames from its own surface, where the canvas composes
  // them when the layouts agree: nothing is copied on the way to the
  // window system. Fullscreen keeps the renderer, which letterboxes the
  // frame on a display of another size.
  if (fullscreen || RendererAskedFor() || !TakesCanvasWords(SDL_GetWindowPixelFormat(s.window)) ||
      !s.OpenWindowSurface()) {
    if (!s.OpenRenderer(error)) {
      s.DestroyDisplay();
      return false;
    }
  }
  return true;
}

bool SdlBackend::State::OpenWindowSurface() {
  surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) return false;
  window_surface = true;
  // The window shows black when it opens.
  SDL_FillRect(surface, nullptr, 0);
  SDL_UpdateWindowSurface(window);
  return true;
}

bool SdlBackend::State::OpenRenderer(std::string& error) {
  // No vertical-blank wait: the platform paces frames on its own clock.
  renderer = SDL_CreateRenderer(window, -1, 0);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer) {
    error = std::string("cannot create a renderer: ") + SDL_GetError();
    return false;
  }
  // Letterboxes the frame when the display is not the frame's size.
  SDL_RenderSetLogicalSize(renderer, width, height);
  texture = CreateFrameTexture(renderer, TextureFormatFor(window), width, height);
  if (!texture) {
    error = std::string("cannot create a texture: ") + SDL_GetError();
    return false;
  }
  // The display shows black when it opens.
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderPresent(renderer);
  return true;
}

void SdlBackend::State::PresentOnSurface(const Canvas& canvas) {
  if (surface != nullptr && canvas.Pixels() == surface->pixels) {
    // Composed in place. A resize makes the update fail: the canvas then
    // moves out, and the next frame finds the new surface.
    if (SDL_UpdateWindowSurface(window) != 0) surface_lost = true;
    return;
  }
  surface = SDL_GetWindowSurface(window);
  surface_lost = false;
  if (surface == nullptr) return;
  CopyFrameTo(canvas, *surface);
  SDL_UpdateWindowSurface(window);
}

void SdlBackend::State::PresentWithRenderer(const Canvas& canvas) {
  if (!texture) return;
  SDL_UpdateTexture(texture, nullptr, canvas.Pixels(), canvas.Width() * 4);
  // Only a letterboxed frame leaves bars to clear; otherwise the frame
  // covers every pixel.
  int output_w = 0;
  int output_h = 0;
  if (SDL_GetRendererOutputSize(renderer, &output_w, &output_h) != 0 || output_w != width || output_h != height) {
    SDL_RenderClear(renderer);
  }
  SDL_RenderCopy(renderer, texture, nullptr, nullptr);
  SDL_RenderPresent(renderer);
}

void SdlBackend::Present(const Canvas& canvas) {
  State& s = *state_;
  if (canvas.Width() != s.width || canvas.Height() != s.height) return;
  if (s.window_surface) {
    s.PresentOnSurface(canvas);
  } else {
    s.PresentWithRenderer(canvas);
  }
}

std::uint32_t* SdlBackend::FrameStorage() {
  const State& s = *state_;
  if (!s.window_surface || s.surface_lost || s.surface == nullptr) return nullptr;
  const SDL_Surface& surface = *s.surface;
  // The canvas's own layout, and nothing between the rows.
  if (!TakesCanvasWords(surface.format->format) || SDL_MUSTLOCK(&surface) || surface.w != s.width ||
      surface.h != s.height || surface.pitch != s.width * 4) {
    return nullptr;
  }
  return static_cast<std::uint32_t*>(surface.pixels);
}

void SdlBackend::HideMousePointer() { SDL_ShowCursor(SDL_DISABLE); }

void SdlBackend::PumpEvents(Keyboard& keyboard) {
  State& s = *state_;
  if (!s.video_up) return;
  // Right after a wait every pump goes to the window system; between waits
  // one a millisecond is enough, which spares the several key questions
  // of one frame a read each.
  const std::int64_t now = NowMicros();
  if (!s.waited_since_pump && now - s.last_pump_us < State::kPumpIntervalMicros) return;
  s.waited_since_pump = false;
  s.last_pump_us = now;
  // One pump takes in everything pending; polling would pump again for
  // every event taken.
  SDL_PumpEvents();
  SDL_Event events[16];
  int count = 0;
  while ((count = SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0) {
    for (int i = 0; i < count; ++i) s.HandleEvent(events[i], keyboard);
  }
}

void SdlBackend::State::HandleEvent(const SDL_Event& event, Keyboard& keyboard) {
  KeyDownOrigin& origin = key_down_origin;
  switch (event.type) {
    case SDL_SYSWMEVENT:
      if (event.syswm.msg != nullptr) origin.WindowSystemEvent(*event.syswm.msg);
      break;
    case SDL_KEYDOWN:
      // Keys are told apart by where they are, but named by what they
      // stand for in the layout.
      keyboard.KeyDown(event.key.keysym.scancode, VirtualKey(event.key.keysym.sym), origin.Classify(event.key));
      break;
    case SDL_KEYUP:
      keyboard.KeyUp(event.key.keysym.scancode);
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        keyboard.FocusChanged();
      }
      break;
    default:
      // SDL_QUIT and the window's close request are ignored: only the
      // games' own key ends them.
      break;
  }
}

void SdlBackend::WaitForInput(std::int64_t deadline) {
  state_->waited_since_pump = true;
  if (!state_->video_up) {
    // No window, so no input can come.
    if (deadline != kNoDeadline) SleepUntilMicros(deadline);
    return;
  }
  // SDL blocks on the window system's connection here, so an idle wait
  // costs no wake-ups at all.
  if (deadline == kNoDeadline) {
    SDL_WaitEvent(nullptr);
    return;
  }
  const std::int64_t remaining_us = deadline - NowMicros();
  if (remaining_us <= 0) return;
  const std::int64_t remaining_ms = (remaining_us + 999) / 1000;
  SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<std::int64_t>(remaining_ms, INT_MAX)));
}

std::int64_t SdlBackend::NowMicros() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

void SdlBackend::SleepUntilMicros(std::int64_t deadline) {
  state_->waited_since_pump = true;
  timespec until{};
  until.tv_sec = static_cast<time_t>(deadline / 1'000'000);
  until.tv_nsec = static_cast<long>((deadline % 1'000'000) * 1000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

bool SdlBackend::StartAudio(Mixer& mixer, int& device_rate) {
  if (!state_->audio) state_->audio = std::make_unique<SdlAudio>();
  return state_->audio->Start(mixer, device_rate);
}

void SdlBackend::StopAudio() { state_->audio.reset(); }

void SdlBackend::LockAudio() {
  if (state_->audio) state_->audio->Lock();
}

void SdlBackend::UnlockAudio() {
  if (state_->audio) state_->audio->Unlock();
}

}  // namespace platform
