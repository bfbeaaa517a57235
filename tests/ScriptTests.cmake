# The tests that a bash script of the calling folder runs, one call each.
#
#   mox_script_test(<name> <script> [TIMEOUT <seconds>] [RUN_SERIAL]
#                   [ENVIRONMENT <var=value>...] [ARGS <argument>...])
#
# The script exits 77 when the machine lacks what it needs (a tool, a display server, the
# portable folder): ctest shows the test as skipped, not passed. TIMEOUT is 180 seconds unless
# given. MOX_SAVE_LAYOUT in its environment names the layout of the game files as bash reads it,
# written first by the test support.save_layout (tests/support), for e2e_lib.sh.
# MOX_SCRIPT_ENVIRONMENT, where the calling folder sets it, is added to every test's environment.
# MOX_E2E_SANITIZED=1 tells a script that the game was built with AddressSanitizer, which needs
# more memory and time and reports leaks at the game's end.
set(MOX_SAVE_LAYOUT ${CMAKE_BINARY_DIR}/tests/save_layout.sh)
function(mox_script_test name script)
  cmake_parse_arguments(PARSE_ARGV 2 arg "RUN_SERIAL" "TIMEOUT" "ENVIRONMENT;ARGS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "mox_script_test(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 180)
  endif()
  add_test(NAME ${name} COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/${script} ${arg_ARGS})
  set(environment MOX_SAVE_LAYOUT=${MOX_SAVE_LAYOUT} ${MOX_SCRIPT_ENVIRONMENT} ${arg_ENVIRONMENT})
  if(CMAKE_CXX_FLAGS MATCHES "sanitize=address")
    list(APPEND environment MOX_E2E_SANITIZED=1)
  endif()
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT ${arg_TIMEOUT}
    FIXTURES_REQUIRED save_layout ENVIRONMENT "${environment}")
  if(arg_RUN_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

# The game under wine: a script of the calling folder, 300 seconds, one such test at a time.
#
#   mox_wine_test(<name> <script> [ARGS <argument>...])
function(mox_wine_test name script)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "ARGS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "mox_wine_test(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  mox_script_test(${name} ${script} TIMEOUT 300 RUN_SERIAL ARGS ${arg_ARGS})
endfunction()
