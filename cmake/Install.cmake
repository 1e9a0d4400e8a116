# Installing like a Debian program: `cmake --install` puts the programs, the
# manual pages (every docs/man/*.1, compressed) and a desktop entry that
# starts the window under the prefix; `cpack -G DEB` makes a package of the
# same files with its library dependencies found by dpkg-shlibdeps.
include(GNUInstallDirs)

install(TARGETS quavel quavel-pic RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

find_program(GZIP_PROGRAM gzip REQUIRED)
file(GLOB quavel_man_pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/*.1)
set(quavel_man_gz)
foreach(page IN LISTS quavel_man_pages)
  get_filename_component(name ${page} NAME)
  set(gz ${CMAKE_BINARY_DIR}/man/${name}.gz)
  add_custom_command(OUTPUT ${gz}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                     COMMAND ${GZIP_PROGRAM} -9nc ${page} > ${gz}
                     DEPENDS ${page} VERBATIM)
  list(APPEND quavel_man_gz ${gz})
endforeach()
add_custom_target(quavel_man_pages ALL DEPENDS ${quavel_man_gz})
install(FILES ${quavel_man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/docs/quavel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

set(CPACK_PACKAGE_NAME quavel)
set(CPACK_PACKAGE_VENDOR "QUAVEL")
set(CPACK_PACKAGE_CONTACT "QUAVEL developers <quavel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "receive and send 480-line fax and SSTV pictures through the sound card")
set(CPACK_PACKAGE_DESCRIPTION
    "A full-screen, keyboard-driven program for amateur-radio picture work: it receives and sends\n480-line fax and slow-scan television pictures through the sound card or an interface on\nthe parallel port, stores, labels and prints them. quavel-pic converts its pictures to\nand from PNG.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded when a window, the sound card or a rig is first used, so not among the libraries the programs link.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0, libhamlib4")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libhamlib-utils, pulseaudio-utils")
include(CPack)
