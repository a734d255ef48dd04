# cmake -DREADELF=... -DFILE=... -DPATTERN=... -P VelmoraCheckNeeded.cmake
execute_process(COMMAND ${READELF} -d ${FILE} OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*" needed "${dynamic}")
foreach(entry IN LISTS needed)
  if(entry MATCHES "${PATTERN}")
    file(REMOVE ${FILE})
    message(FATAL_ERROR "${FILE} must not depend on it directly: ${entry}")
  endif()
endforeach()
