# The manual pages, English and Korean, with the project's version and the
# date of the changelog's latest entry (packaging/changelog) in their
# headings. Installed as they are, which man reads; the .deb and the .rpm
# gzip their copies (cmake/package-files.cmake), as both systems want.
file(STRINGS packaging/changelog signatures REGEX "^ -- ")
list(GET signatures 0 latest)
if(NOT latest MATCHES ", ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9]+) ")
  message(FATAL_ERROR "packaging/changelog: no date in the latest entry's line \"${latest}\"")
endif()
set(year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_2} month)
math(EXPR month "101 + ${month}")   # 101 for January: two digits after the 1
math(EXPR day "100 + ${CMAKE_MATCH_1}")
string(SUBSTRING ${month} 1 2 month)
string(SUBSTRING ${day} 1 2 day)
set(EMPLOYEES_DATE ${year}-${month}-${day})

foreach(folder IN ITEMS man1 ko/man1)
  string(REPLACE man1 "" language ${folder})   # "" or "ko/"
  configure_file(man/${language}employees.1.in man/${folder}/employees.1 @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/${folder}/employees.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/${folder})
endforeach()
