# The platform choices of the build, made here once: the CMakeLists.txt files ask these names,
# never WIN32, UNIX or APPLE themselves. Included after project(), which knows the target system
# (the Windows build is cross-built: CMAKE_CROSSCOMPILING, cmake/toolchain-mingw64.cmake).
#
# MOX_WINDOWS        the game for Windows: its resource script, Qt's translations carried in the
#                    program, the Windows tests (tests/windows, the Windows reliability checks)
# MOX_FREE_DESKTOP   Linux and the BSDs: the command, the desktop entry, icons and manual page,
#                    the program in lib/mox-sprengflur/, the Debian package, the install check
# MOX_DESKTOP_TESTS  a free desktop built on the machine itself: the tests that start the built
#                    programs from scripts (on X11, Wayland, from the package)
# MOX_SYSTEM         the one source file per system behind a header: model/Platform_<>.cpp and
#                    ui/Homepage_<>.cpp, win or posix
# MOX_SYSTEM_NAME    the system as the info box names it
# MOX_BROWSER_OPENER on posix systems, the program that hands an address to the user's browser
set(MOX_WINDOWS OFF)
set(MOX_FREE_DESKTOP OFF)
if(WIN32)
  set(MOX_WINDOWS ON)
  set(MOX_SYSTEM win)
  set(MOX_SYSTEM_NAME Windows)
elseif(APPLE)
  set(MOX_SYSTEM posix)
  set(MOX_SYSTEM_NAME macOS)
  set(MOX_BROWSER_OPENER /usr/bin/open)
else()
  set(MOX_FREE_DESKTOP ON)
  set(MOX_SYSTEM posix)
  set(MOX_SYSTEM_NAME ${CMAKE_SYSTEM_NAME})
  # Free desktops hand addresses to xdg-open, which asks the desktop for the user's browser.
  set(MOX_BROWSER_OPENER xdg-open)
endif()
if(MOX_FREE_DESKTOP AND NOT CMAKE_CROSSCOMPILING)
  set(MOX_DESKTOP_TESTS ON)
else()
  set(MOX_DESKTOP_TESTS OFF)
endif()
