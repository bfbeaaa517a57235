# Cross-build for 64-bit Windows with mingw-w64; test programs run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MOX_MINGW_TRIPLE x86_64-w64-mingw32)
# The posix flavour has std::thread and friends; the win32 flavour is the fallback.
find_program(CMAKE_C_COMPILER NAMES ${MOX_MINGW_TRIPLE}-gcc-posix ${MOX_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${MOX_MINGW_TRIPLE}-g++-posix ${MOX_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${MOX_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MOX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Link the C++ runtime and winpthread in, so the programs need no DLL beside them under wine.
# No time stamp in the PE header: the same source links to the same bytes, whenever it is built.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")

# No path of the clone in what is compiled (__FILE__, debug information): a clone elsewhere
# compiles the same bytes. (CMake reads this file more than once: set, not appended.)
get_filename_component(MOX_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_C_FLAGS_INIT "-ffile-prefix-map=${MOX_SOURCE_ROOT}/=")
set(CMAKE_CXX_FLAGS_INIT "-ffile-prefix-map=${MOX_SOURCE_ROOT}/=")

find_program(MOX_WINE NAMES wine wine64)
if(MOX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MOX_WINE})
endif()
