# Installation (make install, make uninstall) and the Debian package (make
# deb): the door, its manual page and its documentation.
include(GNUInstallDirs)
# make install and make deb build the door and the manual page themselves;
# installing needs no test binaries built.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

# The manual page goes in compressed, as Debian policy asks, where gzip is
# found; -n keeps name and time stamp out, so the package builds the same
# bytes every time.
set(SKORPAD_MAN_SOURCE ${CMAKE_SOURCE_DIR}/man/skorpad.1)
find_program(SKORPAD_GZIP gzip)
if(SKORPAD_GZIP)
  set(SKORPAD_MAN_PAGE ${CMAKE_BINARY_DIR}/man/skorpad.1.gz)
  add_custom_command(OUTPUT ${SKORPAD_MAN_PAGE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E copy ${SKORPAD_MAN_SOURCE} ${CMAKE_BINARY_DIR}/man/skorpad.1
    COMMAND ${SKORPAD_GZIP} -9 -n -f ${CMAKE_BINARY_DIR}/man/skorpad.1
    DEPENDS ${SKORPAD_MAN_SOURCE}
    COMMENT "Compressing the manual page"
    VERBATIM)
  add_custom_target(skorpad_man ALL DEPENDS ${SKORPAD_MAN_PAGE})
else()
  set(SKORPAD_MAN_PAGE ${SKORPAD_MAN_SOURCE})
  add_custom_target(skorpad_man)
endif()

install(TARGETS skorpad RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${SKORPAD_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The manual page formats without a single warning (groff-base is a test
# package, see tools/deps.sh).
if(TARGET unit_tests)
  find_program(SKORPAD_GROFF groff)
  if(NOT SKORPAD_GROFF AND SKORPAD_TESTS STREQUAL "ON")
    message(FATAL_ERROR "The manual page's test needs groff: apt-get install groff-base")
  endif()
  if(SKORPAD_GROFF)
    add_test(NAME man_page
      COMMAND sh -c "out=$(\"$0\" -ww -man -z \"$1\" 2>&1); status=$?; printf '%s' \"$out\"; [ $status -eq 0 ] && [ -z \"$out\" ]"
        ${SKORPAD_GROFF} ${SKORPAD_MAN_SOURCE})
    set_tests_properties(man_page PROPERTIES LABELS unit)
  endif()
endif()

# make deb: skorpad_<version>_<arch>.deb in the build folder. The
# dependencies are derived from the binary's shared libraries by
# dpkg-shlibdeps (dpkg-dev).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME skorpad)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "skorpad developers")
set(CPACK_PACKAGE_CONTACT "skorpad dev <maintainers@users.noreply.c-seed-c17fa4da.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Zandrell Stakka Editor, a BBS door for the STAKKA.DAT high-score file")
set(CPACK_PACKAGE_DESCRIPTION "A sysop's full-screen editor for STAKKA.DAT, the high-score file of the
Zandrell BBS block-stacking game, run as a BBS door. It reads the drop file
the BBS leaves (ZELTA<node>.SYS, DORINFO<node>.DEF, DOOR.SYS, DOOR32.SYS),
talks to the caller over a serial line, a telnet or raw socket, or standard
input and output, mirrors every screen on the sysop's local console and
enforces the caller's time limit.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
