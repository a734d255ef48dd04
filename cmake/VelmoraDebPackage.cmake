# The Linux installation and its Debian package (cpack -G DEB, or ./dev package): the program, our
# libraries, the browser module and the tray icon in a private folder, lib/velmora, where each
# finds the others through RUNPATH $ORIGIN; bin/velmora a relative link to the program; the menu
# entry, icons and AppStream data under share/ named by the application id.

set(velmora_private_dir lib/velmora)
set(velmora_libraries velmora_platform velmora_core velmora_ui)
if(VELMORA_WEB_MODULE)
  list(APPEND velmora_libraries velmora_web)
endif()
set(velmora_linux_data ${PROJECT_SOURCE_DIR}/host/linux)

# Each object's own RUNPATH: a library's dependencies are looked up through the library's entry,
# not the program's.
set_target_properties(vel_mora ${velmora_libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS vel_mora RUNTIME DESTINATION ${velmora_private_dir})
install(TARGETS ${velmora_libraries} LIBRARY DESTINATION ${velmora_private_dir}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${PROJECT_SOURCE_DIR}/assets/desktop/tray.ico
        DESTINATION ${velmora_private_dir}/assets/desktop)
install(CODE "
  set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  file(MAKE_DIRECTORY \"\${bin}\")
  file(CREATE_LINK ../${velmora_private_dir}/vel_mora \"\${bin}/velmora\" SYMBOLIC)
")

install(FILES ${velmora_linux_data}/${VELMORA_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${velmora_linux_data}/${VELMORA_APP_ID}.metainfo.xml DESTINATION share/metainfo)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${velmora_linux_data}/icons/${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME ${VELMORA_APP_ID}.png)
endforeach()

# The documents Debian asks of every package, and the manual page of the command, compressed as
# Debian wants them.
set(velmora_compressed)
foreach(document changelog velmora.1)
  set(copy ${CMAKE_CURRENT_BINARY_DIR}/linux/${document})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${velmora_linux_data}/${document} ${copy}
    COMMAND gzip -9nf ${copy}
    DEPENDS ${velmora_linux_data}/${document}
    VERBATIM)
  list(APPEND velmora_compressed ${copy}.gz)
endforeach()
add_custom_target(velmora_documents ALL DEPENDS ${velmora_compressed})
install(FILES ${velmora_linux_data}/copyright ${CMAKE_CURRENT_BINARY_DIR}/linux/changelog.gz
        DESTINATION share/doc/velmora)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/linux/velmora.1.gz DESTINATION share/man/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR Velmora)
set(CPACK_PACKAGE_CONTACT "Velmora <desktop@velmora.ro>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client of the youth club's learning platform")
# Debian shows the description as it is written: lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "Children, parents and club staff sign in, see their dashboard and open the
platform's pages already signed in. While a child is signed in, Velmora stays
beside the clock and rings when the team calls them into the Arena.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://platforma.velmora.ro/)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# What the binaries link, from dpkg-shlibdeps; our own libraries are found in the build.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/platform ${CMAKE_BINARY_DIR}/app
                                                ${CMAKE_BINARY_DIR}/host)
# What is loaded rather than linked: the colour emoji face (the UI and icon faces travel inside
# libvelmora_ui; the browser engine's helper process comes with its library's own dependency).
# The keyring keeps the session; the English speech model serves dictation.
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-noto-color-emoji)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring, pocketsphinx-en-us")
include(CPack)

# What the package holds, to build it alone (./dev package).
add_custom_target(velmora_package_contents DEPENDS vel_mora ${velmora_libraries} velmora_documents)
