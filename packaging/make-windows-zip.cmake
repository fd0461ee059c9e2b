# SPDX-License-Identifier: GPL-3.0-or-later
# Run by CPack before it packages (CPACK_PRE_BUILD_SCRIPTS): writes
# amorbox-windows.zip beside the Debian package, holding the Windows generator, its
# licences and a short read-me in Chinese (CR LF line ends, for Notepad).
set(stage ${CPACK_AMOR_BINARY_DIR}/packaging/amorbox-windows)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/licenses)
file(COPY ${CPACK_AMOR_WINDOWS_EXE} DESTINATION ${stage})
foreach(pair "${CPACK_AMOR_SOURCE_DIR}/LICENSE|LICENSE.txt"
             "${CPACK_AMOR_SOURCE_DIR}/packaging/copyright|copyright.txt"
             "${CPACK_AMOR_SOURCE_DIR}/packaging/windows-readme.txt|README.txt")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  file(READ ${from} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${stage}/${to} "${text}")
endforeach()
file(GLOB licences ${CPACK_AMOR_SOURCE_DIR}/media/licenses/*.txt)
file(COPY ${licences} DESTINATION ${stage}/licenses)
set(zip ${CPACK_AMOR_BINARY_DIR}/amorbox-windows.zip)
file(REMOVE ${zip})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip amorbox-windows
                WORKING_DIRECTORY ${CPACK_AMOR_BINARY_DIR}/packaging RESULT_VARIABLE zipped)
if(NOT zipped EQUAL 0)
  message(FATAL_ERROR "could not write ${zip}")
endif()
message(STATUS "Windows generator: ${zip}")
