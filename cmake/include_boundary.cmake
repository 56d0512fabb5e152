# SDL, libpng and Vorbis are the platform's business: the games, their tests
# and the benchmarks reach them only through platform/. Nothing else in the
# build stops a game source from including <SDL2/SDL.h> (it sits on the
# default include path and SDL is on every link line), so this scan does.
#
# Used two ways: include()d by the top-level CMakeLists, which checks at
# configure time and gets include_boundary_sources() for the build-time
# rule; and run as `cmake -DSOURCE_DIR=... -DSTAMP=... -P` by that rule,
# which checks again whenever one of the sources changes.

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.20)
endif()

# The files outside platform/ that may include one of them, and which one.
# Each needs the library for something the platform does not do.
set(INCLUDE_BOUNDARY_EXCEPTIONS
  # SDL's own renderer is the yardstick the canvas is measured against.
  "bench/renderer_compare_bench.cpp=SDL"
  # The asset generator writes the PNGs and encodes the Ogg music the games
  # load; the platform only reads them.
  "assets/output.cpp=libpng"
  "assets/ogg_encoder.cpp=Vorbis"
  # Test pictures encoded in every layout the loader must read.
  "tests/platform/image_test.cpp=libpng"
  # The streamed music held against a whole decode made straight with
  # libvorbisfile, sharing nothing with the streamer.
  "tests/platform/music_stream_test.cpp=Vorbis"
  # Seed files for the loader fuzzers.
  "fuzz/corpus_gen.cpp=libpng")

set(INCLUDE_BOUNDARY_PATTERN_SDL [[^[ 	]*#[ 	]*include(_next)?[ 	]*[<"](SDL2?/|SDL[_.A-Za-z0-9]*\.h)]])
set(INCLUDE_BOUNDARY_PATTERN_libpng [[^[ 	]*#[ 	]*include(_next)?[ 	]*[<"](libpng[0-9]*/)?(png|pngconf|pnglibconf)\.h]])
set(INCLUDE_BOUNDARY_PATTERN_Vorbis [[^[ 	]*#[ 	]*include(_next)?[ 	]*[<"](vorbis|ogg)/]])
set(INCLUDE_BOUNDARY_LIBRARIES SDL libpng Vorbis)

# Every C and C++ source of ours outside platform/: the top-level
# directories that are part of the project (they hold a CMakeLists.txt, which
# build trees never do).
function(include_boundary_sources source_dir out)
  file(GLOB entries RELATIVE ${source_dir} ${source_dir}/*)
  set(sources)
  foreach(entry IN LISTS entries)
    if(entry STREQUAL "platform" OR NOT EXISTS ${source_dir}/${entry}/CMakeLists.txt)
      continue()
    endif()
    # In a configure run a new file re-runs the configure step, which checks
    # it; the build-time rule then checks edits.
    set(configure_depends)
    if(NOT CMAKE_SCRIPT_MODE_FILE)
      set(configure_depends CONFIGURE_DEPENDS)
    endif()
    file(GLOB_RECURSE found ${configure_depends} RELATIVE ${source_dir}
      ${source_dir}/${entry}/*.c ${source_dir}/${entry}/*.cc ${source_dir}/${entry}/*.cpp
      ${source_dir}/${entry}/*.h ${source_dir}/${entry}/*.hpp ${source_dir}/${entry}/*.inc)
    list(APPEND sources ${found})
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

function(check_include_boundary source_dir)
  include_boundary_sources(${source_dir} sources)
  set(violations)
  foreach(file IN LISTS sources)
    foreach(library IN LISTS INCLUDE_BOUNDARY_LIBRARIES)
      if("${file}=${library}" IN_LIST INCLUDE_BOUNDARY_EXCEPTIONS)
        continue()
      endif()
      file(STRINGS ${source_dir}/${file} lines REGEX "${INCLUDE_BOUNDARY_PATTERN_${library}}")
      foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        list(APPEND violations "  ${file}: ${line}  (${library})")
      endforeach()
    endforeach()
  endforeach()
  if(violations)
    list(JOIN violations "\n" text)
    message(FATAL_ERROR
      "Only platform/ may include SDL, libpng or Vorbis headers; go through the platform instead:\n${text}\n"
      "(A file with a reason of its own is named in cmake/include_boundary.cmake.)")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  check_include_boundary(${SOURCE_DIR})
  file(TOUCH ${STAMP})
endif()
