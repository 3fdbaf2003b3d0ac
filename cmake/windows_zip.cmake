# The Windows tests' fake tool, under the seven names, and a zip for users.
if(WIN32)
  add_executable(drelk-fake-tool tests/windows/fake_tool.cpp)
  target_link_libraries(drelk-fake-tool PRIVATE drelk_build_options)
  target_link_options(drelk-fake-tool PRIVATE -municode)
  target_link_libraries(drelk-fake-tool PRIVATE shell32)
  set_target_properties(drelk-fake-tool PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/windows-test)
  foreach(tool IN LISTS DRELK_TOOLS)
    add_custom_command(TARGET drelk-fake-tool POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/windows-test/tools
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:drelk-fake-tool> ${CMAKE_BINARY_DIR}/windows-test/tools/${tool}.exe
      VERBATIM)
  endforeach()
  # A zip for players: drelk.exe stripped, a README written for Windows, and
  # the manual with Windows' own sections, rendered from the one source the
  # POSIX manual is (docs/drelk.1), both with Windows' line ends.
  find_program(GROFF groff)
  if(NOT GROFF)
    message(FATAL_ERROR "groff renders MANUAL.txt for the Windows zip (Debian: groff-base; MSYS2: groff)")
  endif()
  set(DRELK_ZIP ${CMAKE_BINARY_DIR}/drelk-${PROJECT_VERSION}-windows.zip)
  add_custom_command(OUTPUT ${DRELK_ZIP}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/zip
    COMMAND ${CMAKE_STRIP} -o ${CMAKE_BINARY_DIR}/zip/drelk.exe $<TARGET_FILE:drelk>
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/docs/README-windows.txt
            -DOUT=${CMAKE_BINARY_DIR}/zip/README.txt -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
    COMMAND ${CMAKE_COMMAND} -DGROFF=${GROFF} -DWINDOWS=1 -DCRLF=ON -DIN=${PROJECT_SOURCE_DIR}/docs/drelk.1
            -DOUT=${CMAKE_BINARY_DIR}/zip/MANUAL.txt -P ${PROJECT_SOURCE_DIR}/cmake/manual_text.cmake
    COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/zip
            ${CMAKE_COMMAND} -E tar cf ${DRELK_ZIP} --format=zip drelk.exe README.txt MANUAL.txt
    DEPENDS drelk docs/README-windows.txt docs/drelk.1 cmake/crlf.cmake cmake/manual_text.cmake VERBATIM)
  add_custom_target(drelk-windows-zip ALL DEPENDS ${DRELK_ZIP})
endif()
