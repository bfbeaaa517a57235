# Registers the GoogleTest cases of a widget test program, run headless on Qt's offscreen platform.
# A static Qt (the Windows build) links only its default platform plugin, so the offscreen one is
# linked in explicitly; under wine the offscreen platform finds no Windows fonts of its own and
# is given the host's DejaVu fonts.
function(mox_discover_widget_tests target)
  get_target_property(qt_core_type Qt6::Core TYPE)
  if(qt_core_type STREQUAL "STATIC_LIBRARY")
    qt_import_plugins(${target} INCLUDE Qt6::QOffscreenIntegrationPlugin)
  endif()
  set(environment QT_QPA_PLATFORM=offscreen)
  if(CMAKE_CROSSCOMPILING AND WIN32)
    list(APPEND environment QT_QPA_FONTDIR=Z:/usr/share/fonts/truetype/dejavu)
  endif()
  gtest_discover_tests(${target} PROPERTIES ENVIRONMENT "${environment}" DISCOVERY_TIMEOUT 60)
endfunction()
