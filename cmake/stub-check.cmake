# Checks of the built stub and uninstaller, run as
# `cmake -DCHECK=... -DEXE=... -P stub-check.cmake`.
#   CHECK=imports  fails when the program imports a DLL that is no KnownDLL
#                  (needs OBJDUMP)
#   CHECK=size     fails when the program is larger than BUDGET bytes
#   CHECK=report   prints the size against BUDGET; with UNINSTALLER and
#                  UNINSTALLER_BUDGET, the uninstaller's size as well
cmake_policy(VERSION 3.24)

if(NOT EXISTS "${EXE}")
  message(FATAL_ERROR "${EXE} does not exist")
endif()

if(CHECK STREQUAL "imports")
  # KnownDLLs on every Windows NT from 2000 to 11: the loader takes them from
  # the system folder whatever lies beside the program, and what they import
  # is known to it as well. Any other DLL named in the import table is looked
  # for beside the setup first (in the downloads folder, say), and a planted
  # copy runs its code before the stub's first line: the stub loads those at
  # run time by their full path (version, uxtheme, RichEdit, ...) or, for
  # comctl32, by name where the manifest's binding to version 6 applies.
  set(system_dlls
    kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll comdlg32.dll)
  execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${EXE} failed")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${dump}")
  set(bad "")
  foreach(line ${lines})
    string(REGEX REPLACE "DLL Name: " "" dll "${line}")
    string(STRIP "${dll}" dll)
    string(TOLOWER "${dll}" lower)
    message(STATUS "imports ${dll}")
    if(NOT lower IN_LIST system_dlls)
      list(APPEND bad ${dll})
    endif()
  endforeach()
  if(NOT lines)
    message(FATAL_ERROR "no import table found in ${EXE}")
  endif()
  if(bad)
    message(FATAL_ERROR "${EXE} imports DLLs that are no KnownDLLs: ${bad}")
  endif()
elseif(CHECK STREQUAL "size" OR CHECK STREQUAL "report")
  file(SIZE ${EXE} size)
  if(CHECK STREQUAL "report")
    math(EXPR left "${BUDGET} - ${size}")
    message("setup-stub.exe: ${size} bytes (budget ${BUDGET}, ${left} left)")
    if(UNINSTALLER AND EXISTS "${UNINSTALLER}")
      file(SIZE ${UNINSTALLER} size)
      math(EXPR left "${UNINSTALLER_BUDGET} - ${size}")
      message("uninst.exe: ${size} bytes (budget ${UNINSTALLER_BUDGET}, ${left} left)")
    endif()
  elseif(size GREATER BUDGET)
    math(EXPR over "${size} - ${BUDGET}")
    message(FATAL_ERROR "${EXE} is ${size} bytes, ${over} over its budget of ${BUDGET}")
  else()
    math(EXPR left "${BUDGET} - ${size}")
    message(STATUS "${EXE} is ${size} bytes, ${left} left of ${BUDGET}")
  endif()
else()
  message(FATAL_ERROR "unknown CHECK '${CHECK}'")
endif()
