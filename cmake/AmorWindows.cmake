# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Windows programs as part of the normal build: a second build folder
# (build/win32) configured with the mingw-w64 toolchain on these same sources, in
# its Qt-free mode (cmake/AmorWin32Build.cmake). Its programs land in build/bin.
include(ExternalProject)

find_program(AMOR_MINGW_CXX x86_64-w64-mingw32-g++-posix)
if(NOT AMOR_MINGW_CXX)
  message(FATAL_ERROR "x86_64-w64-mingw32-g++-posix not found: scripts/deps.sh installs it "
                      "(or configure with -DAMOR_WINDOWS=OFF)")
endif()

set(AMOR_WIN32_DIR ${CMAKE_BINARY_DIR}/win32)
set(AMOR_WIN32_PROGRAMS ${CMAKE_BINARY_DIR}/bin/amor-show.exe ${CMAKE_BINARY_DIR}/bin/amor-render.exe
  ${CMAKE_BINARY_DIR}/bin/amor-win32-probe.exe ${CMAKE_BINARY_DIR}/bin/amor-store-check.exe
  ${CMAKE_BINARY_DIR}/bin/amor-win32-bench.exe ${CMAKE_BINARY_DIR}/bin/amorbox.exe
  ${CMAKE_BINARY_DIR}/bin/amor-wingen-probe.exe ${CMAKE_BINARY_DIR}/bin/amor-wingen-check.exe)

# Debian's libsodium source, fetched through apt once into the build folder.
set(AMOR_SOURCES_DIR ${CMAKE_BINARY_DIR}/sources)
if(NOT EXISTS ${AMOR_SOURCES_DIR}/libsodium/src/libsodium/include/sodium.h)
  execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/fetch-sources.sh ${AMOR_SOURCES_DIR} RESULT_VARIABLE fetched)
  if(NOT fetched EQUAL 0)
    message(FATAL_ERROR "could not fetch Debian's libsodium source for the Windows build (scripts/fetch-sources.sh)")
  endif()
endif()

get_property(AMOR_GB18030_TABLE_FILE GLOBAL PROPERTY AMOR_GB18030_TABLE_FILE)

# The generator's default texts for the Windows generator, which carries them
# without Qt, and the characters the Windows show can draw (written by a host build
# helper from common/ and the show's faces).
add_executable(amor-default-texts ${CMAKE_SOURCE_DIR}/generator/win32/defaults_tool.cpp)
target_link_libraries(amor-default-texts PRIVATE amor_coverage amor_common)
set_target_properties(amor-default-texts PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/buildtools)
set(AMOR_DEFAULT_TEXTS_FILE ${CMAKE_BINARY_DIR}/default-texts.bin)
set(AMOR_COVERAGE_FILE ${CMAKE_BINARY_DIR}/windows-coverage.bin)
add_custom_command(
  OUTPUT ${AMOR_DEFAULT_TEXTS_FILE} ${AMOR_COVERAGE_FILE}
  COMMAND amor-default-texts ${AMOR_DEFAULT_TEXTS_FILE} ${AMOR_COVERAGE_FILE}
  DEPENDS amor-default-texts
  COMMENT "Writing the default texts for the Windows generator"
  VERBATIM)
add_custom_target(amor-default-texts-file DEPENDS ${AMOR_DEFAULT_TEXTS_FILE} ${AMOR_COVERAGE_FILE})
ExternalProject_Add(amor_win32
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${AMOR_WIN32_DIR}
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
    -DAMOR_WIN32_BUILD=ON
    -DCMAKE_BUILD_TYPE=Release
    -DAMOR_OUTPUT_DIR=${CMAKE_BINARY_DIR}/bin
    -DAMOR_PLACEHOLDER_FILE=${CMAKE_BINARY_DIR}/placeholder.bin
    -DAMOR_DEFAULT_TEXTS_FILE=${AMOR_DEFAULT_TEXTS_FILE}
    -DAMOR_COVERAGE_FILE=${AMOR_COVERAGE_FILE}
    -DAMOR_GB18030_TABLE=${AMOR_GB18030_TABLE_FILE}
    -DAMOR_LIBSODIUM_SOURCE=${AMOR_SOURCES_DIR}/libsodium
    -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER}
    -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${AMOR_WIN32_PROGRAMS}
  DEPENDS amor-placeholder-file amor-gb18030-table-file amor-default-texts-file
  USES_TERMINAL_BUILD ON)
