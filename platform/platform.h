#pragma once
// The one object the games talk to: display and drawing, images, text,
// keys, time, random numbers, sound.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "backend.h"
#include "canvas.h"
#include "collide.h"
#include "image.h"
#include "keyboard.h"
#include "random.h"
#include "sound.h"
#include "stream_feeder.h"
#include "timing.h"

namespace platform {

using ImageRef = std::shared_ptr<Image>;
using TimerRef = std::shared_ptr<TickTimer>;

// Something the game cannot start without (its display, an image): the
// message is one line naming what failed and why.
struct StartupError {
  std::string message;
};

class Platform {
 public:
  explicit Platform(Backend& backend);
  ~Platform();
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  // Display
  // Throws StartupError when the display cannot be opened, or when frames
  // cannot be paced at refresh_hz (FramePacer::RateUsable).
  void OpenDisplay(int width, int height, int depth, int refresh_hz);
  void ShowFrame();
  void HideMousePointer() { backend_.HideMousePointer(); }

  // Drawing state and drawing
  Canvas& canvas() { return canvas_; }
  void SetClearColor(int r, int g, int b) { canvas_.SetClearColor(r, g, b); }
  void ClearScreen() { canvas_.Clear(); }
  void SetBlendMode(BlendMode mode) { canvas_.SetBlendMode(mode); }
  void SetDrawColor(int r, int g, int b) { canvas_.SetColor(r, g, b); }
  void SetRotation(float degrees) { canvas_.SetRotation(degrees); }
  void SetScale(float sx, float sy) { canvas_.SetScale(sx, sy); }
  void DrawImage(const Image& image, float x, float y, int frame) { canvas_.DrawImage(image, x, y, frame); }
  void DrawText(std::string_view text, float x, float y) { canvas_.DrawText(text, x, y); }

  // Images. Throw StartupError on a missing or corrupt file.
  void SetMaskColor(int r, int g, int b);
  ImageRef LoadImage(const std::string& path);
  ImageRef LoadImageFrames(const std::string& path, int cell_w, int cell_h, int first, int count);
  static void CenterHandle(Image& image) { platform::CenterHandle(image); }
  static bool ImagesOverlap(const Image& a, int ax, int ay, int af, float arot, float asx, float asy,
                            const Image& b, int bx, int by, int bf, float brot, float bsx, float bsy);

  // Keys. Every ask first takes in the pending input.
  bool KeyHeld(int key);
  int KeyHits(int key);
  // Returns once a key is newly pressed after the call began; gives its code.
  int WaitForKey();
  // Sleeps until new input arrives; the next ask takes it in. For loops
  // that ask for keys until the one they want comes.
  void WaitForInput() { backend_.WaitForInput(Backend::kNoDeadline); }
  Keyboard& keyboard() { return keyboard_; }
  void PumpEvents() { backend_.PumpEvents(keyboard_); }

  // Time
  // Starts at a value in [1, 2^30) that differs from run to run.
  std::int32_t Millis();
  // Throws StartupError for a rate no timer can keep (TimerRateUsable): 0,
  // negative, not finite, or out of range.
  TimerRef CreateTimer(double hz);
  std::int64_t WaitTimer(TickTimer& timer);
  void Pause(int milliseconds);

  // Random numbers
  RandomSource& random() { return *random_; }
  void SetRandomSource(std::unique_ptr<RandomSource> source) { random_ = std::move(source); }
  void SeedRandom(std::int32_t seed) { random_->Seed(seed); }
  int RandInt(int a, int b) { return random_->RandInt(a, b); }
  double RandFloat(double a, double b) { return random_->RandFloat(a, b); }

  // Sound. A sound that fails to load is silent; no device is silence too.
  SoundRef LoadSound(const std::string& path, bool looping);
  int NewChannel();
  int PlaySound(const SoundRef& sound);               // on a free channel
  void PlaySound(const SoundRef& sound, int channel);  // replacing that channel's voice
  Mixer& mixer() { return mixer_; }
  bool AudioRunning() const { return audio_running_; }

  Backend& backend() { return backend_; }

 private:
  void DrawWhereShown();
  void StartAudioOnce();
  SoundRef OpenMusicStream(std::vector<std::uint8_t>& bytes, bool looping);

  Backend& backend_;
  Canvas canvas_;
  Keyboard keyboard_;
  MillisClock clock_;
  FramePacer pacer_;
  std::unique_ptr<RandomSource> random_;
  Mixer mixer_;
  // Goes before the mixer, whose voices may hold the streams it feeds.
  StreamFeeder music_feeder_;
  Rgb mask_color_{0, 0, 0};
  bool audio_started_ = false;
  bool audio_running_ = false;
};

}  // namespace platform
