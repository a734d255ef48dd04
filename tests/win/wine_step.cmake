# The steps CTest runs for the Windows-layer tests:
#   cmake -DSTEP=boot -DWINE=... -DWINESERVER=... -P wine_step.cmake   before the tests
#   cmake -DSTEP=run -DWINE=... -DPROGRAM=x.exe -DLOG=x.log -P ...        one test program
#   cmake -DSTEP=stop -DWINESERVER=... -P ...                             after the tests
# WINEPREFIX and the other Wine settings come from the test's environment.
#
# Wine's server and the helper processes it starts (services, the desktop process) outlive the
# program that started them and would hold its output pipes; CTest waits for every holder to
# close them, which added two to fifteen seconds to each test. So nothing Wine starts ever gets
# CTest's pipes: the server and services get /dev/null, a test program a log file that this
# script prints afterwards.
if("$ENV{WINEPREFIX}" STREQUAL "")
  message(FATAL_ERROR "WINEPREFIX is not set")
endif()

function(run_detached)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result INPUT_FILE /dev/null
                  OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
  set(result ${result} PARENT_SCOPE)
endfunction()

if(STEP STREQUAL "boot")
  if("$ENV{DISPLAY}" STREQUAL "")
    message(FATAL_ERROR "The Windows-layer tests open windows and need an X display: "
                        "run them under Xvfb, e.g. xvfb-run -a ctest -L win")
  endif()
  # Whatever an interrupted earlier run left in this prefix goes first.
  run_detached(${WINESERVER} --kill)
  # One server for the whole run; it ends a minute after the last test, or at the stop step.
  run_detached(${WINESERVER} --persistent=60)
  # The first program in a new server boots the prefix (creating it on the first run, several
  # seconds). Running wineboot --init on top would start a second set of services that fight
  # over the RPC service.
  # Without a window manager on the test display, Wine waits two seconds for one at every window
  # that disappears; windows it does not hand to a manager skip that wait.
  run_detached(${WINE} reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /t REG_SZ /d N /f)
  if(NOT result EQUAL 0 OR NOT IS_DIRECTORY "$ENV{WINEPREFIX}/drive_c/windows/system32")
    message(FATAL_ERROR "Wine could not prepare the prefix $ENV{WINEPREFIX} (${result})")
  endif()
elseif(STEP STREQUAL "run")
  if(NOT EXISTS ${PROGRAM})
    message(FATAL_ERROR "${PROGRAM} is not built: build the velmora_win_cross target first")
  endif()
  execute_process(COMMAND ${WINE} ${PROGRAM} RESULT_VARIABLE result TIMEOUT 100
                  INPUT_FILE /dev/null OUTPUT_FILE ${LOG} ERROR_FILE ${LOG})
  file(READ ${LOG} output)
  # Wine's note that only the 64-bit half is installed is noise for 64-bit programs.
  string(REGEX REPLACE "[^\n]*(wine32 is missing|multiarch needs|dpkg --add-arch|apt-get install wine32)[^\n]*\n?" "" output "${output}")
  message(NOTICE "${output}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} failed under Wine: ${result}")
  endif()
elseif(STEP STREQUAL "stop")
  # Ends the prefix's server and whatever a failed test left running in it; nothing else.
  run_detached(${WINESERVER} --kill)
else()
  message(FATAL_ERROR "STEP must be boot, run or stop")
endif()
