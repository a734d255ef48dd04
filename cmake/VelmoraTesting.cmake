# One QTest executable per test file, registered with CTest under the folder's label.
function(velmora_add_qtest name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  velmora_warnings(${name})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT ${ARG_TIMEOUT}
                                          ENVIRONMENT "${ARG_ENV}")
  # Per label, so a build can ask for exactly the executables of some labels (the sanitizer run).
  set_property(GLOBAL APPEND PROPERTY VELMORA_TESTS_${ARG_LABEL} ${name})
endfunction()
