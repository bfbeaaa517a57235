# The tile sets shipped in images/<P>x<P>/, the one list that the game, its tests and benchmarks,
# the artwork program, the install rules and the install check read (the C++ code through the
# header TileSets.h made below).
#
# MOX_TILE_SIZES: the sizes a player chooses; MOX_START_TILE_SIZE, the one of them the game starts
# with. MOX_DISPLAY_SCALES: the display scales (in per cent) that get tiles drawn for their device
# pixels, P = round(S × scale), so that a cell is copied 1:1 on the common fractional and
# double-density screens instead of being resampled.
# MOX_TILE_SETS: every P of those, ascending, the tile sizes among them.
set(MOX_TILE_SIZES 16 24 32 48 64)
set(MOX_START_TILE_SIZE 32)
list(FIND MOX_TILE_SIZES ${MOX_START_TILE_SIZE} MOX_START_TILE_ITEM)
if(MOX_START_TILE_ITEM LESS 0)
  message(FATAL_ERROR "MOX_START_TILE_SIZE ${MOX_START_TILE_SIZE} is none of MOX_TILE_SIZES")
endif()
set(MOX_DISPLAY_SCALES 100 125 150 175 200 250 300)
set(MOX_TILE_SETS "")
foreach(size IN LISTS MOX_TILE_SIZES)
  foreach(scale IN LISTS MOX_DISPLAY_SCALES)
    math(EXPR device "(${size} * ${scale} + 50) / 100")
    list(APPEND MOX_TILE_SETS ${device})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES MOX_TILE_SETS)
list(SORT MOX_TILE_SETS COMPARE NATURAL)

# In a build, the same lists for the C++ code: TileSets.h in the build folder, through the
# interface target mox_tile_sets. The tile-size box's texts stay in ui/Mox_Main.ui, one item for
# each of MOX_TILE_SIZES in that order; the window shows the start size's item at start.
if(NOT CMAKE_SCRIPT_MODE_FILE AND NOT TARGET mox_tile_sets)
  list(LENGTH MOX_TILE_SIZES MOX_TILE_SIZE_COUNT)
  list(LENGTH MOX_TILE_SETS MOX_TILE_SET_COUNT)
  list(JOIN MOX_TILE_SIZES ", " MOX_TILE_SIZE_LIST)
  list(JOIN MOX_TILE_SETS ", " MOX_TILE_SET_LIST)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/TileSets.h @ONLY CONTENT [[
// The tile sizes and sets, written by cmake/TileSets.cmake from its lists: change those, not this.
#pragma once

#include <array>

namespace MoxTiles {

// The tile sizes a player chooses, in the order of the tile-size box's items.
inline constexpr std::array<int, @MOX_TILE_SIZE_COUNT@> Sizes{@MOX_TILE_SIZE_LIST@};
// The size the game starts with, and its item in the tile-size box.
inline constexpr int StartSize = @MOX_START_TILE_SIZE@;
inline constexpr int StartItem = @MOX_START_TILE_ITEM@;
// Every tile set shipped in images/<P>x<P>/, ascending: the sizes and their device sizes.
inline constexpr std::array<int, @MOX_TILE_SET_COUNT@> Sets{@MOX_TILE_SET_LIST@};

} // namespace MoxTiles
]])
  add_library(mox_tile_sets INTERFACE)
  target_include_directories(mox_tile_sets INTERFACE ${PROJECT_BINARY_DIR}/generated)
endif()

# mox_missing_tiles(<images folder> <variable>): the tiles of the sets that the folder lacks, as
# <P>x<P>/<c>.bmp.
function(mox_missing_tiles folder out)
  set(missing "")
  foreach(size IN LISTS MOX_TILE_SETS)
    foreach(tile 0 1 2 3 4 5 6 7 8 9 A B)
      if(NOT EXISTS "${folder}/${size}x${size}/${tile}.bmp")
        list(APPEND missing ${size}x${size}/${tile}.bmp)
      endif()
    endforeach()
  endforeach()
  set(${out} "${missing}" PARENT_SCOPE)
endfunction()

# Run as a script, cmake -DIMAGES=<folder> -P cmake/TileSets.cmake fails unless the folder holds
# every set, complete (the package and the Windows folder are checked so).
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  mox_missing_tiles("${IMAGES}" missing)
  if(missing)
    message(FATAL_ERROR "${IMAGES} lacks ${missing}")
  endif()
endif()
