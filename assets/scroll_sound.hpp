#pragma once

#include <vector>

namespace assets {

constexpr int kEffectRate = 22050;
constexpr int kMusicRate = 44100;

// Mono effects at kEffectRate, peaking at about -3 dBFS.
std::vector<float> synth_explosion();
std::vector<float> synth_shot();
std::vector<float> synth_bonus();

// Interleaved stereo at kMusicRate; the last frame joins the first seamlessly.
std::vector<float> synth_music();

}  // namespace assets
