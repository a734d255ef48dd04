# Compiles each Windows-only Qt adapter with mingw-w64, syntax only, against the Qt headers of
# this build (Qt's interface is the same on every OS). Stands in for a Windows build of those files
# on a machine without Qt for Windows.
#   cmake -DCXX=... -DSOURCES=a;b -DINCLUDES=x;y -P check_windows_sources.cmake
set(flags -std=c++20 -fsyntax-only -Wall -Wextra -Werror -Wno-attributes
          -DUNICODE -D_UNICODE -DNOMINMAX -DWIN32_LEAN_AND_MEAN -D_WIN32_WINNT=0x0A00)
set(include_flags "")
foreach(dir IN LISTS INCLUDES)
  # The host's own C library headers must not shadow mingw-w64's.
  if(dir MATCHES "^/usr/include/?$" OR dir MATCHES "^/usr/include/x86_64-linux-gnu/?$")
    continue()
  endif()
  list(APPEND include_flags -isystem ${dir})
endforeach()
set(failed 0)
foreach(source IN LISTS SOURCES)
  if(NOT EXISTS ${source})
    message(SEND_ERROR "missing: ${source}")
    set(failed 1)
    continue()
  endif()
  execute_process(COMMAND ${CXX} ${flags} -I${ROOT} -I${GENERATED} ${include_flags} ${source}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(result EQUAL 0)
    message(STATUS "ok: ${source}")
  else()
    message(SEND_ERROR "does not compile for Windows: ${source}\n${output}")
    set(failed 1)
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "Windows adapters: see above")
endif()
