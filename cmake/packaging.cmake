# Packages made by cpack from the build: employees-windows.zip on Windows;
# on Linux a .deb where dpkg-shlibdeps is (dpkg-dev) and an .rpm where
# rpmbuild is. Each gets a .sha256 file beside it (`sha256sum -c`).
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)   # no debugging symbols in what users download

if(WIN32)
  # One folder with the program, README.md and LICENSE (install() above).
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME employees-windows)
  include(CPack)
  return()
endif()
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

# Whoever publishes the packages names themselves and their web page here;
# the defaults name the project, at addresses lintian and rpmlint take.
set(EMPLOYEES_PACKAGE_MAINTAINER "employees project <employees@example.org>" CACHE STRING
  "The packages' maintainer (the .deb's Maintainer, the .rpm's Packager): Name <address>")
set(EMPLOYEES_PACKAGE_URL "https://example.org/employees" CACHE STRING
  "The packages' web page (the .deb's Homepage, the .rpm's URL)")

set(CPACK_PACKAGE_CONTACT ${EMPLOYEES_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_VENDOR "employees project")
set(CPACK_PACKAGE_HOMEPAGE_URL ${EMPLOYEES_PACKAGE_URL})
# Both systems show the summary beside the package's name: it starts with a
# capital and does not say the name again.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Keep an employee list in memory for one run, in Korean (CP949)")
set(CPACK_PACKAGE_DESCRIPTION "\
A small console program that keeps a list of employees in memory for one
run. A numbered menu adds an employee, shows all employees as a table,
deletes one by resident registration number, or ends the program. Answers
are read word by word, so a whole session can come from a file.

Everything the program prints is code page 949 (CP949, Korean) bytes; on a
UTF-8 terminal it shows its Hangul as characters and edits the answers
typed there with libedit.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

find_program(EMPLOYEES_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(EMPLOYEES_RPMBUILD rpmbuild)
set(CPACK_GENERATOR "")
if(EMPLOYEES_DPKG_SHLIBDEPS)
  list(APPEND CPACK_GENERATOR DEB)
endif()
if(EMPLOYEES_RPMBUILD)
  list(APPEND CPACK_GENERATOR RPM)
endif()
if(NOT CPACK_GENERATOR)
  set(CPACK_GENERATOR TGZ)
endif()

# Debian: employees_1.0.0_amd64.deb, Depends found by dpkg-shlibdeps from
# the libraries the program links.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# What Debian wants beside the installed files (cmake/package-files.cmake
# puts them in the package's tree): the licence as a machine-readable
# copyright file, the changelog, and pages and changelog gzipped.
file(STRINGS LICENSE copyright_line REGEX "^Copyright ")
string(REGEX REPLACE "^Copyright (\\([cC]\\) )?" "" copyright_holder "${copyright_line}")
file(READ LICENSE licence_text)
string(REGEX REPLACE "^.*\nCopyright [^\n]*\n\n" "" licence_text "${licence_text}")
string(REGEX REPLACE "\n+$" "" licence_text "${licence_text}")
string(REPLACE "\n\n" "\n.\n" licence_text "${licence_text}")
string(REPLACE "\n" "\n " licence_text "${licence_text}")
file(CONFIGURE OUTPUT debian/copyright CONTENT "\
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: employees

Files: *
Copyright: ${copyright_holder}
License: Expat

License: Expat
 ${licence_text}
")
# The changelog is the history of the packages: its latest entry must be
# this version's.
file(STRINGS packaging/changelog entries REGEX "^employees \\(")
list(GET entries 0 latest)
if(NOT latest MATCHES "^employees \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: the latest entry is \"${latest}\", "
    "not version ${PROJECT_VERSION}'s: add one")
endif()
set(CPACK_EMPLOYEES_DEBIAN_FILES ${CMAKE_BINARY_DIR}/debian/copyright ${PROJECT_SOURCE_DIR}/packaging/changelog)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package-files.cmake)

# RPM: employees-1.0.0-1.x86_64.rpm, its requirements found by rpmbuild
# from the libraries the program links; the pages gzipped as in the .deb
# (cmake/package-files.cmake), LICENSE marked as the licence (rpm -qL
# lists it, and an install without documentation keeps it). CPack has no
# variable for the Packager: rpmbuild takes it from the packager macro.
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${EMPLOYEES_PACKAGE_MAINTAINER}")
set(CPACK_RPM_USER_FILELIST "%license ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}/LICENSE")
set(CPACK_RPM_PACKAGE_GROUP "Applications/Productivity")
set(CPACK_RPM_PACKAGE_AUTOREQ ON)
set(CPACK_RPM_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
# The pages' folders belong to the system, not to this package.
set(man /usr/${CMAKE_INSTALL_MANDIR})
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION ${man} ${man}/man1 ${man}/ko ${man}/ko/man1)

include(CPack)
