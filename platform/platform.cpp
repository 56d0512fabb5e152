/*
 * Binds one Backend to the canvas, keyboard, clocks, random source and mixer, and routes each game
 * call either to the backend or to one of these parts. Opening a display checks the rate, resets
 * drawing state and points the canvas at the backend's frame storage. ShowFrame then paces,
 * presents and re-points the canvas after every frame. Every key query first pumps backend events
 * into the keyboard. Audio starts on the first sound load; failures the game cannot start without
 * throw StartupError, while sound failures give a null sound or silence.
 */
#include "platform.h"

#include <iomanip>
#include <sstream>
#include <vector>

#include "file_read.h"

namespace platform {

namespace {

// Compares up to magic's terminating NUL and fails when bytes runs out first, so "OggS" against a
// 3-byte file stops at i = 3 and returns false.
bool StartsWith(const std::vector<std::uint8_t>& bytes, const char* magic) {
  for (std::size_t i = 0; magic[i] != '\0'; ++i) {
    if (i >= bytes.size() || bytes[i] != static_cast<std::uint8_t>(magic[i])) return false;
  }
  return true;
}

}  // namespace

Platform::Platform(Backend& backend)
    : backend_(backend), clock_(backend.NowMicros()), random_(std::make_unique<Random>()) {}

Platform::~Platform() {
  // The audio thread reads the mixer, which goes with this object.
  if (audio_running_) backend_.StopAudio();
}

void Platform::OpenDisplay(int width, int height, int depth, int refresh_hz) {
  if (!FramePacer::RateUsable(refresh_hz)) {
    throw StartupError{"cannot pace frames at a refresh rate of " + std::to_string(refresh_hz) + " (it must be from " +
                       std::to_string(FramePacer::kSlowestHz) + " to " + std::to_string(FramePacer::kFastestHz) + ")"};
  }
  // The old display, and any memory the canvas drew into there, goes.
  canvas_.DrawInto(nullptr);
  std::string error;
  // The rate check comes before the canvas is detached, so a bad rate throws with the old display
  // still in use; a backend failure here throws after the canvas has already let go of the old
  // display's memory.
  if (!backend_.OpenDisplay(DisplayMode{width, height, depth, refresh_hz}, error)) throw StartupError{error};
  pacer_.SetRate(refresh_hz);
  canvas_.Resize(width, height);
  DrawWhereShown();
  // A fresh display starts from the platform's drawing defaults.
  canvas_.SetBlendMode(BlendMode::Mask);
  canvas_.SetColor(255, 255, 255);
  canvas_.SetRotation(0.0f);
  canvas_.SetScale(1.0f, 1.0f);
  // Hits counted before the opening, and those still queued for it, go.
  backend_.PumpEvents(keyboard_);
  keyboard_.DiscardHits();
}

void Platform::ShowFrame() {
  // The pacer works in milliseconds and the backend in microseconds: with now at 1000 ms and a
  // show time of 1016 ms, this sleeps until 1016000 µs, and it does not sleep at all when the show
  // time is already due.
  const std::int64_t now_ms = backend_.NowMicros() / 1000;
  const std::int64_t show_ms = pacer_.NextShowTime(now_ms);
  if (show_ms > now_ms) backend_.SleepUntilMicros(show_ms * 1000);
  backend_.Present(canvas_);
  // Runs after every Present because the storage the backend offers may change from frame to
  // frame.
  DrawWhereShown();
}

void Platform::DrawWhereShown() {
  // Frames composed where the display reads them need no copy to be shown.
  std::uint32_t* storage = backend_.FrameStorage();
  // Skips the call when the canvas already draws there; a null storage while the canvas is lent
  // passes null, which detaches it.
  if (storage != canvas_.Pixels()) canvas_.DrawInto(storage);
}

void Platform::SetMaskColor(int r, int g, int b) {
  // Each value is cast straight to a byte, so only 0..255 keeps its meaning.
  mask_color_ = Rgb{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
}

ImageRef Platform::LoadImage(const std::string& path) {
  // Reads the mask colour at load time, so SetMaskColor affects only images loaded after it.
  ImageLoadResult loaded = LoadPng(path, mask_color_);
  if (!loaded.ok) throw StartupError{loaded.error};
  return std::make_shared<Image>(std::move(loaded.image));
}

ImageRef Platform::LoadImageFrames(const std::string& path, int cell_w, int cell_h, int first, int count) {
  ImageLoadResult loaded = LoadPngFrames(path, mask_color_, FrameGrid{cell_w, cell_h, first, count});
  if (!loaded.ok) throw StartupError{loaded.error};
  return std::make_shared<Image>(std::move(loaded.image));
}

bool Platform::ImagesOverlap(const Image& a, int ax, int ay, int af, float arot, float asx, float asy, const Image& b,
                             int bx, int by, int bf, float brot, float bsx, float bsy) {
  return platform::ImagesOverlap(ImagePose{&a, ax, ay, af, arot, asx, asy}, ImagePose{&b, bx, by, bf, brot, bsx, bsy});
}

bool Platform::KeyHeld(int key) {
  backend_.PumpEvents(keyboard_);
  return keyboard_.Held(key);
}

int Platform::KeyHits(int key) {
  backend_.PumpEvents(keyboard_);
  return keyboard_.TakeHits(key);
}

int Platform::WaitForKey() {
  // Presses already taken in, and keys still held, belong to the past.
  backend_.PumpEvents(keyboard_);
  // Compares press counts instead of key state, so a key held since before the call never counts,
  // while any new press changes the count.
  const std::uint64_t presses_before = keyboard_.PressCount();
  while (true) {
    // Wakes on any input at all; the loop goes back to sleep until that input includes a press.
    backend_.WaitForInput(Backend::kNoDeadline);
    backend_.PumpEvents(keyboard_);
    if (keyboard_.PressCount() != presses_before) return keyboard_.LastPressedKey();
  }
}

std::int32_t Platform::Millis() { return clock_.Read(backend_.NowMicros()); }

TimerRef Platform::CreateTimer(double hz) {
  if (!TimerRateUsable(hz)) {
    std::ostringstream message;
    message << std::setprecision(10) << "cannot make a timer that ticks " << hz
            << " times a second (the rate must be from " << kSlowestTimerHz << " to " << kFastestTimerHz << ")";
    throw StartupError{message.str()};
  }
  return std::make_shared<TickTimer>(hz, backend_.NowMicros());
}

std::int64_t Platform::WaitTimer(TickTimer& timer) {
  // Pumps events after waking so that key queries stay current across timer waits, and
  // acknowledges with the time taken after the sleep.
  const std::int64_t deadline = timer.WaitDeadline(backend_.NowMicros());
  backend_.SleepUntilMicros(deadline);
  backend_.PumpEvents(keyboard_);
  return timer.Acknowledge(backend_.NowMicros());
}

void Platform::Pause(int milliseconds) {
  // Widened before multiplying so a large millisecond count cannot overflow int.
  backend_.SleepUntilMicros(backend_.NowMicros() + static_cast<std::int64_t>(milliseconds) * 1000);
}

void Platform::StartAudioOnce() {
  if (audio_started_) return;
  // Set before the attempt, so a device that fails is not retried and audio_running_ stays false
  // for the whole run.
  audio_started_ = true;
  int rate = 0;
  audio_running_ = backend_.StartAudio(mixer_, rate);
  if (audio_running_) mixer_.SetOutputRate(rate);
}

SoundRef Platform::LoadSound(const std::string& path, bool looping) {
  StartAudioOnce();
  FileReadResult file = ReadWholeFile(path);
  // A missing or unreadable file gives a null sound rather than throwing.
  if (!file.ok) return nullptr;
  std::vector<std::uint8_t>& bytes = file.bytes;
  if (StartsWith(bytes, "OggS")) {
    if (SoundRef music = OpenMusicStream(bytes, looping)) return music;
  }
  PcmData pcm;
  bool decoded = false;
  // Reached for an Ogg only when it would not open as a stream; files that are neither Ogg nor
  // RIFF stay undecoded and give null.
  if (StartsWith(bytes, "OggS")) {
    decoded = DecodeOgg(bytes.data(), bytes.size(), pcm);
  } else if (StartsWith(bytes, "RIFF")) {
    decoded = DecodeWav(bytes.data(), bytes.size(), pcm);
  }
  if (!decoded) return nullptr;
  return std::make_shared<const Sound>(ConvertPcm(std::move(pcm), mixer_.OutputRate(), looping));
}

SoundRef Platform::OpenMusicStream(std::vector<std::uint8_t>& bytes, bool looping) {
  // Long music decodes as it plays; a short Ogg, or one that will not
  // stream, is decoded whole like any effect.
  std::shared_ptr<MusicStream> stream =
      MusicStream::Open(bytes, mixer_.OutputRate(), looping, kStreamFromFrames);
  if (!stream) return nullptr;
  // Without running audio, the stream is never fed, though the sound is still returned.
  if (audio_running_) music_feeder_.Add(stream);
  auto sound = std::make_shared<Sound>();
  sound->rate = mixer_.OutputRate();
  sound->looping = looping;
  sound->stream = std::move(stream);
  return sound;
}

int Platform::NewChannel() { return mixer_.AllocateChannel(); }

int Platform::PlaySound(const SoundRef& sound) {
  // Returns 0 when nothing was played.
  if (!sound || !audio_running_) return 0;
  return mixer_.PlayFree(sound);
}

void Platform::PlaySound(const SoundRef& sound, int channel) {
  if (!sound || !audio_running_) return;
  mixer_.Play(sound, channel);
}

}  // namespace platform
