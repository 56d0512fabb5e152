/*
 * Synthesises the scrolling shooter's sounds sample by sample: three short mono effects and a
 * stereo music loop. Each effect fills a float buffer from oscillators, filtered noise and
 * exponential envelopes, then taper removes clicks at the ends and normalise sets the peak to -3
 * dB. The music renders bass, arpeggio, drums and lead from fixed tables into a Mixer whose writes
 * wrap around the loop. Mixer::interleaved then scales, rotates and interleaves the two channels.
 */
#include "scroll_sound.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "canvas.hpp"
#include "output.hpp"

namespace assets {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
// About 0.708, the amplitude 3 dB below full scale.
const double kMinus3dB = std::pow(10.0, -3.0 / 20.0);

// Equal-temperament pitch with note 69 at 440 Hz; every 12 notes double it, so 81 gives 880 Hz.
double midi_hz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

std::size_t samples_for(double seconds, int rate) {
  return static_cast<std::size_t>(std::lround(seconds * rate));
}

// Ramps both ends so an effect starts and stops at silence without a click.
void taper(std::vector<float>& s, int rate, double fade_in, double fade_out) {
  // A zero-length fade skips its loop, so nothing divides by zero; fades longer than the buffer
  // stop at its end.
  const std::size_t in = samples_for(fade_in, rate);
  const std::size_t out = samples_for(fade_out, rate);
  for (std::size_t i = 0; i < in && i < s.size(); ++i) {
    s[i] = static_cast<float>(s[i] * (static_cast<double>(i) / in));
  }
  for (std::size_t i = 0; i < out && i < s.size(); ++i) {
    // Counting from the end, the last sample is scaled by 0, and the sample out places back by
    // nearly 1.
    s[s.size() - 1 - i] = static_cast<float>(s[s.size() - 1 - i] * (static_cast<double>(i) / out));
  }
}

}  // namespace

std::vector<float> synth_explosion() {
  constexpr int rate = kEffectRate;
  std::vector<float> s(samples_for(0.6, rate));
  Rng rng(0xB00Du);
  double low = 0.0;
  double lower = 0.0;
  double thump_phase = 0.0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    // The filter closes as the blast dies, leaving a dull rumble.
    const double cutoff = 0.04 + 0.45 * std::exp(-t * 7.0);
    // Two cascaded one-pole low-pass filters on white noise; the coefficient starts near 0.49 and
    // falls toward 0.04, muffling the noise as it fades.
    low += cutoff * (rng.range(-1.0, 1.0) - low);
    lower += cutoff * (low - lower);
    const double noise = lower * 2.2 * std::exp(-t * 5.5);
    // The thump glides from 110 Hz down to 40 Hz; accumulating phase keeps the wave continuous
    // while the frequency changes.
    thump_phase += kTwoPi * (40.0 + 70.0 * std::exp(-t * 14.0)) / rate;
    const double thump = std::sin(thump_phase) * std::exp(-t * 9.0);
    s[i] = static_cast<float>(noise + 0.8 * thump);
  }
  taper(s, rate, 0.002, 0.03);
  normalise(s, kMinus3dB);
  return s;
}

std::vector<float> synth_shot() {
  constexpr int rate = kEffectRate;
  std::vector<float> s(samples_for(0.12, rate));
  double phase = 0.0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    const double u = t / 0.12;
    // An exponential glide from 1800 Hz at u 0 toward 250 Hz at u 1; at u 0.5 it is about 671 Hz.
    phase += kTwoPi * (1800.0 * std::pow(250.0 / 1800.0, u)) / rate;
    // A few odd harmonics give a square-ish buzz without harsh aliasing.
    const double wave = std::sin(phase) + std::sin(3.0 * phase) / 3.0 + std::sin(5.0 * phase) / 6.0;
    // The (1 - u)² envelope fades the shot to zero by its end.
    s[i] = static_cast<float>(wave * (1.0 - u) * (1.0 - u));
  }
  taper(s, rate, 0.002, 0.01);
  normalise(s, kMinus3dB);
  return s;
}

std::vector<float> synth_bonus() {
  constexpr int rate = kEffectRate;
  std::vector<float> s(samples_for(0.3, rate));
  constexpr std::array<double, 4> notes{83.0, 88.0, 91.0, 95.0};  // B5 E6 G6 B6, rising
  for (std::size_t n = 0; n < notes.size(); ++n) {
    // Notes start 55 ms apart and each rings to the buffer's end, so later notes overlap earlier
    // ones.
    const double start = 0.055 * static_cast<double>(n);
    const double hz = midi_hz(notes[n]);
    for (std::size_t i = samples_for(start, rate); i < s.size(); ++i) {
      const double t = static_cast<double>(i) / rate - start;
      // A 3 ms linear attack prevents a click at each onset.
      const double env = std::exp(-t * 14.0) * std::min(1.0, t / 0.003);
      const double tone = std::sin(kTwoPi * hz * t) + 0.3 * std::sin(kTwoPi * 2.0 * hz * t);
      s[i] += static_cast<float>(env * tone);
    }
  }
  taper(s, rate, 0.002, 0.04);
  normalise(s, kMinus3dB);
  return s;
}

namespace {

constexpr double kBpm = 120.0;
// Sixteen bars of sixteen 0.125-second steps make 256 steps, a 32-second loop.
constexpr int kBars = 16;
constexpr double kStep = 60.0 / kBpm / 4.0;  // one sixteenth, seconds
constexpr int kStepsPerBar = 16;

struct Chord {
  int root;   // bass note
  bool minor;
};

// A minor, turning to E at the end so the loop falls back onto A.
constexpr std::array<Chord, kBars> kChords{{{45, true},  {41, false}, {48, false}, {43, false},
                                            {45, true},  {41, false}, {43, false}, {40, false},
                                            {45, true},  {41, false}, {48, false}, {43, false},
                                            {41, false}, {43, false}, {45, true},  {40, false}}};

struct Note {
  int step;    // sixteenths from the start of the loop
  int length;  // sixteenths
  int midi;
};

// The lead enters in the second half of the loop.
constexpr std::array<Note, 36> kLead{{
    {128, 4, 69}, {132, 2, 72}, {134, 4, 76}, {138, 2, 74}, {140, 4, 72},
    {144, 6, 69}, {150, 2, 72}, {152, 4, 77}, {156, 4, 76},
    {160, 4, 67}, {164, 4, 72}, {168, 6, 76}, {174, 2, 74},
    {176, 4, 74}, {180, 4, 71}, {184, 8, 67},
    {192, 4, 65}, {196, 4, 69}, {200, 4, 72}, {204, 4, 77},
    {208, 6, 79}, {214, 2, 77}, {216, 4, 76}, {220, 4, 74},
    {224, 4, 76}, {228, 4, 72}, {232, 8, 69},
    {240, 4, 68}, {244, 4, 71}, {248, 6, 76},
    // A quiet echo of the opening phrase under the first half.
    {64, 4, 57}, {68, 4, 60}, {72, 8, 64}, {96, 4, 55}, {100, 4, 59}, {104, 8, 62},
}};

// Accumulates the loop per channel in double precision until the final scaling.
class Mixer {
 public:
  explicit Mixer(std::size_t frames) : left_(frames, 0.0), right_(frames, 0.0) {}

  // Writes wrap around the loop so a tail that runs past the end sounds at
  // the start, which keeps the loop seamless.
  void add(std::size_t frame, double value, double pan) {
    const std::size_t i = frame % left_.size();
    // Equal-power panning: pan 0 is fully left, 1 fully right, and 0.5 sends about 0.707 of the
    // value to each channel.
    left_[i] += value * std::cos(pan * kPi / 2.0);
    right_[i] += value * std::sin(pan * kPi / 2.0);
  }
  std::size_t frames() const { return left_.size(); }
  std::vector<float> interleaved(double peak) const;

 private:
  std::vector<double> left_;
  std::vector<double> right_;
};

std::vector<float> Mixer::interleaved(double peak) const {
  double biggest = 0.0;
  for (std::size_t i = 0; i < left_.size(); ++i) {
    biggest = std::max({biggest, std::fabs(left_[i]), std::fabs(right_[i])});
  }
  // A silent mix leaves k at 0 and yields zeros rather than dividing by zero.
  const double k = biggest > 0.0 ? peak / biggest : 0.0;
  // Start where both channels are nearest to silence; the signal is periodic,
  // so rotating it keeps the loop seamless and both ends meet at a zero crossing.
  std::size_t start = 0;
  double quietest = 1e30;
  // Only the first 400 frames, or the whole loop if it is shorter, are searched; ties keep the
  // earliest frame.
  for (std::size_t i = 0; i < std::min<std::size_t>(400, left_.size()); ++i) {
    const double level = std::fabs(left_[i]) + std::fabs(right_[i]);
    if (level < quietest) {
      quietest = level;
      start = i;
    }
  }
  std::vector<float> out(left_.size() * 2);
  for (std::size_t i = 0; i < left_.size(); ++i) {
    const std::size_t j = (start + i) % left_.size();
    out[i * 2] = static_cast<float>(left_[j] * k);
    out[i * 2 + 1] = static_cast<float>(right_[j] * k);
  }
  return out;
}

// Each boundary is rounded from the loop start, so notes never drift even if one comes out a frame
// longer than another.
std::size_t frame_of_step(double step) { return samples_for(step * kStep, kMusicRate); }

// A note of additive partials with a short attack and a release that reaches
// zero by the note's end, so no note is cut off mid-wave.
void play_tone(Mixer& m, double start_step, double steps, double hz, double decay, double pan,
               double gain, const std::vector<double>& partials, double vibrato) {
  const std::size_t begin = frame_of_step(start_step);
  const std::size_t count = frame_of_step(start_step + steps) - begin;
  // Release is 30 ms or 30% of the note, whichever is shorter; a 0.125-second sixteenth gets 30
  // ms.
  const double release = std::min(0.03, count / static_cast<double>(kMusicRate) * 0.3);
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kMusicRate;
    const double left_time = static_cast<double>(count - i) / kMusicRate;
    double env = std::exp(-t * decay) * std::min(1.0, t / 0.004);
    env *= std::min(1.0, left_time / release);
    const double wobble = vibrato * std::sin(kTwoPi * 5.5 * t) * std::min(1.0, t / 0.25);
    // Phase modulation at 5.5 Hz swings the frequency by about the vibrato fraction, e.g. 0.004 is
    // ±0.4%, faded in over 0.25 s.
    const double phase = kTwoPi * hz * (t + wobble / (kTwoPi * 5.5));
    double v = 0.0;
    for (std::size_t h = 0; h < partials.size(); ++h) {
      // Entry h is harmonic h + 1; the arpeggio's zeros for harmonics 2 and 4 leave odd harmonics
      // only.
      v += partials[h] * std::sin(phase * static_cast<double>(h + 1));
    }
    m.add(begin + i, gain * env * v, pan);
  }
}

void play_kick(Mixer& m, double step) {
  const std::size_t begin = frame_of_step(step);
  const std::size_t count = samples_for(0.22, kMusicRate);
  double phase = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kMusicRate;
    // Pitch drops from 130 Hz toward 45 Hz; the last 400 frames ramp linearly so the 0.22-second
    // hit ends at silence.
    phase += kTwoPi * (45.0 + 85.0 * std::exp(-t * 30.0)) / kMusicRate;
    const double tail = std::min(1.0, static_cast<double>(count - i) / 400.0);
    m.add(begin + i, 0.9 * std::sin(phase) * std::exp(-t * 14.0) * tail, 0.5);
  }
}

void play_noise_hit(Mixer& m, double step, double seconds, double decay, double gain,
                    double tone_hz, double pan, std::uint64_t seed) {
  Rng rng(seed);
  const std::size_t begin = frame_of_step(step);
  const std::size_t count = samples_for(seconds, kMusicRate);
  double previous = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kMusicRate;
    const double white = rng.range(-1.0, 1.0);
    const double bright = white - previous;  // a first difference tilts the noise up
    previous = white;
    const double tail = std::min(1.0, static_cast<double>(count - i) / 200.0);
    double v = bright * std::exp(-t * decay);
    // A nonzero tone_hz adds a sine body that decays 1.4 times faster than the noise.
    if (tone_hz > 0.0) v += 0.6 * std::sin(kTwoPi * tone_hz * t) * std::exp(-t * decay * 1.4);
    m.add(begin + i, gain * v * tail, pan);
  }
}

}  // namespace

std::vector<float> synth_music() {
  // The mixer holds exactly 256 steps; tails past the end wrap to the start.
  Mixer m(frame_of_step(kBars * kStepsPerBar));
  const std::vector<double> bass_partials{1.0, 0.5, 0.33, 0.25, 0.2, 0.16};
  const std::vector<double> arp_partials{1.0, 0.0, 0.33, 0.0, 0.2};
  const std::vector<double> lead_partials{1.0, 0.3, 0.12, 0.05};
  // Bass offsets from the root in eighths: unison, octave and fifth.
  constexpr std::array<int, 8> kBassPattern{0, 0, 12, 0, 7, 0, 12, 7};
  constexpr std::array<int, 8> kArpPattern{0, 1, 2, 3, 2, 1, 2, 3};

  for (int bar = 0; bar < kBars; ++bar) {
    const Chord chord = kChords[static_cast<std::size_t>(bar)];
    const int bar_step = bar * kStepsPerBar;
    // Chord tones above the root: unison, minor or major third, fifth, octave.
    const std::array<int, 4> tones{0, chord.minor ? 3 : 4, 7, 12};
    for (int e = 0; e < 8; ++e) {
      const double hz = midi_hz(chord.root + kBassPattern[static_cast<std::size_t>(e)]);
      play_tone(m, bar_step + e * 2, 2.0, hz, 5.0, 0.5, 0.30, bass_partials, 0.0);
    }
    for (int s = 0; s < kStepsPerBar; ++s) {
      // E.g. bar 0 is root 45 minor; at step 2 the pattern picks index 2, the fifth, so midi 45 +
      // 24 + 7 = 76, about 659 Hz.
      const int tone = tones[static_cast<std::size_t>(kArpPattern[static_cast<std::size_t>(s % 8)])];
      const double hz = midi_hz(chord.root + 24 + tone);
      const double pan = s % 2 == 0 ? 0.3 : 0.7;
      play_tone(m, bar_step + s, 1.0, hz, 16.0, pan, 0.10, arp_partials, 0.0);
    }
    // Per beat: a kick on beats 0 and 2, a noise hit with a 190 Hz body on beats 1 and 3, and a
    // short bright hit two steps after each beat; seeds include the step, so each hit gets its own
    // noise.
    for (int beat = 0; beat < 4; ++beat) {
      const int step = bar_step + beat * 4;
      if (beat % 2 == 0) play_kick(m, step);
      if (beat % 2 == 1) {
        play_noise_hit(m, step, 0.16, 24.0, 0.35, 190.0, 0.45,
                       0x5A4Eu + static_cast<std::uint64_t>(step));
      }
      play_noise_hit(m, step + 2, 0.05, 70.0, 0.16, 0.0, 0.62,
                     0x4A7u + static_cast<std::uint64_t>(step));
    }
    // A push into the next bar on every fourth bar.
    if (bar % 4 == 3) play_kick(m, bar_step + 14);
  }
  for (const Note& n : kLead) {
    // Notes below 65 form the echo phrase and get a slower decay at lower gain; the main lead's
    // lowest note is 65.
    const bool echo = n.midi < 65;
    play_tone(m, n.step, n.length, midi_hz(n.midi), echo ? 2.0 : 1.2, 0.5, echo ? 0.10 : 0.17,
              lead_partials, 0.004);
  }
  // The loudest sample in either channel becomes 0.7.
  return m.interleaved(0.7);
}

}  // namespace assets
