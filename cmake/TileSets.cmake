# The tile sets shipped in images/<P>x<P>/, the one list that the artwork program, the install
# rules, the install check and the artwork test read.
#
# MOX_TILE_SIZES: the sizes a player chooses. MOX_DISPLAY_SCALES: the display scales (in per cent)
# that get tiles drawn for their device pixels, P = round(S × scale), so that a cell is copied 1:1
# on the common fractional and double-density screens instead of being resampled.
# MOX_TILE_SETS: every P of those, ascending, the five tile sizes among them.
set(MOX_TILE_SIZES 16 24 32 48 64)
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
