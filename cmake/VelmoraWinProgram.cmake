# The whole program for Windows, built from this tree with the shared Qt for Windows (mingw-w64)
# as a sub-build of the Linux build, with its installer, for the end-to-end journey under Wine.
# The toolchain is unpacked into the build folder, never into the project.
#   VELMORA_WIN_QT_ARCHIVE   qt6.4.2-mingw64.tar.xz (default: ../shared/win-toolchain/ beside
#                            the project, where the team keeps it)
# Sets VELMORA_WIN_PROGRAM (vel_mora.exe laid out with its DLLs) and VELMORA_WIN_SETUP (the
# installer) in the caller's scope, or leaves them empty with one line saying what is missing.
function(velmora_add_win_program)
  set(VELMORA_WIN_PROGRAM "" PARENT_SCOPE)
  set(VELMORA_WIN_SETUP "" PARENT_SCOPE)
  get_filename_component(root ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/.. ABSOLUTE)
  set(VELMORA_WIN_QT_ARCHIVE "${root}/../shared/win-toolchain/qt6.4.2-mingw64.tar.xz"
      CACHE FILEPATH "Qt for Windows built with mingw-w64 (qt6-mingw64 in a .tar.xz)")
  find_program(VELMORA_MINGW_CXX x86_64-w64-mingw32-g++-posix)
  find_program(VELMORA_MAKENSIS makensis)
  if(NOT EXISTS "${VELMORA_WIN_QT_ARCHIVE}" OR NOT VELMORA_MINGW_CXX OR NOT VELMORA_MAKENSIS)
    message(STATUS "The Windows program and its journey under Wine are skipped: they need Qt for "
                   "Windows (-DVELMORA_WIN_QT_ARCHIVE=<qt6.4.2-mingw64.tar.xz>, from the team's "
                   "shared win-toolchain folder), mingw-w64 and nsis")
    return()
  endif()

  include(ExternalProject)
  set(qt ${CMAKE_BINARY_DIR}/win-qt)
  ExternalProject_Add(velmora_win_qt
    URL ${VELMORA_WIN_QT_ARCHIVE}
    SOURCE_DIR ${qt}
    DOWNLOAD_EXTRACT_TIMESTAMP TRUE
    CONFIGURE_COMMAND ""
    BUILD_COMMAND ""
    INSTALL_COMMAND "")

  # The host's Qt gives moc, rcc and uic of the same version.
  get_filename_component(host_cmake_dir ${Qt6_DIR} DIRECTORY)
  set(dir ${CMAKE_BINARY_DIR}/win-program)
  set(program ${dir}/host/vel_mora.exe)
  set(setup ${dir}/Velmora-Setup-${PROJECT_VERSION}.exe)
  ExternalProject_Add(velmora_win_program
    SOURCE_DIR ${root}
    BINARY_DIR ${dir}
    DEPENDS velmora_win_qt
    CMAKE_GENERATOR Ninja
    CMAKE_ARGS
      -DCMAKE_BUILD_TYPE=Release
      # The journey points it at the simulator.
      -DVELMORA_DEVELOPMENT=ON
      -DCMAKE_TOOLCHAIN_FILE=${qt}/lib/cmake/Qt6/qt.toolchain.cmake
      -DQT_CHAINLOAD_TOOLCHAIN_FILE=${root}/cmake/mingw-w64-toolchain.cmake
      -DQT_HOST_PATH=${QT6_INSTALL_PREFIX}
      -DQT_HOST_PATH_CMAKE_DIR=${host_cmake_dir}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --parallel 2 --target vel_mora
                  velmora_installer
    BUILD_ALWAYS TRUE
    BUILD_BYPRODUCTS ${program} ${setup}
    INSTALL_COMMAND ""
    USES_TERMINAL_CONFIGURE TRUE
    USES_TERMINAL_BUILD TRUE)
  set(VELMORA_WIN_PROGRAM ${program} PARENT_SCOPE)
  set(VELMORA_WIN_SETUP ${setup} PARENT_SCOPE)
endfunction()
