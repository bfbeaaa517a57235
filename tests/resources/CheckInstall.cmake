# Installs the build into a fresh prefix and checks the portable layout and the desktop files.
# Run by ctest: cmake -DBINARY_DIR=<build> -DPREFIX=<scratch folder> -P CheckInstall.cmake
cmake_minimum_required(VERSION 3.22)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BINARY_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${errors}")
endif()

set(missing "")
macro(expect path)
  if(NOT EXISTS "${PREFIX}/${path}")
    list(APPEND missing "${path}")
  endif()
endmacro()

# The game and its tiles side by side, as in the build folder.
expect(bin/Mox)
foreach(size 16 24 32 48 64)
  foreach(tile 0 1 2 3 4 5 6 7 8 9 A B)
    expect(bin/images/${size}x${size}/${tile}.bmp)
  endforeach()
endforeach()
expect(share/applications/mox-sprengflur.desktop)
foreach(size 16 32 64 128 256)
  expect(share/icons/hicolor/${size}x${size}/apps/mox-sprengflur.png)
endforeach()
if(missing)
  message(FATAL_ERROR "not installed: ${missing}")
endif()

# The desktop entry starts the installed program and names the installed icon.
file(STRINGS "${PREFIX}/share/applications/mox-sprengflur.desktop" entry)
foreach(line "Exec=Mox" "Icon=mox-sprengflur" "Name=Mox - Sprengflur" "Type=Application")
  if(NOT line IN_LIST entry)
    message(FATAL_ERROR "desktop entry lacks \"${line}\"")
  endif()
endforeach()

# Only the sixty tiles go beside the executable; the banner is built into the program.
file(GLOB_RECURSE images RELATIVE "${PREFIX}/bin/images" "${PREFIX}/bin/images/*")
list(LENGTH images count)
if(NOT count EQUAL 60)
  message(FATAL_ERROR "expected 60 files in bin/images, found ${count}: ${images}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
