# Installation (make install, make uninstall) and the Debian package (make
# deb): the door, its manual page and its documentation.
include(GNUInstallDirs)
# make install and make deb build the door and the manual page themselves;
# installing needs no test binaries built.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

# The manual page and the Debian changelog go in compressed, as Debian
# policy asks, where gzip is found; -n keeps name and time stamp out, so the
# package builds the same bytes every time. The target skorpad_docs makes
# both.
find_program(SKORPAD_GZIP gzip)
add_custom_target(skorpad_docs ALL)
# Sets <result> to the file to install for <source>: build/<name>.gz, or the
# source itself without gzip.
function(skorpad_compressed result source name)
  if(NOT SKORPAD_GZIP)
    set(${result} ${source} PARENT_SCOPE)
    return()
  endif()
  set(out ${CMAKE_BINARY_DIR}/compressed/${name}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/compressed
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${CMAKE_BINARY_DIR}/compressed/${name}
    COMMAND ${SKORPAD_GZIP} -9 -n -f ${CMAKE_BINARY_DIR}/compressed/${name}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  add_custom_target(skorpad_compress_${name} DEPENDS ${out})
  add_dependencies(skorpad_docs skorpad_compress_${name})
  set(${result} ${out} PARENT_SCOPE)
endfunction()
set(SKORPAD_MAN_SOURCE ${CMAKE_SOURCE_DIR}/man/skorpad.1)
skorpad_compressed(SKORPAD_MAN_PAGE ${SKORPAD_MAN_SOURCE} skorpad.1)
skorpad_compressed(SKORPAD_DEBIAN_CHANGELOG ${CMAKE_SOURCE_DIR}/packaging/changelog changelog)

# The door without the compiler's .comment section (lintian's
# binary-has-unneeded-section); the package strips its symbols as well.
if(CMAKE_OBJCOPY)
  add_custom_command(TARGET skorpad POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment $<TARGET_FILE:skorpad>
    VERBATIM)
endif()

# make install and the package lay out the same files: the door, its manual
# page, the documentation with the copyright file (Debian's machine-readable
# form of LICENSE) and the Debian changelog, the examples, and the
# tmpfiles.d entry of the doors' run directory (lib/tmpfiles.d below the
# prefix, which systemd-tmpfiles reads for /usr and /usr/local alike).
install(TARGETS skorpad RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${SKORPAD_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/CHANGELOG.md
  ${CMAKE_SOURCE_DIR}/packaging/copyright ${SKORPAD_DEBIAN_CHANGELOG}
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# examples/kit, the door kit's example, goes with the kit (door_kit.cmake).
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples DESTINATION ${CMAKE_INSTALL_DOCDIR} PATTERN kit EXCLUDE)
install(FILES ${SKORPAD_DEBIAN_CHANGELOG} DESTINATION ${SKORPAD_KIT_DOCDIR} COMPONENT kit_dev)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/skorpad.tmpfiles DESTINATION lib/tmpfiles.d RENAME skorpad.conf)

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

# make deb: skorpad_<version>_<arch>.deb in the build folder, and the door
# kit's skorpad-door-kit-dev_<version>_<arch>.deb (door_kit.cmake). The
# dependencies are derived from the binary's shared libraries by
# dpkg-shlibdeps (dpkg-dev).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME skorpad)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "skorpad developers")
set(CPACK_PACKAGE_CONTACT "skorpad dev <maintainers@users.noreply.c-seed-c17fa4da.example>")
# Each package's description has its summary as its first line.
set(CPACK_DEBIAN_DOOR_DESCRIPTION "Zandrell Stakka Editor, a BBS door for the STAKKA.DAT high-score file
A sysop's full-screen editor for STAKKA.DAT, the high-score file of the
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
# The group and the run directory come with the package and go with its
# purge; maintainer scripts and md5sums with the modes dpkg expects.
set(CPACK_DEBIAN_DOOR_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/postinst ${CMAKE_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/package_only.cmake)
include(CPack)
