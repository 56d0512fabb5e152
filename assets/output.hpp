#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "canvas.hpp"

namespace assets {

// 8-bit pixels ready for a file: 3 channels (RGB) or 4 (RGBA).
struct Pixels {
  int width = 0;
  int height = 0;
  int channels = 4;
  std::vector<std::uint8_t> data;
};

// Straight (non-premultiplied) RGBA with the canvas' soft edges kept.
Pixels to_rgba(const Canvas& canvas);

// RGB in which every pixel less than half covered becomes the mask colour
// 255,0,255 and every other one is fully opaque, so mask blending shows no fringe.
Pixels to_masked_rgb(const Canvas& canvas);

// Each function throws std::runtime_error with a one-line reason on failure.
void write_png(const std::filesystem::path& path, const Pixels& pixels);
void write_wav(const std::filesystem::path& path, const std::vector<float>& mono, int rate);
// Interleaved stereo samples in [-1, 1].
void write_ogg(const std::filesystem::path& path, const std::vector<float>& stereo, int rate,
               float quality);

// Scales the samples so that the largest magnitude equals the given peak.
void normalise(std::vector<float>& samples, double peak);

}  // namespace assets
