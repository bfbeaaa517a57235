# Installs the build into a fresh prefix and checks the Linux layout: program and tiles together,
# the command on the PATH that leads to them, the desktop files, manual page and documents.
# Run by ctest: cmake -DBINARY_DIR=<build> -DPREFIX=<scratch folder> -P CheckInstall.cmake
cmake_minimum_required(VERSION 3.22)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BINARY_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${errors}")
endif()

# The command's folder as this build was configured: bin/, or games/ for the package.
load_cache("${BINARY_DIR}" READ_WITH_PREFIX "" MOX_COMMAND_DIR)
if(NOT MOX_COMMAND_DIR MATCHES "^(bin|games)$")
  message(FATAL_ERROR "MOX_COMMAND_DIR is \"${MOX_COMMAND_DIR}\", neither bin nor games")
endif()
include("${BINARY_DIR}/CPackConfig.cmake")
set(program lib/mox-sprengflur)
set(command "${MOX_COMMAND_DIR}/mox-sprengflur")

set(missing "")
macro(expect path)
  if(NOT EXISTS "${PREFIX}/${path}")
    list(APPEND missing "${path}")
  endif()
endmacro()

include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/TileSets.cmake")
expect(${program}/Mox)
mox_missing_tiles("${PREFIX}/${program}/images" tiles)
list(TRANSFORM tiles PREPEND ${program}/images/)
list(APPEND missing ${tiles})
expect(share/applications/mox-sprengflur.desktop)
expect(share/metainfo/org.example.MoxSprengflur.metainfo.xml)
# The sizes of the freedesktop icon theme that docks and menus ask for (48 is the one every
# application must have), and the scalable icon.
foreach(size 16 24 32 48 64 128 256)
  expect(share/icons/hicolor/${size}x${size}/apps/mox-sprengflur.png)
endforeach()
expect(share/icons/hicolor/scalable/apps/mox-sprengflur.svg)
expect(share/man/man6/mox-sprengflur.6.gz)
expect(share/doc/mox-sprengflur/copyright)
expect(share/doc/mox-sprengflur/changelog.gz)
expect(share/lintian/overrides/mox-sprengflur)
if(missing)
  message(FATAL_ERROR "not installed: ${missing}")
endif()

# Only the program and the tiles of the sets share its folder; the banner is built into the program.
file(GLOB_RECURSE beside RELATIVE "${PREFIX}/${program}" "${PREFIX}/${program}/*")
list(LENGTH beside count)
list(LENGTH MOX_TILE_SETS sets)
math(EXPR wanted "1 + 12 * ${sets}")
if(NOT count EQUAL wanted)
  message(FATAL_ERROR "expected Mox and 12 tiles of each of ${sets} sets in ${program}, found ${count} files: ${beside}")
endif()

# The command is a relative link to the program itself: the game finds its tiles through the
# path of the running executable, which names the link's target, and the prefix may move.
if(NOT IS_SYMLINK "${PREFIX}/${command}")
  message(FATAL_ERROR "${command} is not a symbolic link")
endif()
file(READ_SYMLINK "${PREFIX}/${command}" target)
if(IS_ABSOLUTE "${target}")
  message(FATAL_ERROR "${command} points to the absolute path ${target}")
endif()
file(REAL_PATH "${PREFIX}/${command}" resolved)
file(REAL_PATH "${PREFIX}/${program}/Mox" expected)
if(NOT resolved STREQUAL expected)
  message(FATAL_ERROR "${command} leads to ${resolved}, not to ${expected}")
endif()

# The desktop entry starts the installed command and names the installed icon.
file(STRINGS "${PREFIX}/share/applications/mox-sprengflur.desktop" entry)
foreach(line "Exec=mox-sprengflur" "Icon=mox-sprengflur" "Name=Mox - Sprengflur" "Type=Application"
             "StartupWMClass=mox-sprengflur")
  if(NOT line IN_LIST entry)
    message(FATAL_ERROR "desktop entry lacks \"${line}\"")
  endif()
endforeach()

# The compressed documents are the manual page's source and the configured change log, unchanged;
# the change log's newest entry is this version.
get_filename_component(source "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
foreach(pair "share/man/man6/mox-sprengflur.6.gz=${source}/app/mox-sprengflur.6"
             "share/doc/mox-sprengflur/changelog.gz=${BINARY_DIR}/app/changelog")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 installed)
  list(GET pair 1 original)
  execute_process(COMMAND gzip -dc "${PREFIX}/${installed}"
    OUTPUT_VARIABLE text RESULT_VARIABLE result)
  file(READ "${original}" wanted)
  if(NOT result EQUAL 0 OR NOT text STREQUAL wanted)
    message(FATAL_ERROR "${installed} is not ${original}, compressed")
  endif()
endforeach()
file(STRINGS "${BINARY_DIR}/app/changelog" newest LIMIT_COUNT 1)
string(REPLACE "." "\\." version "${CPACK_PACKAGE_VERSION}")
if(NOT newest MATCHES "^mox-sprengflur \\(${version}\\) ")
  message(FATAL_ERROR "the change log's newest entry \"${newest}\" is not version ${CPACK_PACKAGE_VERSION}")
endif()
# Software centres show the first release of the AppStream file as the version.
file(READ "${PREFIX}/share/metainfo/org.example.MoxSprengflur.metainfo.xml" metainfo)
if(NOT metainfo MATCHES "<releases>[ \n]*<release version=\"${version}\"")
  message(FATAL_ERROR "the AppStream file's first release is not version ${CPACK_PACKAGE_VERSION}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
