#pragma once

#include <filesystem>

namespace assets {

// Each writes its files below the given directory (creating subdirectories)
// and throws std::runtime_error with a one-line reason on failure.
void generate_arena(const std::filesystem::path& out_dir);
void generate_scroll(const std::filesystem::path& out_dir);

}  // namespace assets
