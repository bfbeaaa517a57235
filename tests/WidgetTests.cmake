# Registers the GoogleTest cases of a widget test program, run headless on Qt's offscreen platform;
# with SCALES, also once per display scale given (QT_SCALE_FACTOR), named with an "@scale" suffix.
# A static Qt (the Windows build) links only its default platform plugin, so the offscreen one is
# linked in explicitly. Under wine no QT_* variable reaches the program: the test programs ask
# for the offscreen platform themselves when none is named.
function(mox_discover_widget_tests target)
  get_target_property(qt_core_type Qt6::Core TYPE)
  if(qt_core_type STREQUAL "STATIC_LIBRARY")
    qt_import_plugins(${target} INCLUDE Qt6::QOffscreenIntegrationPlugin)
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SCALES")
  gtest_discover_tests(${target} PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen
    DISCOVERY_TIMEOUT 60)
  foreach(scale IN LISTS arg_SCALES)
    gtest_discover_tests(${target} TEST_SUFFIX "@${scale}"
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=${scale}"
      DISCOVERY_TIMEOUT 60)
  endforeach()
endfunction()
