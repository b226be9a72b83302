# The door kit's installation beside the door (make install) and its own
# package, skorpad-door-kit-dev (make deb): libskorpad-door-kit.a, the
# headers of include/skorpad, the pkg-config file skorpad-door-kit.pc, the
# CMake package SkorpadDoorKit (target skorpad::door_kit), the guide and the
# example door. Every install rule of the door itself is of the component
# "door".
include(CMakePackageConfigHelpers)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME door)
set(SKORPAD_KIT_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/skorpad-door-kit-dev)
# The library, the pkg-config file and the CMake package go where the
# platform's multiarch tools look for this architecture's (lib/x86_64-linux-gnu
# on Debian), under any prefix.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(SKORPAD_KIT_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE})
else()
  set(SKORPAD_KIT_LIBDIR ${CMAKE_INSTALL_LIBDIR})
endif()
set(SKORPAD_KIT_CMAKEDIR ${SKORPAD_KIT_LIBDIR}/cmake/SkorpadDoorKit)

install(TARGETS skorpad_door_kit EXPORT SkorpadDoorKitTargets
  ARCHIVE DESTINATION ${SKORPAD_KIT_LIBDIR} COMPONENT kit_dev)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/skorpad DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT kit_dev)
install(EXPORT SkorpadDoorKitTargets NAMESPACE skorpad:: DESTINATION ${SKORPAD_KIT_CMAKEDIR} COMPONENT kit_dev)
configure_file(${CMAKE_CURRENT_LIST_DIR}/door_kit/SkorpadDoorKitConfig.cmake.in
  ${CMAKE_BINARY_DIR}/door_kit/SkorpadDoorKitConfig.cmake @ONLY)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/door_kit/SkorpadDoorKitConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/door_kit/SkorpadDoorKitConfig.cmake
  ${CMAKE_BINARY_DIR}/door_kit/SkorpadDoorKitConfigVersion.cmake
  DESTINATION ${SKORPAD_KIT_CMAKEDIR} COMPONENT kit_dev)
# The pkg-config file names the prefix it is installed under, which is known
# only then: make install's PREFIX, or /usr in the package.
set(SKORPAD_KIT_PC ${CMAKE_BINARY_DIR}/door_kit/skorpad-door-kit.pc)
install(CODE "
  set(PROJECT_VERSION ${PROJECT_VERSION})
  set(SKORPAD_KIT_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
  set(SKORPAD_KIT_LIBDIR ${SKORPAD_KIT_LIBDIR})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/door_kit/skorpad-door-kit.pc.in ${SKORPAD_KIT_PC} @ONLY)
" COMPONENT kit_dev)
install(FILES ${SKORPAD_KIT_PC} DESTINATION ${SKORPAD_KIT_LIBDIR}/pkgconfig COMPONENT kit_dev)
# The guide and the example door, with the copyright file and the Debian
# changelog that every package's documentation holds.
install(FILES ${CMAKE_SOURCE_DIR}/docs/door-kit.md ${CMAKE_SOURCE_DIR}/packaging/copyright
  DESTINATION ${SKORPAD_KIT_DOCDIR} COMPONENT kit_dev)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/kit/ DESTINATION ${SKORPAD_KIT_DOCDIR}/example COMPONENT kit_dev)

# make deb: one package per component, the door's as "skorpad".
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL door kit_dev)
set(CPACK_DEBIAN_DOOR_PACKAGE_NAME skorpad)
set(CPACK_DEBIAN_KIT_DEV_PACKAGE_NAME skorpad-door-kit-dev)
set(CPACK_DEBIAN_KIT_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_KIT_DEV_PACKAGE_DEPENDS "libncurses-dev, pkgconf | pkg-config")
set(CPACK_DEBIAN_KIT_DEV_PACKAGE_SHLIBDEPS OFF)
# skorpad --watch is the console of every door built on the kit.
set(CPACK_DEBIAN_KIT_DEV_PACKAGE_SUGGESTS skorpad)
set(CPACK_DEBIAN_KIT_DEV_DESCRIPTION "skorpad door kit, a library for writing BBS doors on Linux
The door kit that the skorpad door is built on, as a static library with
its headers, a pkg-config file (skorpad-door-kit) and a CMake package
(SkorpadDoorKit): the four drop-file formats, serial, socket, telnet and
stdio lines, UTF-8 callers, pipe colour codes, a line editor and a yes/no
selector, the sysop's status bar, Alt keys and chat, time limits, a door
log and a console socket that skorpad --watch shows. With a guide and an
example door.")
