# The program, its libraries and the stand-in tools.

# The program is its entry point (src/main.cpp) and three libraries that the
# tests and the fuzz target link as it does, each using only those below it:
# the core (everything the system is touched through: console, line
# editor, terminal, signals, the job, the folder walk; and the file answer's
# reading and command text), the runner above it,
# and the menu with the operations on top, which reaches the runner through
# its header only, so that the fuzz target can put a checker in the
# runner's place. Each unit that touches the system has one header and one
# source per platform: -posix, or -win32 in the native Windows build.
if(WIN32)
  set(DRELK_PLATFORM win32)
  set(DRELK_PLATFORM_ONLY src/line_editor-win32.cpp)
else()
  set(DRELK_PLATFORM posix)
  set(DRELK_PLATFORM_ONLY src/fd_io.cpp src/job-posix.cpp src/line_editor.cpp src/terminfo-posix.cpp)
endif()
add_library(drelk_core STATIC
  src/command_text.cpp
  src/console.cpp
  src/console-${DRELK_PLATFORM}.cpp
  src/file_answer.cpp
  src/file_answer-${DRELK_PLATFORM}.cpp
  src/folder-${DRELK_PLATFORM}.cpp
  src/signals-${DRELK_PLATFORM}.cpp
  src/terminal.cpp
  src/terminal-${DRELK_PLATFORM}.cpp
  src/tool_end.cpp
  ${DRELK_PLATFORM_ONLY})
target_include_directories(drelk_core PUBLIC src)
target_link_libraries(drelk_core PRIVATE drelk_program_options)
if(DRELK_HAVE_PPOLL)
  target_compile_definitions(drelk_core PRIVATE DRELK_HAVE_PPOLL)
endif()
if(DRELK_HAVE_LINE_EDITING)
  target_link_libraries(drelk_core PUBLIC PkgConfig::LIBEDIT)
  target_compile_definitions(drelk_core PRIVATE DRELK_HAVE_LINE_EDITING)
endif()
add_library(drelk_runner STATIC src/tool_runner-${DRELK_PLATFORM}.cpp)
target_link_libraries(drelk_runner PUBLIC drelk_core PRIVATE drelk_program_options)
if(DRELK_HAVE_SPLICE)
  target_compile_definitions(drelk_runner PRIVATE DRELK_HAVE_SPLICE)
endif()
if(DRELK_HAVE_PIPE_SIZE)
  target_compile_definitions(drelk_runner PRIVATE DRELK_HAVE_PIPE_SIZE)
endif()
# Linked before the runner (or the fuzz target's checker), which it calls.
add_library(drelk_menu STATIC src/DrelkMenu.cpp src/tool_operations.cpp)
target_link_libraries(drelk_menu PUBLIC drelk_core PRIVATE drelk_program_options)
# The one place the version comes from: project() in CMakeLists.txt.
target_compile_definitions(drelk_menu PRIVATE DRELK_VERSION="${PROJECT_VERSION}")

add_executable(drelk src/main.cpp)
target_link_libraries(drelk PRIVATE drelk_menu drelk_runner drelk_program_options)
if(WIN32)
  # Its version information and application manifest, from project()'s version.
  enable_language(RC)
  set(DRELK_VERSION_PARTS ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR})
  foreach(part PATCH TWEAK)
    if(PROJECT_VERSION_${part} STREQUAL "")
      list(APPEND DRELK_VERSION_PARTS 0)
    else()
      list(APPEND DRELK_VERSION_PARTS ${PROJECT_VERSION_${part}})
    endif()
  endforeach()
  list(JOIN DRELK_VERSION_PARTS "," DRELK_VERSION_COMMAS)
  list(JOIN DRELK_VERSION_PARTS "." DRELK_VERSION_DOTS)
  set(DRELK_MANIFEST ${CMAKE_BINARY_DIR}/drelk.exe.manifest)
  configure_file(packaging/drelk.exe.manifest.in ${DRELK_MANIFEST} @ONLY)
  configure_file(packaging/drelk.rc.in ${CMAKE_BINARY_DIR}/drelk.rc @ONLY)
  target_sources(drelk PRIVATE ${CMAKE_BINARY_DIR}/drelk.rc)
  set_source_files_properties(${CMAKE_BINARY_DIR}/drelk.rc PROPERTIES OBJECT_DEPENDS ${DRELK_MANIFEST})
endif()
set_target_properties(drelk PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The stand-in tools: one program under the seven tool names, in demo/bin.
set(DRELK_TOOLS Marquenisto Quobrenatil Kelvadrosimune Zandrumevolask Hollimbrix Wystrenoculam Trevolandix)
add_executable(drelk-standin demo/standin.cpp)
target_link_libraries(drelk-standin PRIVATE drelk_build_options)
if(WIN32)
  target_link_options(drelk-standin PRIVATE -municode)
endif()
set_target_properties(drelk-standin PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/demo)
foreach(tool IN LISTS DRELK_TOOLS)
  if(WIN32)
    # No links to lean on: a copy under each name, found by its .exe.
    add_custom_command(TARGET drelk-standin POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/demo/bin
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:drelk-standin> ${CMAKE_BINARY_DIR}/demo/bin/${tool}.exe
      VERBATIM)
  else()
    add_custom_command(TARGET drelk-standin POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/demo/bin
      COMMAND ${CMAKE_COMMAND} -E create_symlink ../$<TARGET_FILE_NAME:drelk-standin> ${CMAKE_BINARY_DIR}/demo/bin/${tool}
      VERBATIM)
  endif()
endforeach()
