# Renders the manual (docs/drelk.1) as plain text for one platform, with
# that platform's own sections: the Windows zip's MANUAL.txt, and the text
# the tests check. groff's ASCII output, with no overstrikes and no escape
# sequences, words never split; CRLF line ends when CRLF is set.
# usage: cmake -DGROFF=... -DWINDOWS=0|1 -DIN=... -DOUT=... [-DCRLF=ON] -P manual_text.cmake
execute_process(
  COMMAND ${GROFF} -ww -man -Tascii -P-cbou -rHY=0 -rwindows=${WINDOWS} ${IN}
  OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
  message(FATAL_ERROR "groff could not render ${IN}: ${errors}")
endif()
if(CRLF)
  string(REPLACE "\n" "\r\n" text "${text}")
endif()
file(WRITE "${OUT}" "${text}")
