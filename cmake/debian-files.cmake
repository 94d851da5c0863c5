# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) on the installed tree before it is
# packed. For the .deb it makes the tree what Debian's policy asks for:
# the licence as the machine-readable copyright file (which replaces
# LICENSE: Debian wants one licence file per package); the changelog, as
# changelog.gz since a version without a Debian revision makes a native
# package; the changelog and the manual pages gzipped with no name or time
# inside (gzip -9n), so that the same build packs the same bytes; and the
# program without the compiler's name and the notes that stripping leaves.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(usr ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${usr}/share/doc/${CPACK_PACKAGE_NAME})
list(GET CPACK_EMPLOYEES_DEBIAN_FILES 0 copyright)
list(GET CPACK_EMPLOYEES_DEBIAN_FILES 1 changelog)

find_program(gzip gzip REQUIRED)
file(REMOVE ${doc}/LICENSE)
# rw-r--r-- as Debian wants, whatever the umask the sources were checked
# out with.
file(COPY ${copyright} ${changelog} DESTINATION ${doc}
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(GLOB_RECURSE pages ${usr}/share/man/*.1)
foreach(file IN LISTS pages ITEMS ${doc}/changelog)
  execute_process(COMMAND ${gzip} -9nf ${file} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
execute_process(COMMAND ${CPACK_OBJCOPY_EXECUTABLE} --remove-section=.comment --remove-section=.note
  ${usr}/bin/${CPACK_PACKAGE_NAME} COMMAND_ERROR_IS_FATAL ANY)
