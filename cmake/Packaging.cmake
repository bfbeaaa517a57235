# The Debian package of the game (make package): CPack's DEB generator over the install rules.
# The layout follows Debian's games when configured with -DMOX_COMMAND_DIR=games (the Makefile's
# package target does): the command in /usr/games, program and tiles in /usr/lib/mox-sprengflur.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mox-sprengflur)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Mox-Entwickler")
set(CPACK_PACKAGE_CONTACT "Mox-Entwickler <mox@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "minesweeper on an endless field")
# Lines under 80 characters, as the control file's description wants them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Mox - Sprengflur is a minesweeper on a square grid without edges: the field"
  "comes into being cell by cell as you look at it, and the game never ends."
  "Opening a safe cell earns two to the power of the bombs around it, opening"
  "a bomb halves your points, and you play for the high score. The field in"
  "play and the high score are kept when the window closes."
  ""
  "The texts of the game are German.")
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_SOURCE_DIR}/dist)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Folders created by the install get 0755 whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own texts (the error box's buttons) in the player's language; in English without it.
# Qt's Wayland platform: without it a player on a Wayland desktop (GNOME's and KDE's default)
# gets an X11 window through XWayland, which the desktop enlarges, blurred, at scales above 100 %.
# xdg-utils: xdg-open, which opens the homepage from the banner in the player's browser.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, qt6-wayland, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
