# Redraws the artwork into a scratch folder and compares every committed tile and icon with it
# byte for byte: the committed sets and icons are what the artwork program draws (the five older
# sets included), so redrawing after a change of the program shows exactly which files it
# changed, and a file edited by hand fails.
# Run by ctest: cmake -DARTWORK=<mox_artwork> -DSOURCE=<repository> -DSCRATCH=<folder> -P CheckArtwork.cmake
cmake_minimum_required(VERSION 3.22)
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/TileSets.cmake")
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=offscreen "${ARTWORK}" "${SCRATCH}"
  RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${ARTWORK} failed: ${errors}")
endif()
# The names of the list different and of the files that are not there on both sides or not
# the same.
set(different "")
function(compare_drawn)
  foreach(name IN LISTS ARGN)
    if(NOT EXISTS "${SCRATCH}/${name}" OR NOT EXISTS "${SOURCE}/${name}")
      list(APPEND different ${name})
      continue()
    endif()
    file(SHA256 "${SOURCE}/${name}" committed)
    file(SHA256 "${SCRATCH}/${name}" drawn)
    if(NOT committed STREQUAL drawn)
      list(APPEND different ${name})
    endif()
  endforeach()
  set(different ${different} PARENT_SCOPE)
endfunction()
foreach(size IN LISTS MOX_TILE_SETS)
  set(tiles 0 1 2 3 4 5 6 7 8 9 A B)
  list(TRANSFORM tiles PREPEND images/${size}x${size}/)
  list(TRANSFORM tiles APPEND .bmp)
  compare_drawn(${tiles})
endforeach()
# Every icon drawn, and every one committed.
file(GLOB icons RELATIVE "${SCRATCH}" "${SCRATCH}/app/icons/*")
file(GLOB committed_icons RELATIVE "${SOURCE}" "${SOURCE}/app/icons/mox*.png" "${SOURCE}/app/icons/*.svg"
  "${SOURCE}/app/icons/*.ico")
list(APPEND icons ${committed_icons})
list(REMOVE_DUPLICATES icons)
compare_drawn(${icons})
if(different)
  message(FATAL_ERROR "committed artwork that the artwork program draws otherwise (or not at all): ${different}; "
    "change tools/artwork/ and run tools/make-artwork.sh")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
