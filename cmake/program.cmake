# The program, its libraries and the stand-in tools.

# The program is its entry point (src/main.cpp) and two libraries that the
# tests and the fuzz target link as it does: the core, everything else but
# the tool runner, and the runner, which the fuzz target replaces with a
# checker. Each unit that touches the system has one header and one source
# per platform: -posix, or -win32 in the native Windows build.
if(WIN32)
  set(DRELK_PLATFORM win32)
  set(DRELK_PLATFORM_ONLY src/line_editor-win32.cpp)
else()
  set(DRELK_PLATFORM posix)
  set(DRELK_PLATFORM_ONLY src/fd_io.cpp src/job-posix.cpp src/line_editor.cpp src/terminfo-posix.cpp)
endif()
add_library(drelk_core STATIC
  src/DrelkMenu.cpp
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
  src/tool_operations.cpp
  ${DRELK_PLATFORM_ONLY})
target_include_directories(drelk_core PUBLIC src)
target_link_libraries(drelk_core PRIVATE drelk_program_options)
# The one place the version comes from: project() in CMakeLists.txt.
target_compile_definitions(drelk_core PRIVATE DRELK_VERSION="${PROJECT_VERSION}")
if(DRELK_HAVE_LINE_EDITING)
  target_link_libraries(drelk_core PUBLIC PkgConfig::LIBEDIT)
  target_compile_definitions(drelk_core PRIVATE DRELK_HAVE_LINE_EDITING)
endif()
# The core calls the runner and the runner the core: linked as core, runner,
# core again, which its dependency on the core adds.
add_library(drelk_runner STATIC src/tool_runner-${DRELK_PLATFORM}.cpp)
target_link_libraries(drelk_runner PUBLIC drelk_core PRIVATE drelk_program_options)
if(DRELK_HAVE_SPLICE)
  target_compile_definitions(drelk_runner PRIVATE DRELK_HAVE_SPLICE)
endif()
if(DRELK_HAVE_PIPE_SIZE)
  target_compile_definitions(drelk_runner PRIVATE DRELK_HAVE_PIPE_SIZE)
endif()

add_executable(drelk src/main.cpp)
target_link_libraries(drelk PRIVATE drelk_core drelk_runner drelk_program_options)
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
