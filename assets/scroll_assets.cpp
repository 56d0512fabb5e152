/*
 * Writes the scrolling shooter's files into out_dir/data, creating the directory first: the
 * background and sprite sheet as mask-coloured RGB PNGs, three mono effects as WAVs at
 * kEffectRate, and the stereo music as Ogg Vorbis at quality 0.3.
 */
#include <filesystem>

#include "generators.hpp"
#include "output.hpp"
#include "scroll_art.hpp"
#include "scroll_sound.hpp"

namespace assets {

void generate_scroll(const std::filesystem::path& out_dir) {
  const std::filesystem::path data = out_dir / "data";
  std::filesystem::create_directories(data);
  write_png(data / "gb.png", to_masked_rgb(draw_scroll_background()));
  write_png(data / "gs.png", to_masked_rgb(draw_scroll_sprites()));
  write_wav(data / "se.wav", synth_explosion(), kEffectRate);
  write_wav(data / "ss.wav", synth_shot(), kEffectRate);
  write_wav(data / "sc.wav", synth_bonus(), kEffectRate);
  write_ogg(data / "sbg.ogg", synth_music(), kMusicRate, 0.3f);
}

}  // namespace assets
