# Run by CPack once it has installed the project into its staging folder:
# the files only the package has (lintian's overrides).
# (The door's package is the component "door".)
set(stage ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/door${CPACK_PACKAGING_INSTALL_PREFIX})
file(MAKE_DIRECTORY ${stage}/share/lintian/overrides)
file(COPY_FILE ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides ${stage}/share/lintian/overrides/skorpad)
