# The Windows game must start from its folder alone: every DLL it imports is one that every
# 64-bit Windows that Qt 6 runs on (10 and later) has; Qt and the C++ runtime are linked in.
# The api-ms-win-* names are API sets that the loader of Windows 8 and later resolves itself.
# Prints the import table.
# cmake -DEXE=Mox.exe -DOBJDUMP=x86_64-w64-mingw32-objdump -P CheckImports.cmake
cmake_minimum_required(VERSION 3.22)
set(system_dlls
  advapi32 authz comdlg32 d3d11 d3d9 dwmapi dxgi gdi32 imm32 kernel32 msvcrt netapi32 ole32
  oleaut32 shcore shell32 shlwapi user32 userenv uxtheme version winmm ws2_32 wtsapi32
  api-ms-win-core-winrt-l1-1-0 api-ms-win-core-winrt-string-l1-1-0 api-ms-win-core-synch-l1-2-0)

execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${EXE} failed")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
if(NOT lines)
  message(FATAL_ERROR "no import table in ${EXE}")
endif()
set(unexpected "")
foreach(line IN LISTS lines)
  string(REPLACE "DLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  message(STATUS "imports ${dll}")
  string(TOLOWER "${dll}" name)
  string(REGEX REPLACE "\\.dll$" "" name "${name}")
  if(NOT name IN_LIST system_dlls)
    list(APPEND unexpected ${dll})
  endif()
endforeach()
if(unexpected)
  message(FATAL_ERROR "${EXE} imports DLLs that are not part of Windows: ${unexpected}")
endif()
