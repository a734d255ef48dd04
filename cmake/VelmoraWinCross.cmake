# The Windows layer (platform/win, host/win and tests/win) is plain Win32 C++. On Windows it builds
# with the rest; on Linux a sub-build cross-compiles it with mingw-w64 and CTest runs its tests
# under Wine, so the Win32 code is compiled and exercised on every run, not only on Windows.
include(${CMAKE_CURRENT_LIST_DIR}/VelmoraWarnings.cmake)

# Flags every target of the Windows layer shares.
function(velmora_win_defaults target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_compile_definitions(${target} PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                                              _WIN32_WINNT=0x0A00 WINVER=0x0A00)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /WX /utf-8 /permissive-)
  else()
    velmora_warnings(${target})
  endif()
endfunction()

# A Windows program of the layer: wide entry points, and with mingw-w64 a static executable that
# runs under Wine without any DLL next to it.
function(velmora_win_program target)
  velmora_win_defaults(${target})
  if(MINGW)
    # UNICODE is defined for every target already; -municode only picks the wide startup code.
    target_link_options(${target} PRIVATE -municode -static)
  endif()
endfunction()

# Sets up the cross sub-build and registers its tests (label "win") in this build's CTest.
#   TESTS          test programs, each registered as a test of the same name
#   HELPERS        further programs the tests start
#   WINDOW_TESTS   tests that open the main window or claim the single-instance mutex; they share
#                  one window station, so they never run at the same time
#   INSTALLER_TEST the installer's test, run against host/win/installer.nsi built with makensis
#                  around the instance probe; skipped with a line when makensis is missing
function(velmora_add_win_cross)
  cmake_parse_arguments(ARG "" "INSTALLER_TEST" "TESTS;HELPERS;WINDOW_TESTS" ${ARGN})

  find_program(VELMORA_MINGW_CXX x86_64-w64-mingw32-g++-posix)
  find_program(VELMORA_MINGW_WINDRES x86_64-w64-mingw32-windres)
  find_program(VELMORA_WINE wine)
  find_program(VELMORA_WINESERVER wineserver)
  set(missing "")
  foreach(tool VELMORA_MINGW_CXX VELMORA_MINGW_WINDRES VELMORA_WINE VELMORA_WINESERVER)
    if(NOT ${tool})
      list(APPEND missing ${tool})
    endif()
  endforeach()
  if(missing)
    message(WARNING "Windows layer: not built and not tested, because the mingw-w64 compiler "
                    "(x86_64-w64-mingw32-g++-posix, windres) or Wine (wine, wineserver) "
                    "was not found (${missing}). Install them with: apt-get install "
                    "g++-mingw-w64-x86-64-posix wine")
    return()
  endif()

  get_filename_component(root ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/.. ABSOLUTE)

  # The Qt side of the Windows branch cannot be built here; its adapters are compiled for Windows
  # against this build's Qt headers instead.
  get_property(adapters GLOBAL PROPERTY VELMORA_WINDOWS_ADAPTERS)
  set(qt_includes "")
  foreach(library Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Multimedia QCoro6::Core)
    list(APPEND qt_includes "$<TARGET_PROPERTY:${library},INTERFACE_INCLUDE_DIRECTORIES>")
  endforeach()
  add_test(NAME win_qt_adapters
           COMMAND ${CMAKE_COMMAND} -DCXX=${VELMORA_MINGW_CXX} "-DSOURCES=${adapters}"
                   "-DINCLUDES=${qt_includes}" -DROOT=${root}
                   -DGENERATED=${CMAKE_BINARY_DIR}/generated
                   -P ${root}/cmake/check_windows_sources.cmake)
  set_tests_properties(win_qt_adapters PROPERTIES LABELS win TIMEOUT 300)

  include(ExternalProject)
  set(cross_dir ${CMAKE_BINARY_DIR}/win-layer)
  set(programs "")
  foreach(program IN LISTS ARG_TESTS ARG_HELPERS ARG_INSTALLER_TEST)
    list(APPEND programs ${cross_dir}/bin/${program}.exe)
  endforeach()
  # The project's own top level, configured for Windows: its Windows branch runs here as it does
  # on Windows, up to where Qt for Windows would be needed.
  ExternalProject_Add(velmora_win_cross
    SOURCE_DIR ${root}
    BINARY_DIR ${cross_dir}
    CMAKE_GENERATOR Ninja
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${root}/cmake/mingw-w64-toolchain.cmake
      -DVELMORA_WINDOWS_LAYER_ONLY=ON
      -DCMAKE_RUNTIME_OUTPUT_DIRECTORY=${cross_dir}/bin
      # Every source includes windows.h: one compile per target saves a third of the time.
      -DCMAKE_UNITY_BUILD=ON
    # The machines have two cores; the sub-build takes no more than the outer build would.
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --parallel 2
    # Let the sub-build's own Ninja decide what changed.
    BUILD_ALWAYS TRUE
    BUILD_BYPRODUCTS ${programs}
    INSTALL_COMMAND ""
    USES_TERMINAL_CONFIGURE TRUE
    USES_TERMINAL_BUILD TRUE)

  # One prefix for the whole run, booted once: a first boot takes seconds and tests that raced
  # on it would each pay it (and fight over it).
  set(prefix ${CMAKE_BINARY_DIR}/wine-prefix)
  set(environment
    WINEPREFIX=${prefix}
    WINEDEBUG=-all
    # No menu entries in the real home folder, no offers to download Mono or Gecko.
    "WINEDLLOVERRIDES=winemenubuilder.exe,mscoree,mshtml=d")
  set(step ${root}/tests/win/wine_step.cmake)
  set(wine_tools -DWINE=${VELMORA_WINE} -DWINESERVER=${VELMORA_WINESERVER})
  add_test(NAME win_prefix_boot COMMAND ${CMAKE_COMMAND} -DSTEP=boot ${wine_tools} -P ${step})
  add_test(NAME win_prefix_stop COMMAND ${CMAKE_COMMAND} -DSTEP=stop ${wine_tools} -P ${step})
  set_tests_properties(win_prefix_boot PROPERTIES FIXTURES_SETUP velmora_wine TIMEOUT 300)
  set_tests_properties(win_prefix_stop PROPERTIES FIXTURES_CLEANUP velmora_wine TIMEOUT 60)
  set_tests_properties(win_prefix_boot win_prefix_stop PROPERTIES LABELS win
                       ENVIRONMENT "${environment}")

  foreach(test IN LISTS ARG_TESTS)
    add_test(NAME ${test}
             COMMAND ${CMAKE_COMMAND} -DSTEP=run ${wine_tools} -DPROGRAM=${cross_dir}/bin/${test}.exe
                     -DLOG=${cross_dir}/${test}.log -P ${step})
    set_tests_properties(${test} PROPERTIES LABELS win TIMEOUT 120 FIXTURES_REQUIRED velmora_wine
                                            ENVIRONMENT "${environment}")
  endforeach()
  if(ARG_WINDOW_TESTS)
    set_tests_properties(${ARG_WINDOW_TESTS} PROPERTIES RESOURCE_LOCK velmora_main_window)
  endif()

  if(NOT ARG_INSTALLER_TEST)
    return()
  endif()
  find_program(VELMORA_MAKENSIS makensis)
  if(NOT VELMORA_MAKENSIS)
    message(WARNING "Windows installer: not built and not tested, because makensis was not "
                    "found. Install it with: apt-get install nsis")
    return()
  endif()
  set(installer_dir ${CMAKE_BINARY_DIR}/installer-test)
  set(installer ${installer_dir}/Velmora-Setup-test.exe)
  add_custom_command(
    OUTPUT ${installer}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${installer_dir}/payload
    COMMAND ${CMAKE_COMMAND} -E copy ${cross_dir}/bin/velmora_instance_probe.exe
            ${installer_dir}/payload/vel_mora.exe
    COMMAND ${VELMORA_MAKENSIS} -V2 -WX -DVERSION=${PROJECT_VERSION}
            -DVERSION4=${PROJECT_VERSION}.${VELMORA_BUILD_NUMBER} -DPAYLOAD=${installer_dir}/payload
            -DICON=${root}/host/win/vel_mora.ico -DOUTFILE=${installer} ${root}/host/win/installer.nsi
    DEPENDS velmora_win_cross ${cross_dir}/bin/velmora_instance_probe.exe
            ${root}/host/win/installer.nsi
    VERBATIM)
  add_custom_target(velmora_installer_test ALL DEPENDS ${installer})
  # Wine sees the whole Linux file system as drive Z:.
  string(REPLACE "/" "\\" installer_windows "Z:${installer}")
  string(REPLACE "/" "\\" report_windows "Z:${installer_dir}/probe-report.txt")
  set(test ${ARG_INSTALLER_TEST})
  add_test(NAME ${test}
           COMMAND ${CMAKE_COMMAND} -DSTEP=run ${wine_tools} -DPROGRAM=${cross_dir}/bin/${test}.exe
                   -DLOG=${cross_dir}/${test}.log -P ${step})
  set_tests_properties(${test} PROPERTIES LABELS win TIMEOUT 150 FIXTURES_REQUIRED velmora_wine
                       RESOURCE_LOCK "velmora_main_window;velmora_run_key"
                       ENVIRONMENT "${environment};VELMORA_TEST_INSTALLER=${installer_windows};VELMORA_PROBE_REPORT=${report_windows}")
endfunction()

# Lays out beside a program built with mingw-w64 what an installation puts there, so the build
# folder runs as it is: our DLLs and Qt's, the plugins it loads by folder, and mingw's runtime.
# The same files are installed with it.
function(velmora_win_lay_out_runtime target)
  set(plugins
      platforms Qt6::QWindowsIntegrationPlugin
      styles Qt6::QWindowsVistaStylePlugin
      imageformats Qt6::QICOPlugin
      imageformats Qt6::QJpegPlugin
      imageformats Qt6::QGifPlugin
      tls Qt6::QSchannelBackendPlugin
      tls Qt6::QTlsBackendCertOnlyPlugin)
  set(commands "")
  while(plugins)
    list(POP_FRONT plugins folder plugin)
    if(NOT TARGET ${plugin})
      continue()
    endif()
    list(APPEND commands
         COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:${target}>/${folder}
         COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${plugin}>
                 $<TARGET_FILE_DIR:${target}>/${folder})
    install(FILES $<TARGET_FILE:${plugin}> DESTINATION ${folder})
  endwhile()

  set(runtime "")
  foreach(library libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${library}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
      message(FATAL_ERROR "mingw-w64's ${library} was not found beside ${CMAKE_CXX_COMPILER}")
    endif()
    get_filename_component(path ${path} REALPATH)
    list(APPEND runtime ${path})
  endforeach()

  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${runtime} $<TARGET_RUNTIME_DLLS:${target}>
            $<TARGET_FILE_DIR:${target}>
    ${commands}
    COMMAND_EXPAND_LISTS VERBATIM)
  install(FILES ${runtime} $<TARGET_RUNTIME_DLLS:${target}> DESTINATION .)
endfunction()
