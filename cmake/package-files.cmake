# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) on the installed tree before it is
# packed, once for each kind of package.
#
# Both the .deb and the .rpm get the manual pages gzipped with no name or
# time inside (gzip -9n), so that the same build packs the same bytes.
# rpmbuild has a step of its own for that (brp-compress), but it is a bash
# script run by /bin/sh, and where that is dash (Debian) it gzips nothing;
# where it works it finds the pages gzipped already and packs them the same.
#
# For the .deb it also makes the tree what Debian's policy asks for: the
# licence as the machine-readable copyright file (which replaces LICENSE:
# Debian wants one licence file per package); the changelog, as
# changelog.gz since a version without a Debian revision makes a native
# package, gzipped like the pages; and the program without the compiler's
# name and the notes that stripping leaves.
if(NOT CPACK_GENERATOR MATCHES "^(DEB|RPM)$")
  return()
endif()
set(usr ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${usr}/share/doc/${CPACK_PACKAGE_NAME})
find_program(gzip gzip REQUIRED)
file(GLOB_RECURSE gzipped ${usr}/share/man/*.1)   # the pages

if(CPACK_GENERATOR STREQUAL "DEB")
  list(GET CPACK_EMPLOYEES_DEBIAN_FILES 0 copyright)
  list(GET CPACK_EMPLOYEES_DEBIAN_FILES 1 changelog)
  file(REMOVE ${doc}/LICENSE)
  # rw-r--r-- as Debian wants, whatever the umask the sources were checked
  # out with.
  file(COPY ${copyright} ${changelog} DESTINATION ${doc}
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  list(APPEND gzipped ${doc}/changelog)
  execute_process(COMMAND ${CPACK_OBJCOPY_EXECUTABLE} --remove-section=.comment --remove-section=.note
    ${usr}/bin/${CPACK_PACKAGE_NAME} COMMAND_ERROR_IS_FATAL ANY)
endif()

foreach(file IN LISTS gzipped)
  execute_process(COMMAND ${gzip} -9nf ${file} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
