// Our canvas against SDL2's own software renderer, drawing the same lists
// from the same decoded frames: the scrolling shooter's play frame and the
// arena's frame full of turned sprites. Each SDL benchmark also reports
// how many times faster the canvas drew the same list (canvas_speedup).
//
// Before anything is timed, the draws both renderers define alike
// (unturned, whole-pixel) are compared pixel for pixel; a difference stops
// the run, since the comparison would then not be like for like.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/font.h"
#include "platform/image.h"
#include "platform/random.h"

namespace {

constexpr platform::Rgb kMagenta{255, 0, 255};

platform::Image Load(const std::string& path, int cell_w, int cell_h, int count) {
  platform::ImageLoadResult loaded = platform::LoadPng(path, kMagenta);
  if (loaded.ok && cell_w > 0) loaded = platform::CutFrames(std::move(loaded.image), cell_w, cell_h, 0, count, path);
  if (!loaded.ok) {
    std::fprintf(stderr, "renderer comparison: %s\n", loaded.error.c_str());
    std::abort();
  }
  return std::move(loaded.image);
}

[[noreturn]] void SdlFailed(const char* what) {
  std::fprintf(stderr, "renderer comparison: %s: %s\n", what, SDL_GetError());
  std::abort();
}

// SDL's software renderer drawing into a surface of its own, the way a
// game would draw with SDL alone.
class SdlTarget {
 public:
  SdlTarget(int width, int height) {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface_ == nullptr) SdlFailed("SDL_CreateRGBSurfaceWithFormat");
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (renderer_ == nullptr) SdlFailed("SDL_CreateSoftwareRenderer");
  }
  ~SdlTarget() {
    for (SDL_Texture* texture : textures_) SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(surface_);
  }
  SdlTarget(const SdlTarget&) = delete;
  SdlTarget& operator=(const SdlTarget&) = delete;

  SDL_Renderer* renderer() const { return renderer_; }

  // A texture holding exactly the texels the canvas samples.
  SDL_Texture* Texture(const platform::Frame& frame, SDL_ScaleMode scale_mode) {
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(frame.width) * frame.height);
    for (std::size_t k = 0; k < argb.size(); ++k) {
      const std::uint8_t* t = &frame.rgba[k * 4];
      argb[k] = (std::uint32_t{t[3]} << 24) | (std::uint32_t{t[0]} << 16) | (std::uint32_t{t[1]} << 8) | t[2];
    }
    return Upload(argb.data(), frame.width, frame.height, scale_mode);
  }

  // White where the glyph is lit, transparent elsewhere; the colour comes
  // from the colour modulation at each draw, as a text colour would.
  SDL_Texture* Glyph(int character) {
    const std::uint8_t* rows = platform::GlyphRows(character);
    std::array<std::uint32_t, platform::kGlyphWidth * platform::kGlyphHeight> argb{};
    for (int j = 0; j < platform::kGlyphHeight; ++j) {
      for (int i = 0; i < platform::kGlyphWidth; ++i) {
        argb[static_cast<std::size_t>(j * platform::kGlyphWidth + i)] =
            (rows[j] & (0x80u >> i)) ? 0xFFFFFFFFu : 0x00FFFFFFu;
      }
    }
    return Upload(argb.data(), platform::kGlyphWidth, platform::kGlyphHeight, SDL_ScaleModeNearest);
  }

  void Finish() {
    if (SDL_RenderFlush(renderer_) != 0) SdlFailed("SDL_RenderFlush");
  }

  std::uint32_t PixelAt(int x, int y) const {
    const auto* row = static_cast<const std::uint8_t*>(surface_->pixels) + static_cast<std::ptrdiff_t>(y) * surface_->pitch;
    return reinterpret_cast<const std::uint32_t*>(row)[x];
  }
  const void* Pixels() const { return surface_->pixels; }

 private:
  SDL_Texture* Upload(const std::uint32_t* argb, int width, int height, SDL_ScaleMode scale_mode) {
    SDL_Texture* texture =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, width, height);
    if (texture == nullptr) SdlFailed("SDL_CreateTexture");
    if (SDL_UpdateTexture(texture, nullptr, argb, width * 4) != 0) SdlFailed("SDL_UpdateTexture");
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, scale_mode);
    textures_.push_back(texture);
    return texture;
  }

  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::vector<SDL_Texture*> textures_;
};

struct Placed {
  int frame;
  float x, y;
};

struct Text {
  std::string text;
  float x, y;
  bool white;
};

// The scrolling shooter's play frame: background, overlay, 40 sprites,
// 360 enemy shots and the outlined HUD, all under mask blending.
struct ScrollList {
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;
  static constexpr float kBackgroundY = -479.5f;

  ScrollList() {
    const std::string data = std::string(SCROLL_DIR) + "/data/";
    background = Load(data + "gb.png", 640, 960, 3);
    sheet = Load(data + "gs.png", 64, 64, 32);
    platform::Random layout;
    layout.Seed(11);
    for (int k = 0; k < 40; ++k) {
      sprites.push_back(Placed{3 + k % 4, static_cast<float>(layout.RandInt(140, 468)),
                               static_cast<float>(layout.RandInt(-32, 440))});
    }
    for (int k = 0; k < 360; ++k) {
      shots.push_back(
          Placed{2, static_cast<float>(layout.RandInt(-32, 620)), static_cast<float>(layout.RandInt(-32, 460))});
    }
    const std::string score = "SCORE: 123456";
    const std::string lives = "LIVES: 3";
    const std::string level = "LEVEL: 12";
    for (int i = 0; i <= 4; ++i) {
      for (int j = 0; j <= 4; ++j) {
        hud.push_back(Text{score, static_cast<float>(143 + i), static_cast<float>(j), false});
        hud.push_back(Text{lives, static_cast<float>(428 + i), static_cast<float>(j), false});
        hud.push_back(Text{level, static_cast<float>(143 + i), static_cast<float>(438 + j), false});
      }
    }
    hud.push_back(Text{score, 145.0f, 2.0f, true});
    hud.push_back(Text{lives, 430.0f, 2.0f, true});
    hud.push_back(Text{level, 145.0f, 440.0f, true});
  }

  platform::Image background;
  platform::Image sheet;
  std::vector<Placed> sprites;
  std::vector<Placed> shots;
  std::vector<Text> hud;
};

void DrawHudOnCanvas(platform::Canvas& canvas, const std::vector<Text>& hud) {
  canvas.SetScale(1.0f, 3.0f);
  for (const Text& t : hud) {
    const int level = t.white ? 255 : 0;
    canvas.SetColor(level, level, level);
    canvas.DrawText(t.text, t.x, t.y);
  }
  canvas.SetScale(1.0f, 1.0f);
  canvas.SetColor(255, 255, 255);
}

void DrawScrollOnCanvas(platform::Canvas& canvas, const ScrollList& list) {
  canvas.SetBlendMode(platform::BlendMode::Mask);
  canvas.DrawImage(list.background, 0.0f, ScrollList::kBackgroundY, 0);
  canvas.DrawImage(list.background, 0.0f, 0.0f, 1);
  for (const Placed& s : list.sprites) canvas.DrawImage(list.sheet, s.x, s.y, s.frame);
  for (const Placed& s : list.shots) canvas.DrawImage(list.sheet, s.x, s.y, s.frame);
  DrawHudOnCanvas(canvas, list.hud);
}

struct ScrollTextures {
  ScrollTextures(SdlTarget& target, const ScrollList& list) {
    for (const auto& frame : list.background.frames) background.push_back(target.Texture(frame, SDL_ScaleModeNearest));
    for (const auto& frame : list.sheet.frames) sheet.push_back(target.Texture(frame, SDL_ScaleModeNearest));
    for (int c = platform::kFirstGlyph; c <= platform::kLastGlyph; ++c) glyphs.push_back(target.Glyph(c));
  }
  std::vector<SDL_Texture*> background;
  std::vector<SDL_Texture*> sheet;
  std::vector<SDL_Texture*> glyphs;
};

void CopyAt(SDL_Renderer* renderer, SDL_Texture* texture, float x, float y, float w, float h) {
  const SDL_FRect dst{x, y, w, h};
  SDL_RenderCopyF(renderer, texture, nullptr, &dst);
}

void DrawHudWithSdl(SdlTarget& target, const ScrollTextures& textures, const std::vector<Text>& hud) {
  for (const Text& t : hud) {
    const Uint8 level = t.white ? 255 : 0;
    for (std::size_t k = 0; k < t.text.size(); ++k) {
      const int c = static_cast<unsigned char>(t.text[k]);
      if (c < platform::kFirstGlyph || c > platform::kLastGlyph) continue;
      SDL_Texture* glyph = textures.glyphs[static_cast<std::size_t>(c - platform::kFirstGlyph)];
      SDL_SetTextureColorMod(glyph, level, level, level);
      CopyAt(target.renderer(), glyph, t.x + static_cast<float>(platform::kGlyphWidth * k), t.y,
             platform::kGlyphWidth, platform::kGlyphHeight * 3);
    }
  }
}

void DrawScrollWithSdl(SdlTarget& target, const ScrollTextures& textures, const ScrollList& list) {
  SDL_Renderer* renderer = target.renderer();
  // SDL's software copy has no filtering between rows; it takes the
  // fractional position as given.
  CopyAt(renderer, textures.background[0], 0.0f, ScrollList::kBackgroundY, 640, 960);
  CopyAt(renderer, textures.background[1], 0.0f, 0.0f, 640, 960);
  for (const Placed& s : list.sprites) CopyAt(renderer, textures.sheet[static_cast<std::size_t>(s.frame)], s.x, s.y, 64, 64);
  for (const Placed& s : list.shots) CopyAt(renderer, textures.sheet[static_cast<std::size_t>(s.frame)], s.x, s.y, 64, 64);
  DrawHudWithSdl(target, textures, list.hud);
  target.Finish();
}

struct Turned {
  int kind;  // 0..2 an enemy, 3 a shot
  float x, y, angle;
};

// The arena's frame: 50 turned enemies and 200 turned shots over the
// cleared floor, alpha blended, each turned about its centre.
struct ArenaList {
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 600;

  ArenaList() {
    const std::string gfx = std::string(ARENA_DIR) + "/gfx/";
    for (int k = 0; k < 3; ++k) images.push_back(Load(gfx + "enemy" + std::to_string(k + 1) + ".png", 0, 0, 0));
    images.push_back(Load(gfx + "shoot.png", 0, 0, 0));
    for (auto& image : images) platform::CenterHandle(image);
    platform::Random layout;
    layout.Seed(7);
    for (int k = 0; k < 50; ++k) {
      draws.push_back(Turned{layout.RandInt(0, 2), static_cast<float>(layout.RandInt(20, 780)),
                             static_cast<float>(layout.RandInt(20, 580)), static_cast<float>(layout.RandFloat(0, 360))});
    }
    for (int k = 0; k < 200; ++k) {
      draws.push_back(Turned{3, static_cast<float>(layout.RandInt(0, 800)), static_cast<float>(layout.RandInt(0, 600)),
                             static_cast<float>(layout.RandFloat(0, 360))});
    }
  }

  std::vector<platform::Image> images;
  std::vector<Turned> draws;
};

void DrawArenaOnCanvas(platform::Canvas& canvas, const ArenaList& list) {
  canvas.SetBlendMode(platform::BlendMode::Alpha);
  canvas.SetClearColor(32, 32, 32);
  canvas.Clear();
  for (const Turned& t : list.draws) {
    canvas.SetRotation(t.angle);
    canvas.DrawImage(list.images[static_cast<std::size_t>(t.kind)], t.x, t.y, 0);
  }
  canvas.SetRotation(0.0f);
}

struct ArenaTextures {
  ArenaTextures(SdlTarget& target, const ArenaList& list) {
    // Filtered like the canvas's turned draws.
    for (const auto& image : list.images) images.push_back(target.Texture(image.frames[0], SDL_ScaleModeLinear));
  }
  std::vector<SDL_Texture*> images;
};

void DrawArenaWithSdl(SdlTarget& target, const ArenaTextures& textures, const ArenaList& list) {
  SDL_Renderer* renderer = target.renderer();
  SDL_SetRenderDrawColor(renderer, 32, 32, 32, 255);
  SDL_RenderClear(renderer);
  for (const Turned& t : list.draws) {
    const platform::Image& image = list.images[static_cast<std::size_t>(t.kind)];
    const SDL_FRect dst{t.x - image.handle_x, t.y - image.handle_y, static_cast<float>(image.width),
                        static_cast<float>(image.height)};
    SDL_RenderCopyExF(renderer, textures.images[static_cast<std::size_t>(t.kind)], nullptr, &dst, t.angle, nullptr,
                      SDL_FLIP_NONE);
  }
  target.Finish();
}

// Colour channels only: SDL keeps a destination alpha of its own.
struct Differences {
  int pixels = 0;
  int largest = 0;  // channel difference
  std::string first;
};

Differences Compare(const platform::Canvas& canvas, const SdlTarget& target) {
  Differences found;
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = 0; x < canvas.Width(); ++x) {
      const std::uint32_t ours = canvas.PixelAt(x, y);
      const std::uint32_t theirs = target.PixelAt(x, y);
      int worst = 0;
      for (int shift = 0; shift <= 16; shift += 8) {
        const int a = static_cast<int>((ours >> shift) & 255u);
        const int b = static_cast<int>((theirs >> shift) & 255u);
        worst = std::max(worst, std::abs(a - b));
      }
      found.largest = std::max(found.largest, worst);
      if (worst != 0) {
        if (found.pixels == 0) {
          char line[128];
          std::snprintf(line, sizeof line, "first at (%d, %d): canvas %06X, SDL %06X", x, y, ours & 0xFFFFFFu,
                        theirs & 0xFFFFFFu);
          found.first = line;
        }
        ++found.pixels;
      }
    }
  }
  return found;
}

void ExpectSame(const char* what, const platform::Canvas& canvas, const SdlTarget& target) {
  const Differences found = Compare(canvas, target);
  if (found.pixels != 0) {
    std::fprintf(stderr, "renderer comparison: %s differs from SDL in %d pixels by up to %d, %s\n", what,
                 found.pixels, found.largest, found.first.c_str());
    std::abort();
  }
}

// Under alpha blending the two agree exactly only where a texel is fully
// opaque or fully clear; in between each rounds its own way. Both are held
// against the exact blend there: the canvas must stay within one level of
// it, and how far SDL strays is reported.
void CheckAlphaAgreement(const ArenaList& arena) {
  constexpr int kFloor = 32;
  platform::Canvas canvas(ArenaList::kWidth, ArenaList::kHeight);
  SdlTarget target(ArenaList::kWidth, ArenaList::kHeight);
  const ArenaTextures textures(target, arena);
  canvas.SetBlendMode(platform::BlendMode::Alpha);
  canvas.SetClearColor(kFloor, kFloor, kFloor);
  canvas.Clear();
  SDL_SetRenderDrawColor(target.renderer(), kFloor, kFloor, kFloor, 255);
  SDL_RenderClear(target.renderer());
  std::vector<std::array<int, 2>> corners;
  for (std::size_t k = 0; k < arena.images.size(); ++k) {
    const platform::Image& image = arena.images[k];
    const float x = 100.0f + 60.0f * static_cast<float>(k);
    canvas.DrawImage(image, x, 100.0f, 0);
    CopyAt(target.renderer(), textures.images[k], x - image.handle_x, 100.0f - image.handle_y,
           static_cast<float>(image.width), static_cast<float>(image.height));
    corners.push_back({static_cast<int>(x - image.handle_x), static_cast<int>(100.0f - image.handle_y)});
  }
  target.Finish();
  int mismatched = 0;
  double canvas_worst = 0.0;
  double sdl_worst = 0.0;
  std::string first;
  for (std::size_t k = 0; k < arena.images.size(); ++k) {
    const platform::Frame& frame = arena.images[k].frames[0];
    for (int j = 0; j < frame.height; ++j) {
      for (int i = 0; i < frame.width; ++i) {
        const int px = corners[k][0] + i;
        const int py = corners[k][1] + j;
        const std::uint8_t* t = &frame.rgba[(static_cast<std::size_t>(j) * frame.width + i) * 4];
        const std::uint32_t ours = canvas.PixelAt(px, py);
        const std::uint32_t theirs = target.PixelAt(px, py);
        for (int c = 0; c < 3; ++c) {
          const int shift = 16 - 8 * c;
          const double exact = (t[c] * t[3] + kFloor * (255.0 - t[3])) / 255.0;
          const int o = static_cast<int>((ours >> shift) & 255u);
          const int s = static_cast<int>((theirs >> shift) & 255u);
          if (t[3] == 0 || t[3] == 255) {
            if (o != s || o != static_cast<int>(exact)) {
              if (mismatched++ == 0) {
                char line[160];
                std::snprintf(line, sizeof line, "first at (%d, %d) alpha %d: canvas %06X, SDL %06X", px, py, t[3],
                              ours & 0xFFFFFFu, theirs & 0xFFFFFFu);
                first = line;
              }
            }
          } else {
            canvas_worst = std::max(canvas_worst, std::abs(o - exact));
            sdl_worst = std::max(sdl_worst, std::abs(s - exact));
          }
        }
      }
    }
  }
  if (mismatched != 0 || canvas_worst > 1.0) {
    std::fprintf(stderr,
                 "renderer comparison: the arena's pictures at whole pixels, alpha blending: %d channels differ "
                 "where alpha is 0 or 255 (%s); canvas within %.2f of the exact blend elsewhere\n",
                 mismatched, first.c_str(), canvas_worst);
    std::abort();
  }
  std::fprintf(stderr,
               "renderer comparison: alpha blending at whole pixels: equal where alpha is 0 or 255; at partial alpha "
               "the canvas is within %.2f levels of the exact blend, SDL within %.2f\n",
               canvas_worst, sdl_worst);
}

// Draws both renderers define alike: unturned, unscaled or whole-number
// scaled, at whole pixels.
void CheckAgreement(const ScrollList& scroll, const ArenaList& arena) {
  {
    platform::Canvas canvas(ScrollList::kWidth, ScrollList::kHeight);
    SdlTarget target(ScrollList::kWidth, ScrollList::kHeight);
    const ScrollTextures textures(target, scroll);
    canvas.SetBlendMode(platform::BlendMode::Mask);
    canvas.DrawImage(scroll.background, 0.0f, -240.0f, 0);
    CopyAt(target.renderer(), textures.background[0], 0.0f, -240.0f, 640, 960);
    target.Finish();
    ExpectSame("background at a whole row", canvas, target);
    canvas.DrawImage(scroll.background, 0.0f, 0.0f, 1);
    CopyAt(target.renderer(), textures.background[1], 0.0f, 0.0f, 640, 960);
    target.Finish();
    ExpectSame("overlay at (0, 0)", canvas, target);
    for (int frame = 0; frame < scroll.sheet.FrameCount(); ++frame) {
      const float x = static_cast<float>(16 + (frame % 8) * 70);
      const float y = static_cast<float>(20 + (frame / 8) * 70);
      canvas.DrawImage(scroll.sheet, x, y, frame);
      CopyAt(target.renderer(), textures.sheet[static_cast<std::size_t>(frame)], x, y, 64, 64);
    }
    target.Finish();
    ExpectSame("every sprite frame at whole pixels, mask blending", canvas, target);
    DrawHudOnCanvas(canvas, scroll.hud);
    DrawHudWithSdl(target, textures, scroll.hud);
    target.Finish();
    ExpectSame("the HUD text at scale 1x3", canvas, target);
  }
  CheckAlphaAgreement(arena);
}

struct Lists {
  Lists() {
    CheckAgreement(scroll, arena);
    std::fprintf(stderr, "renderer comparison: canvas and SDL agree on every unturned whole-pixel draw\n");
  }
  ScrollList scroll;
  ArenaList arena;
};

const Lists& TheLists() {
  static const Lists lists;
  return lists;
}

// Seconds per frame of the last canvas run of each list, for the ratio.
double canvas_scroll_seconds = 0.0;
double canvas_arena_seconds = 0.0;

template <typename Draw>
double TimeFrames(benchmark::State& state, Draw&& draw) {
  const auto start = SDL_GetPerformanceCounter();
  for (auto _ : state) draw();
  const auto stop = SDL_GetPerformanceCounter();
  const double iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  return static_cast<double>(stop - start) / static_cast<double>(SDL_GetPerformanceFrequency()) / iterations;
}

void ReportSpeedup(benchmark::State& state, double canvas_seconds, double sdl_seconds) {
  if (canvas_seconds > 0.0) state.counters["canvas_speedup"] = sdl_seconds / canvas_seconds;
}

void RendererCompare_ScrollPlay_Canvas(benchmark::State& state) {
  const ScrollList& list = TheLists().scroll;
  platform::Canvas canvas(ScrollList::kWidth, ScrollList::kHeight);
  canvas_scroll_seconds = TimeFrames(state, [&] {
    DrawScrollOnCanvas(canvas, list);
    benchmark::DoNotOptimize(canvas.Pixels());
    benchmark::ClobberMemory();
  });
}

void RendererCompare_ScrollPlay_Sdl(benchmark::State& state) {
  const ScrollList& list = TheLists().scroll;
  SdlTarget target(ScrollList::kWidth, ScrollList::kHeight);
  const ScrollTextures textures(target, list);
  const double seconds = TimeFrames(state, [&] {
    DrawScrollWithSdl(target, textures, list);
    benchmark::DoNotOptimize(target.Pixels());
    benchmark::ClobberMemory();
  });
  ReportSpeedup(state, canvas_scroll_seconds, seconds);
}

void RendererCompare_ArenaTurned_Canvas(benchmark::State& state) {
  const ArenaList& list = TheLists().arena;
  platform::Canvas canvas(ArenaList::kWidth, ArenaList::kHeight);
  canvas_arena_seconds = TimeFrames(state, [&] {
    DrawArenaOnCanvas(canvas, list);
    benchmark::DoNotOptimize(canvas.Pixels());
    benchmark::ClobberMemory();
  });
}

void RendererCompare_ArenaTurned_Sdl(benchmark::State& state) {
  const ArenaList& list = TheLists().arena;
  SdlTarget target(ArenaList::kWidth, ArenaList::kHeight);
  const ArenaTextures textures(target, list);
  const double seconds = TimeFrames(state, [&] {
    DrawArenaWithSdl(target, textures, list);
    benchmark::DoNotOptimize(target.Pixels());
    benchmark::ClobberMemory();
  });
  ReportSpeedup(state, canvas_arena_seconds, seconds);
}

BENCHMARK(RendererCompare_ScrollPlay_Canvas)->Unit(benchmark::kMicrosecond);
BENCHMARK(RendererCompare_ScrollPlay_Sdl)->Unit(benchmark::kMicrosecond);
BENCHMARK(RendererCompare_ArenaTurned_Canvas)->Unit(benchmark::kMicrosecond);
BENCHMARK(RendererCompare_ArenaTurned_Sdl)->Unit(benchmark::kMicrosecond);

}  // namespace
