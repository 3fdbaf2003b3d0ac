# What make install puts where, and what make package makes of it.

install(TARGETS drelk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The manual and the changelog go in compressed, as Debian's policy asks
# (-n: no name or time stamp, so the same text gives the same bytes).
find_program(GZIP gzip)
if(GZIP)
  set(DRELK_MANUAL ${CMAKE_BINARY_DIR}/drelk.1.gz)
  add_custom_command(OUTPUT ${DRELK_MANUAL}
    COMMAND ${GZIP} -9n -c ${PROJECT_SOURCE_DIR}/docs/drelk.1 > ${DRELK_MANUAL}
    DEPENDS docs/drelk.1 VERBATIM)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
    COMMAND ${GZIP} -9n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
    DEPENDS packaging/changelog VERBATIM)
  add_custom_target(drelk-docs ALL DEPENDS ${DRELK_MANUAL} ${CMAKE_BINARY_DIR}/changelog.gz)
  install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/drelk)
else()
  set(DRELK_MANUAL ${PROJECT_SOURCE_DIR}/docs/drelk.1)
  add_custom_target(drelk-docs)
  install(FILES packaging/changelog DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/drelk)
endif()
install(FILES ${DRELK_MANUAL} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The licence, in the machine-readable form Debian reads.
file(READ LICENSE DRELK_LICENSE)
string(REGEX REPLACE "\n$" "" DRELK_LICENSE "${DRELK_LICENSE}")
string(REGEX REPLACE "\n\n" "\n.\n" DRELK_LICENSE "${DRELK_LICENSE}")
string(REGEX REPLACE "\n" "\n " DRELK_LICENSE "${DRELK_LICENSE}")
file(WRITE ${CMAKE_BINARY_DIR}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: drelk\n\n"
  "Files: *\n"
  "Copyright: 2026 The Drelk authors\n"
  "License: Expat\n ${DRELK_LICENSE}\n")
install(FILES ${CMAKE_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/drelk)

# make package: a Debian package and a tarball holding the program and its manual.
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGE_NAME drelk)
set(CPACK_PACKAGE_CONTACT "The Drelk authors <drelk@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console front end for save and profile conversion tools")
# The extended description; CPack puts the summary before it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Drelk shows a menu, asks for the names of game save files, profiles and
the protobuf files made from them, runs one of seven external conversion
tools on them and shows everything the tool prints. It converts nothing
itself; the tools are found on PATH.
.
At a terminal it offers line editing, history and file-name completion,
and behaves as a job-control shell does: Ctrl-Z, fg and Ctrl-C work as a
user expects.")
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  # The libraries drelk links, libedit's runtime among them when built with it.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
  if(DRELK_HAVE_LINE_EDITING)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libedit2")
  endif()
endif()
include(CPack)
