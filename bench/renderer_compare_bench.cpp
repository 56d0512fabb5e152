// Our canvas against SDL2's own software renderer, drawing the same lists
// from the same decoded frames: the scrolling shooter's play frame and the
// arena's frame full of turned sprites, each once at whole pixels and once
// at fractional positions, as in play.
//
// SDL is used as an SDL game would use it: an unblended copy for the
// opaque background, the glyphs scaled once into a texture of their own,
// source rectangles trimmed to the visible box of each frame.
//
// Each benchmark draws its list with both renderers in every iteration, so
// the two times are paired and share the machine's load; it reports both
// (canvas_us, sdl_us) and canvas_speedup = SDL time / canvas time. At
// set-up each list is also drawn by the reference renderer of the tests,
// and the error of both renderers against it is printed and reported
// (mean and worst, per channel).
//
// Before anything is timed, the draws both renderers define alike
// (unturned, whole-pixel) are compared pixel for pixel; a difference stops
// the run, since the comparison would then not be like for like.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/font.h"
#include "platform/image.h"
#include "platform/random.h"
#include "reference/reference_renderer.h"

namespace {

// The colour handed to platform::LoadPng for every picture loaded here, so both lists' pictures
// are decoded with the same setting.
constexpr platform::Rgb kMagenta{255, 0, 255};

// Decodes a PNG and, when cell_w is positive, cuts it into count cells of cell_w by cell_h; a
// cell_w of 0 keeps the picture whole, as the arena's pictures are. For example, gb.png with 640,
// 960, 3 yields three 640x960 frames. Any failure prints the loader's error and aborts, since no
// list can be drawn without its data.
platform::Image Load(const std::string& path, int cell_w, int cell_h, int count) {
  platform::ImageLoadResult loaded = platform::LoadPng(path, kMagenta);
  // The cut runs only on a successful load, and its result replaces the load's, so an error from
  // either step reaches the check below.
  if (loaded.ok && cell_w > 0) loaded = platform::CutFrames(std::move(loaded.image), cell_w, cell_h, 0, count, path);
  if (!loaded.ok) {
    std::fprintf(stderr, "renderer comparison: %s\n", loaded.error.c_str());
    std::abort();
  }
  return std::move(loaded.image);
}

// Every SDL failure ends the run with SDL's own message; being noreturn, it lets each caller treat
// the pointer it checked as non-null on the next line.
[[noreturn]] void SdlFailed(const char* what) {
  std::fprintf(stderr, "renderer comparison: %s: %s\n", what, SDL_GetError());
  std::abort();
}

// Alpha is every fourth byte of the RGBA texels (indices 3, 7, 11, ...); one texel below 255 makes
// the frame count as not opaque, and a frame with no texels counts as opaque.
bool Opaque(const platform::Frame& frame) {
  for (std::size_t k = 3; k < frame.rgba.size(); k += 4) {
    if (frame.rgba[k] != 255) return false;
  }
  return true;
}

// A frame as SDL draws it: the texture, and the box of it worth copying.
struct SdlFrame {
  // Owned by the SdlTarget that uploaded it, not by this struct.
  SDL_Texture* texture = nullptr;
  // The frame's trim box, copied from trim_x0..trim_y1; its width and height are x1 - x0 and y1 -
  // y0.
  SDL_Rect visible{};
};

// The HUD text is one pixel wide per texel and three tall: the canvas gets this through SetScale,
// SDL through a glyph strip stretched in advance, and the reference through pose.scale_y.
constexpr int kHudScaleY = 3;

// SDL's software renderer drawing into a surface of its own, the way a
// game would draw with SDL alone.
class SdlTarget {
 public:
  // ARGB8888, so each surface pixel reads as one 32-bit word with red, green and blue in bits 16,
  // 8 and 0, which is where Compare, CheckAlphaAgreement and ErrorAgainst read them.
  SdlTarget(int width, int height) {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface_ == nullptr) SdlFailed("SDL_CreateRGBSurfaceWithFormat");
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (renderer_ == nullptr) SdlFailed("SDL_CreateSoftwareRenderer");
  }
  // Textures and renderer go before the surface the renderer draws into.
  ~SdlTarget() {
    for (SDL_Texture* texture : textures_) SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(surface_);
  }
  // Copies would destroy the same surface, renderer and textures twice.
  SdlTarget(const SdlTarget&) = delete;
  SdlTarget& operator=(const SdlTarget&) = delete;

  SDL_Renderer* renderer() const { return renderer_; }

  // A texture holding exactly the texels the canvas samples; an opaque
  // frame is copied without blending.
  SdlFrame Texture(const platform::Frame& frame, SDL_ScaleMode scale_mode) {
    // Repacks the frame's R, G, B, A bytes into one ARGB word per texel; for example the bytes
    // {10, 20, 30, 255} become 0xFF0A141E.
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(frame.width) * frame.height);
    for (std::size_t k = 0; k < argb.size(); ++k) {
      const std::uint8_t* t = &frame.rgba[k * 4];
      argb[k] = (std::uint32_t{t[3]} << 24) | (std::uint32_t{t[0]} << 16) | (std::uint32_t{t[1]} << 8) | t[2];
    }
    // With no blending, an opaque frame's copy overwrites the destination, the same as a blend
    // would at alpha 255 but without the blend's work.
    const SDL_BlendMode blend = Opaque(frame) ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
    SDL_Texture* texture = Upload(argb.data(), frame.width, frame.height, scale_mode, blend);
    return SdlFrame{texture, SDL_Rect{frame.trim_x0, frame.trim_y0, frame.trim_x1 - frame.trim_x0,
                                      frame.trim_y1 - frame.trim_y0}};
  }

  // Every glyph side by side, already stretched to the HUD's height: white
  // where lit, transparent elsewhere; the colour comes from the colour
  // modulation at each draw, as a text colour would.
  SDL_Texture* TallGlyphs() {
    // The glyph range is inclusive at both ends, hence the + 1.
    constexpr int kCount = platform::kLastGlyph - platform::kFirstGlyph + 1;
    constexpr int kWidth = platform::kGlyphWidth * kCount;
    constexpr int kHeight = platform::kGlyphHeight * kHudScaleY;
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(kWidth) * kHeight);
    for (int c = 0; c < kCount; ++c) {
      const std::uint8_t* rows = platform::GlyphRows(platform::kFirstGlyph + c);
      for (int y = 0; y < kHeight; ++y) {
        for (int i = 0; i < platform::kGlyphWidth; ++i) {
          // Each source row is used for kHudScaleY output rows (y 0..2 read row 0, y 5 reads row
          // 1), and bit 0x80 >> i holds column i, leftmost in the high bit.
          const bool lit = (rows[y / kHudScaleY] & (0x80u >> i)) != 0;
          // Unlit texels are white with zero alpha, so under blending they leave the destination
          // as it was whatever the colour modulation.
          argb[static_cast<std::size_t>(y) * kWidth + c * platform::kGlyphWidth + i] = lit ? 0xFFFFFFFFu : 0x00FFFFFFu;
        }
      }
    }
    // DrawHudWithSdl copies each glyph at the size it has here, so no scaling happens and nearest
    // sampling just keeps the texels exact.
    return Upload(argb.data(), kWidth, kHeight, SDL_ScaleModeNearest, SDL_BLENDMODE_BLEND);
  }

  // The software renderer can hold queued copies; flushing puts them into the surface before any
  // pixel is read and before a timed draw is counted as done.
  void Finish() {
    if (SDL_RenderFlush(renderer_) != 0) SdlFailed("SDL_RenderFlush");
  }

  // Rows are found through the surface pitch, which can exceed width * 4; x and y are not checked,
  // so callers keep within the surface.
  std::uint32_t PixelAt(int x, int y) const {
    const auto* row =
        static_cast<const std::uint8_t*>(surface_->pixels) + static_cast<std::ptrdiff_t>(y) * surface_->pitch;
    return reinterpret_cast<const std::uint32_t*>(row)[x];
  }
  // Handed to benchmark::DoNotOptimize, so the drawn pixels count as used.
  const void* Pixels() const { return surface_->pixels; }

 private:
  // Uploads a tightly packed ARGB buffer (pitch width * 4) and records the texture in textures_,
  // which is what lets the destructor free it.
  SDL_Texture* Upload(const std::uint32_t* argb, int width, int height, SDL_ScaleMode scale_mode,
                      SDL_BlendMode blend) {
    SDL_Texture* texture =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, width, height);
    if (texture == nullptr) SdlFailed("SDL_CreateTexture");
    if (SDL_UpdateTexture(texture, nullptr, argb, width * 4) != 0) SdlFailed("SDL_UpdateTexture");
    SDL_SetTextureBlendMode(texture, blend);
    SDL_SetTextureScaleMode(texture, scale_mode);
    textures_.push_back(texture);
    return texture;
  }

  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  // Every texture this target created, freed together in the destructor.
  std::vector<SDL_Texture*> textures_;
};

// Copies the visible box of a frame whose top-left corner goes to (x, y).
void CopyVisible(SDL_Renderer* renderer, const SdlFrame& frame, float x, float y) {
  // The destination is the visible box shifted by its offset inside the frame, at its own size, so
  // no scaling occurs: a frame placed at (100.5, 20) with visible.x 4 and visible.y 6 is copied to
  // (104.5, 26).
  const SDL_FRect dst{x + static_cast<float>(frame.visible.x), y + static_cast<float>(frame.visible.y),
                      static_cast<float>(frame.visible.w), static_cast<float>(frame.visible.h)};
  SDL_RenderCopyF(renderer, frame.texture, &frame.visible, &dst);
}

// A frame index into its image and the position handed unchanged to the canvas, SDL and the
// reference.
struct Placed {
  int frame;
  float x, y;
};

// white picks level 255 over 0 for the text colour; the black copies laid around each white one
// make its outline.
struct Text {
  std::string text;
  float x, y;
  bool white;
};

// Fractions of a pixel for the lists drawn between pixels.
float Fraction(platform::Random& random) { return static_cast<float>(random.RandFloat(0.0, 1.0)); }

// The scrolling shooter's play frame: background, overlay, 40 sprites,
// 360 enemy shots and the outlined HUD, all under mask blending. At whole
// pixels the background stands on a whole row; between pixels it stands
// on the half row it takes every other frame, and every sprite is off the
// pixel grid on both axes, as after a diagonal move.
struct ScrollList {
  // The scrolling shooter's screen size, used for its canvas, SDL surface and reference alike.
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;

  // Frame 0 of the background is 960 rows tall; at -480 its lower half fills the 480 screen rows,
  // and -479.5 is the half row between.
  explicit ScrollList(bool fractional) : background_y(fractional ? -479.5f : -480.0f) {
    // SCROLL_DIR comes from the build, not from this file.
    const std::string data = std::string(SCROLL_DIR) + "/data/";
    background = Load(data + "gb.png", 640, 960, 3);
    // 32 cells of 64x64: the sprites use frames 3 to 6 and the shots frame 2, while CheckAgreement
    // draws every frame.
    sheet = Load(data + "gs.png", 64, 64, 32);
    // Layout and fractions use separate generators with fixed seeds, so the whole and
    // between-pixel lists take the same whole positions and differ only by the fractions added.
    platform::Random layout;
    layout.Seed(11);
    platform::Random fractions;
    fractions.Seed(12);
    // Adds a fraction only to between-pixel lists, so a whole list keeps the exact integers from
    // layout.
    auto off_grid = [&](int whole) {
      return static_cast<float>(whole) + (fractional ? Fraction(fractions) : 0.0f);
    };
    for (int k = 0; k < 40; ++k) {
      const int x = layout.RandInt(140, 468);
      const int y = layout.RandInt(-32, 440);
      // 3 + k % 4 cycles the sprites through frames 3, 4, 5 and 6.
      sprites.push_back(Placed{3 + k % 4, off_grid(x), off_grid(y)});
    }
    for (int k = 0; k < 360; ++k) {
      const int x = layout.RandInt(-32, 620);
      const int y = layout.RandInt(-32, 460);
      shots.push_back(Placed{2, off_grid(x), off_grid(y)});
    }
    const std::string score = "SCORE: 123456";
    const std::string lives = "LIVES: 3";
    const std::string level = "LEVEL: 12";
    // Black copies at every offset 0..4 on both axes, then the white text at +2 on both, give an
    // outline two pixels wide on each side; for the score, black lies at x 143..147, y 0..4 and
    // white at (145, 2), making 78 texts in all.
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

  // Where frame 0 of the background is drawn; frame 1 always goes at (0, 0).
  float background_y;
  platform::Image background;
  platform::Image sheet;
  std::vector<Placed> sprites;
  std::vector<Placed> shots;
  std::vector<Text> hud;
};

// The scale and colour are canvas state that persists; restoring 1 x 1 and white after the text
// keeps the images of the next draw unscaled and untinted.
void DrawHudOnCanvas(platform::Canvas& canvas, const std::vector<Text>& hud) {
  canvas.SetScale(1.0f, static_cast<float>(kHudScaleY));
  for (const Text& t : hud) {
    const int level = t.white ? 255 : 0;
    canvas.SetColor(level, level, level);
    canvas.DrawText(t.text, t.x, t.y);
  }
  canvas.SetScale(1.0f, 1.0f);
  canvas.SetColor(255, 255, 255);
}

void DrawScrollOnCanvas(platform::Canvas& canvas, const ScrollList& list) {
  // Same order as DrawScrollWithSdl and ScrollByReference: background, overlay, sprites, shots,
  // HUD, so overlaps resolve alike in all three.
  canvas.SetBlendMode(platform::BlendMode::Mask);
  canvas.DrawImage(list.background, 0.0f, list.background_y, 0);
  canvas.DrawImage(list.background, 0.0f, 0.0f, 1);
  for (const Placed& s : list.sprites) canvas.DrawImage(list.sheet, s.x, s.y, s.frame);
  for (const Placed& s : list.shots) canvas.DrawImage(list.sheet, s.x, s.y, s.frame);
  DrawHudOnCanvas(canvas, list.hud);
}

// One SdlFrame per frame, in frame order, so sheet[s.frame] is the texture of list.sheet's frame
// s.frame; nearest sampling suits draws that are neither turned nor scaled.
struct ScrollTextures {
  ScrollTextures(SdlTarget& target, const ScrollList& list) {
    for (const auto& frame : list.background.frames) background.push_back(target.Texture(frame, SDL_ScaleModeNearest));
    for (const auto& frame : list.sheet.frames) sheet.push_back(target.Texture(frame, SDL_ScaleModeNearest));
    glyphs = target.TallGlyphs();
  }
  std::vector<SdlFrame> background;
  std::vector<SdlFrame> sheet;
  SDL_Texture* glyphs = nullptr;
};

// A colour modulation is set once per text and applies to all its glyphs; each character copies
// its column of the glyph strip at its own size.
void DrawHudWithSdl(SdlTarget& target, const ScrollTextures& textures, const std::vector<Text>& hud) {
  constexpr int kTallHeight = platform::kGlyphHeight * kHudScaleY;
  for (const Text& t : hud) {
    const Uint8 level = t.white ? 255 : 0;
    SDL_SetTextureColorMod(textures.glyphs, level, level, level);
    for (std::size_t k = 0; k < t.text.size(); ++k) {
      const int c = static_cast<unsigned char>(t.text[k]);
      // A character outside the glyph range is skipped, but k still advances, so it leaves a gap
      // one glyph wide.
      if (c < platform::kFirstGlyph || c > platform::kLastGlyph) continue;
      const SDL_Rect src{(c - platform::kFirstGlyph) * platform::kGlyphWidth, 0, platform::kGlyphWidth, kTallHeight};
      // Glyphs advance by kGlyphWidth per character from t.x; the third character of a text at x
      // 145 starts at 145 + 2 * kGlyphWidth.
      const SDL_FRect dst{t.x + static_cast<float>(platform::kGlyphWidth * k), t.y,
                          static_cast<float>(platform::kGlyphWidth), static_cast<float>(kTallHeight)};
      SDL_RenderCopyF(target.renderer(), textures.glyphs, &src, &dst);
    }
  }
}

void DrawScrollWithSdl(SdlTarget& target, const ScrollTextures& textures, const ScrollList& list) {
  SDL_Renderer* renderer = target.renderer();
  // SDL's software copy has no filtering between rows; it takes the
  // fractional position as given.
  CopyVisible(renderer, textures.background[0], 0.0f, list.background_y);
  // The overlay goes second, over the background, as on the canvas.
  CopyVisible(renderer, textures.background[1], 0.0f, 0.0f);
  for (const Placed& s : list.sprites) {
    CopyVisible(renderer, textures.sheet[static_cast<std::size_t>(s.frame)], s.x, s.y);
  }
  for (const Placed& s : list.shots) {
    CopyVisible(renderer, textures.sheet[static_cast<std::size_t>(s.frame)], s.x, s.y);
  }
  DrawHudWithSdl(target, textures, list.hud);
  // Flushing inside the draw keeps the software renderer's rasterising within the timed part.
  target.Finish();
}

struct Turned {
  int kind;  // 0..2 an enemy, 3 a shot
  // x and y are the point the picture's handle goes to; the angle is in degrees, as both
  // SDL_RenderCopyExF and reference::Pose take it.
  float x, y, angle;
};

// The arena's frame: 50 turned enemies and 200 turned shots over the
// cleared floor, alpha blended, each turned about its centre; at whole
// pixels or, as in play, anywhere between them.
struct ArenaList {
  // The arena's screen size, used for its canvas, SDL surface and reference alike.
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 600;

  // No cutting: each picture has a single frame, frames[0], and images 0..2 are the enemies and 3
  // the shot, matching Turned::kind.
  explicit ArenaList(bool fractional) {
    const std::string gfx = std::string(ARENA_DIR) + "/gfx/";
    for (int k = 0; k < 3; ++k) images.push_back(Load(gfx + "enemy" + std::to_string(k + 1) + ".png", 0, 0, 0));
    images.push_back(Load(gfx + "shoot.png", 0, 0, 0));
    // With the handle at the centre, each draw is placed and turned about the picture's middle.
    for (auto& image : images) platform::CenterHandle(image);
    platform::Random layout;
    // As in ScrollList, fixed seeds and a separate generator for fractions keep the whole and
    // between-pixel lists on the same whole positions and angles.
    layout.Seed(7);
    platform::Random fractions;
    fractions.Seed(8);
    auto off_grid = [&](int whole) {
      return static_cast<float>(whole) + (fractional ? Fraction(fractions) : 0.0f);
    };
    // The 50 enemies come first in draws, so the 200 shots are drawn over them.
    for (int k = 0; k < 50; ++k) {
      const int kind = layout.RandInt(0, 2);
      const int x = layout.RandInt(20, 780);
      const int y = layout.RandInt(20, 580);
      const float angle = static_cast<float>(layout.RandFloat(0, 360));
      draws.push_back(Turned{kind, off_grid(x), off_grid(y), angle});
    }
    for (int k = 0; k < 200; ++k) {
      const int x = layout.RandInt(0, 800);
      const int y = layout.RandInt(0, 600);
      const float angle = static_cast<float>(layout.RandFloat(0, 360));
      draws.push_back(Turned{3, off_grid(x), off_grid(y), angle});
    }
  }

  std::vector<platform::Image> images;
  std::vector<Turned> draws;
};

// The arena's floor level, used by all three renderers for the clear and by the exact blend in
// CheckAlphaAgreement.
constexpr int kFloor = 32;

// Clearing every call starts each iteration from the same floor, and resetting the rotation leaves
// the canvas unturned for any later draw.
void DrawArenaOnCanvas(platform::Canvas& canvas, const ArenaList& list) {
  canvas.SetBlendMode(platform::BlendMode::Alpha);
  canvas.SetClearColor(kFloor, kFloor, kFloor);
  canvas.Clear();
  for (const Turned& t : list.draws) {
    canvas.SetRotation(t.angle);
    canvas.DrawImage(list.images[static_cast<std::size_t>(t.kind)], t.x, t.y, 0);
  }
  canvas.SetRotation(0.0f);
}

// Indexed like list.images, so images[t.kind] is the picture of that kind.
struct ArenaTextures {
  ArenaTextures(SdlTarget& target, const ArenaList& list) {
    // Filtered like the canvas's turned draws.
    for (const auto& image : list.images) images.push_back(target.Texture(image.frames[0], SDL_ScaleModeLinear));
  }
  std::vector<SdlFrame> images;
};

void DrawArenaWithSdl(SdlTarget& target, const ArenaTextures& textures, const ArenaList& list) {
  SDL_Renderer* renderer = target.renderer();
  // Cleared every call, as DrawArenaOnCanvas clears the canvas, so both do the same work.
  SDL_SetRenderDrawColor(renderer, kFloor, kFloor, kFloor, 255);
  SDL_RenderClear(renderer);
  for (const Turned& t : list.draws) {
    const platform::Image& image = list.images[static_cast<std::size_t>(t.kind)];
    const SdlFrame& frame = textures.images[static_cast<std::size_t>(t.kind)];
    // The visible box only, turned about the picture's handle.
    const float left = t.x - image.handle_x + static_cast<float>(frame.visible.x);
    const float top = t.y - image.handle_y + static_cast<float>(frame.visible.y);
    const SDL_FRect dst{left, top, static_cast<float>(frame.visible.w), static_cast<float>(frame.visible.h)};
    // The turning point relative to the box is the handle point's own offset, 200 - 187 = 13 in
    // that example, so the trimmed box turns about the same point as the whole picture.
    const SDL_FPoint centre{t.x - left, t.y - top};
    SDL_RenderCopyExF(renderer, frame.texture, &frame.visible, &dst, t.angle, &centre, SDL_FLIP_NONE);
  }
  target.Finish();
}

// Colour channels only: SDL keeps a destination alpha of its own.
struct Differences {
  // The count of pixels with any channel differing.
  int pixels = 0;
  int largest = 0;  // channel difference
  // A description of the first differing pixel in row-major order.
  std::string first;
};

// Walks the canvas's size and reads the target at the same coordinates, so the two are expected to
// be built with equal sizes; shifts 0, 8 and 16 take blue, green and red, and a pixel's difference
// is its worst channel.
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

// The canvas and target keep everything drawn on them, so each call checks all that has been drawn
// so far, not just the latest draw.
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
  // A fresh canvas and target just for this check, both cleared to the floor before anything is
  // drawn.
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
    // The pictures are placed unturned in a row at x 100, 160, 220, 280, y 100; SDL has no handle,
    // so its copy is shifted by the handle instead.
    const float x = 100.0f + 60.0f * static_cast<float>(k);
    canvas.DrawImage(image, x, 100.0f, 0);
    CopyVisible(target.renderer(), textures.images[k], x - image.handle_x, 100.0f - image.handle_y);
    // The integer top-left of each whole picture, used below to map texel (i, j) to screen pixel
    // (corner + i, corner + j).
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
          // c = 0, 1, 2 gives shifts 16, 8, 0, pairing red, green and blue with their place in the
          // ARGB word.
          const int shift = 16 - 8 * c;
          // The blend over the floor: a channel of 200 at alpha 128 gives (200 * 128 + 32 * 127) /
          // 255 = 29664 / 255, about 116.33.
          const double exact = (t[c] * t[3] + kFloor * (255.0 - t[3])) / 255.0;
          const int o = static_cast<int>((ours >> shift) & 255u);
          const int s = static_cast<int>((theirs >> shift) & 255u);
          // At alpha 0 or 255 the exact value is a whole number, the floor's 32 or the texel
          // itself, so both renderers must equal it and each other.
          if (t[3] == 0 || t[3] == 255) {
            if (o != s || o != static_cast<int>(exact)) {
              // Counts channels, not pixels, and keeps the description of the first one only.
              if (mismatched++ == 0) {
                char line[160];
                std::snprintf(line, sizeof line, "first at (%d, %d) alpha %d: canvas %06X, SDL %06X", px, py, t[3],
                              ours & 0xFFFFFFu, theirs & 0xFFFFFFu);
                first = line;
              }
            }
          } else {
            // Where alpha is partial only the largest distance from the exact value is kept.
            canvas_worst = std::max(canvas_worst, std::abs(o - exact));
            sdl_worst = std::max(sdl_worst, std::abs(s - exact));
          }
        }
      }
    }
  }
  // Only the canvas is held to one level at partial alpha; how far SDL strays there is printed but
  // does not stop the run.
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

// Draws both renderers define alike: unturned, at whole pixels.
void CheckAgreement(const ScrollList& scroll, const ArenaList& arena) {
  {
    // In its own scope, so this canvas and target are gone before CheckAlphaAgreement builds its
    // own.
    platform::Canvas canvas(ScrollList::kWidth, ScrollList::kHeight);
    SdlTarget target(ScrollList::kWidth, ScrollList::kHeight);
    const ScrollTextures textures(target, scroll);
    canvas.SetBlendMode(platform::BlendMode::Mask);
    canvas.DrawImage(scroll.background, 0.0f, -240.0f, 0);
    CopyVisible(target.renderer(), textures.background[0], 0.0f, -240.0f);
    target.Finish();
    ExpectSame("background at a whole row", canvas, target);
    // Drawn over the background without clearing, so the check covers both layers.
    canvas.DrawImage(scroll.background, 0.0f, 0.0f, 1);
    CopyVisible(target.renderer(), textures.background[1], 0.0f, 0.0f);
    target.Finish();
    ExpectSame("overlay at (0, 0)", canvas, target);
    for (int frame = 0; frame < scroll.sheet.FrameCount(); ++frame) {
      // Eight frames per row, 70 pixels apart: frame 9 goes to (86, 90), and frame 31 to (506,
      // 230), whose 64x64 cell still ends within 640x480.
      const float x = static_cast<float>(16 + (frame % 8) * 70);
      const float y = static_cast<float>(20 + (frame / 8) * 70);
      canvas.DrawImage(scroll.sheet, x, y, frame);
      CopyVisible(target.renderer(), textures.sheet[static_cast<std::size_t>(frame)], x, y);
    }
    target.Finish();
    ExpectSame("every sprite frame at whole pixels, mask blending", canvas, target);
    // The same HUD helpers the timed draws use, so the text path that is timed is the one checked.
    DrawHudOnCanvas(canvas, scroll.hud);
    DrawHudWithSdl(target, textures, scroll.hud);
    target.Finish();
    ExpectSame("the HUD text at scale 1x3", canvas, target);
  }
  // The arena is checked apart, since alpha blending at partial alpha cannot match pixel for
  // pixel.
  CheckAlphaAgreement(arena);
}

// How far a renderer's frame is from the reference's, per channel.
struct Error {
  // Index 0, 1, 2 is red, green, blue.
  std::array<double, 3> mean{};
  std::array<double, 3> worst{};
};

template <typename PixelAt>
Error ErrorAgainst(const reference::Renderer& exact, PixelAt&& pixel_at) {
  Error error;
  for (int y = 0; y < exact.Height(); ++y) {
    for (int x = 0; x < exact.Width(); ++x) {
      const std::uint32_t argb = pixel_at(x, y);
      const reference::Colour& want = exact.At(x, y);
      const double channels[3] = {want.r, want.g, want.b};
      for (int c = 0; c < 3; ++c) {
        const double got = static_cast<double>((argb >> (16 - 8 * c)) & 255u);
        const double off = std::abs(got - channels[c]);
        error.mean[static_cast<std::size_t>(c)] += off;
        error.worst[static_cast<std::size_t>(c)] = std::max(error.worst[static_cast<std::size_t>(c)], off);
      }
    }
  }
  for (double& mean : error.mean) mean /= static_cast<double>(exact.Width()) * exact.Height();
  return error;
}

// Takes the handle from the image, so the reference places and turns each picture about the same
// point as the canvas.
reference::Pose PoseAt(const platform::Image& image, float x, float y, float rotation, float sx, float sy) {
  reference::Pose pose;
  pose.x = x;
  pose.y = y;
  pose.handle_x = image.handle_x;
  pose.handle_y = image.handle_y;
  pose.rotation_deg = rotation;
  pose.scale_x = sx;
  pose.scale_y = sy;
  return pose;
}

reference::Style StyleOf(const platform::Image& image, reference::Blend blend) {
  reference::Style style;
  style.blend = blend;
  // Sampling follows the image's own filtered flag.
  style.sampling = image.filtered ? reference::Sampling::Bilinear : reference::Sampling::Nearest;
  return style;
}

// Starts from black and draws in the same order as both renderers; each HUD text gets only a
// position, the 1 x 3 scale and a tint of 255 or 0.
reference::Renderer ScrollByReference(const ScrollList& list) {
  reference::Renderer exact(ScrollList::kWidth, ScrollList::kHeight, reference::Colour{0, 0, 0});
  auto draw = [&](const platform::Image& image, float x, float y, int frame) {
    exact.Draw(reference::Picture::FromFrame(image.frames[static_cast<std::size_t>(frame)]),
               PoseAt(image, x, y, 0.0f, 1.0f, 1.0f), StyleOf(image, reference::Blend::Mask));
  };
  draw(list.background, 0.0f, list.background_y, 0);
  draw(list.background, 0.0f, 0.0f, 1);
  for (const Placed& s : list.sprites) draw(list.sheet, s.x, s.y, s.frame);
  for (const Placed& s : list.shots) draw(list.sheet, s.x, s.y, s.frame);
  for (const Text& t : list.hud) {
    reference::Pose pose;
    pose.x = t.x;
    pose.y = t.y;
    pose.scale_y = kHudScaleY;
    reference::Style style;
    style.sampling = reference::Sampling::Nearest;
    style.tint_r = style.tint_g = style.tint_b = t.white ? 255 : 0;
    exact.Draw(reference::Picture::FromText(t.text), pose, style);
  }
  return exact;
}

reference::Renderer ArenaByReference(const ArenaList& list) {
  // Starts from the floor colour, as both renderers clear to it.
  reference::Renderer exact(ArenaList::kWidth, ArenaList::kHeight, reference::Colour{kFloor, kFloor, kFloor});
  for (const Turned& t : list.draws) {
    const platform::Image& image = list.images[static_cast<std::size_t>(t.kind)];
    exact.Draw(reference::Picture::FromFrame(image.frames[0]), PoseAt(image, t.x, t.y, t.angle, 1.0f, 1.0f),
               StyleOf(image, reference::Blend::Alpha));
  }
  return exact;
}

struct Accuracy {
  Error canvas;
  Error sdl;
};

void Print(const char* what, const Accuracy& accuracy) {
  auto line = [&](const char* who, const Error& e) {
    std::fprintf(stderr,
                 "renderer comparison: %s, %s against the reference: mean r %.3f g %.3f b %.3f, "
                 "worst r %.0f g %.0f b %.0f\n",
                 what, who, e.mean[0], e.mean[1], e.mean[2], e.worst[0], e.worst[1], e.worst[2]);
  };
  line("canvas", accuracy.canvas);
  line("SDL", accuracy.sdl);
}

// A fresh canvas and target per call; SDL's surface is cleared to black first so it starts from
// the same colour as the reference, and DrawScrollWithSdl flushes before the pixels are read.
Accuracy ScrollAccuracy(const ScrollList& list) {
  const reference::Renderer exact = ScrollByReference(list);
  platform::Canvas canvas(ScrollList::kWidth, ScrollList::kHeight);
  DrawScrollOnCanvas(canvas, list);
  SdlTarget target(ScrollList::kWidth, ScrollList::kHeight);
  const ScrollTextures textures(target, list);
  SDL_SetRenderDrawColor(target.renderer(), 0, 0, 0, 255);
  SDL_RenderClear(target.renderer());
  DrawScrollWithSdl(target, textures, list);
  return Accuracy{ErrorAgainst(exact, [&](int x, int y) { return canvas.PixelAt(x, y); }),
                  ErrorAgainst(exact, [&](int x, int y) { return target.PixelAt(x, y); })};
}

// DrawArenaWithSdl clears and flushes on its own, so no clear is needed here.
Accuracy ArenaAccuracy(const ArenaList& list) {
  const reference::Renderer exact = ArenaByReference(list);
  platform::Canvas canvas(ArenaList::kWidth, ArenaList::kHeight);
  DrawArenaOnCanvas(canvas, list);
  SdlTarget target(ArenaList::kWidth, ArenaList::kHeight);
  const ArenaTextures textures(target, list);
  DrawArenaWithSdl(target, textures, list);
  return Accuracy{ErrorAgainst(exact, [&](int x, int y) { return canvas.PixelAt(x, y); }),
                  ErrorAgainst(exact, [&](int x, int y) { return target.PixelAt(x, y); })};
}

struct Lists {
  // The four lists are members, so they are loaded before this body runs; agreement is checked on
  // the whole-pixel lists, then all four are measured against the reference, and any failure
  // aborts before a benchmark is timed.
  Lists() {
    CheckAgreement(scroll_whole, arena_whole);
    std::fprintf(stderr, "renderer comparison: canvas and SDL agree on every unturned whole-pixel draw\n");
    scroll_whole_accuracy = ScrollAccuracy(scroll_whole);
    Print("ScrollPlay at whole pixels", scroll_whole_accuracy);
    scroll_fractional_accuracy = ScrollAccuracy(scroll_fractional);
    Print("ScrollPlay between pixels", scroll_fractional_accuracy);
    arena_whole_accuracy = ArenaAccuracy(arena_whole);
    Print("ArenaTurned at whole pixels", arena_whole_accuracy);
    arena_fractional_accuracy = ArenaAccuracy(arena_fractional);
    Print("ArenaTurned between pixels", arena_fractional_accuracy);
  }
  ScrollList scroll_whole{false};
  ScrollList scroll_fractional{true};
  ArenaList arena_whole{false};
  ArenaList arena_fractional{true};
  Accuracy scroll_whole_accuracy, scroll_fractional_accuracy, arena_whole_accuracy, arena_fractional_accuracy;
};

// Built once on first use and shared by all four benchmarks, so loading, checks and accuracy run a
// single time.
const Lists& TheLists() {
  static const Lists lists;
  return lists;
}

// Twelve counters per benchmark: canvas and SDL, mean and worst, for red, green and blue; they
// repeat the values measured once at set-up.
void ReportAccuracy(benchmark::State& state, const Accuracy& accuracy) {
  const char* channels[3] = {"r", "g", "b"};
  for (std::size_t c = 0; c < 3; ++c) {
    state.counters[std::string("canvas_err_mean_") + channels[c]] = accuracy.canvas.mean[c];
    state.counters[std::string("canvas_err_worst_") + channels[c]] = accuracy.canvas.worst[c];
    state.counters[std::string("sdl_err_mean_") + channels[c]] = accuracy.sdl.mean[c];
    state.counters[std::string("sdl_err_worst_") + channels[c]] = accuracy.sdl.worst[c];
  }
}

// Both renderers in every iteration, each timed on its own.
template <typename DrawCanvas, typename DrawSdl>
void TimePaired(benchmark::State& state, DrawCanvas&& draw_canvas, DrawSdl&& draw_sdl) {
  using Clock = std::chrono::steady_clock;
  // Kept in clock ticks and turned into microseconds once, after the loop.
  Clock::duration canvas_time{};
  Clock::duration sdl_time{};
  for (auto _ : state) {
    // The canvas draw and then the SDL draw in every iteration; the benchmark's own time covers
    // both together, and the split is only in the counters.
    const auto start = Clock::now();
    draw_canvas();
    const auto between = Clock::now();
    draw_sdl();
    const auto stop = Clock::now();
    canvas_time += between - start;
    sdl_time += stop - between;
  }
  // An iteration count of at least 1 keeps the averages from dividing by zero.
  const double iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  const double canvas_us = std::chrono::duration<double, std::micro>(canvas_time).count() / iterations;
  const double sdl_us = std::chrono::duration<double, std::micro>(sdl_time).count() / iterations;
  state.counters["canvas_us"] = canvas_us;
  state.counters["sdl_us"] = sdl_us;
  // SDL time over canvas time: SDL at 900 us and the canvas at 300 us give 3; left out when the
  // canvas time is not positive.
  if (canvas_us > 0.0) state.counters["canvas_speedup"] = sdl_us / canvas_us;
}

// Canvas, target and textures are made before the loop, so the texture uploads are not timed;
// neither target is cleared between iterations, and each redraw paints over the last.
void ScrollPlay(benchmark::State& state, const ScrollList& list, const Accuracy& accuracy) {
  platform::Canvas canvas(ScrollList::kWidth, ScrollList::kHeight);
  SdlTarget target(ScrollList::kWidth, ScrollList::kHeight);
  const ScrollTextures textures(target, list);
  TimePaired(
      state,
      [&] {
        DrawScrollOnCanvas(canvas, list);
        // Marks the canvas pixels as used so the draw cannot be dropped as dead work.
        benchmark::DoNotOptimize(canvas.Pixels());
        benchmark::ClobberMemory();
      },
      [&] {
        DrawScrollWithSdl(target, textures, list);
        benchmark::DoNotOptimize(target.Pixels());
        benchmark::ClobberMemory();
      });
  ReportAccuracy(state, accuracy);
}

void ArenaTurned(benchmark::State& state, const ArenaList& list, const Accuracy& accuracy) {
  platform::Canvas canvas(ArenaList::kWidth, ArenaList::kHeight);
  SdlTarget target(ArenaList::kWidth, ArenaList::kHeight);
  // Built outside the loop, as in ScrollPlay, so only the drawing is timed.
  const ArenaTextures textures(target, list);
  TimePaired(
      state,
      [&] {
        DrawArenaOnCanvas(canvas, list);
        benchmark::DoNotOptimize(canvas.Pixels());
        benchmark::ClobberMemory();
      },
      [&] {
        DrawArenaWithSdl(target, textures, list);
        benchmark::DoNotOptimize(target.Pixels());
        benchmark::ClobberMemory();
      });
  ReportAccuracy(state, accuracy);
}

void RendererCompare_ScrollPlay_WholePixels(benchmark::State& state) {
  // Each registered benchmark pairs one of the four lists with the accuracy measured for that same
  // list.
  ScrollPlay(state, TheLists().scroll_whole, TheLists().scroll_whole_accuracy);
}
void RendererCompare_ScrollPlay_BetweenPixels(benchmark::State& state) {
  ScrollPlay(state, TheLists().scroll_fractional, TheLists().scroll_fractional_accuracy);
}
void RendererCompare_ArenaTurned_WholePixels(benchmark::State& state) {
  ArenaTurned(state, TheLists().arena_whole, TheLists().arena_whole_accuracy);
}
void RendererCompare_ArenaTurned_BetweenPixels(benchmark::State& state) {
  ArenaTurned(state, TheLists().arena_fractional, TheLists().arena_fractional_accuracy);
}

// Reported in microseconds, the same unit as the canvas_us and sdl_us counters.
BENCHMARK(RendererCompare_ScrollPlay_WholePixels)->Unit(benchmark::kMicrosecond);
BENCHMARK(RendererCompare_ScrollPlay_BetweenPixels)->Unit(benchmark::kMicrosecond);
BENCHMARK(RendererCompare_ArenaTurned_WholePixels)->Unit(benchmark::kMicrosecond);
BENCHMARK(RendererCompare_ArenaTurned_BetweenPixels)->Unit(benchmark::kMicrosecond);

}  // namespace
