/*
 * Command-line entry of the asset generator: the first argument picks the arena or scroll set, and
 * the second names the directory to write it under.
 */
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "generators.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: asset_gen arena|scroll <outdir>\n");
    // Exit status 2 means bad usage, 1 means a generator threw, and 0 means success.
    return 2;
  }
  const std::string which = argv[1];
  const std::filesystem::path out_dir = argv[2];
  try {
    if (which == "arena") {
      assets::generate_arena(out_dir);
    } else if (which == "scroll") {
      assets::generate_scroll(out_dir);
    } else {
      std::fprintf(stderr, "asset_gen: unknown asset set '%s' (expected arena or scroll)\n",
                   which.c_str());
      return 2;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "asset_gen: %s\n", e.what());
    return 1;
  }
  return 0;
}
