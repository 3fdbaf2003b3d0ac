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
  # A zip for players: drelk.exe stripped, and a README and a manual
  # written for Windows, with Windows' line ends.
  set(DRELK_ZIP ${CMAKE_BINARY_DIR}/drelk-${PROJECT_VERSION}-windows.zip)
  add_custom_command(OUTPUT ${DRELK_ZIP}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/zip
    COMMAND ${CMAKE_STRIP} -o ${CMAKE_BINARY_DIR}/zip/drelk.exe $<TARGET_FILE:drelk>
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/docs/README-windows.txt
            -DOUT=${CMAKE_BINARY_DIR}/zip/README.txt -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/docs/MANUAL-windows.txt
            -DOUT=${CMAKE_BINARY_DIR}/zip/MANUAL.txt -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
    COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/zip
            ${CMAKE_COMMAND} -E tar cf ${DRELK_ZIP} --format=zip drelk.exe README.txt MANUAL.txt
    DEPENDS drelk docs/README-windows.txt docs/MANUAL-windows.txt cmake/crlf.cmake VERBATIM)
  add_custom_target(drelk-windows-zip ALL DEPENDS ${DRELK_ZIP})
endif()
