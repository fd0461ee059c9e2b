# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows build (configured by cmake/AmorWindows.cmake with the mingw-w64
# toolchain): the plain C++ parts and the Win32 platform layer, statically linked so
# that the programs import nothing but system DLLs.
if(NOT AMOR_OUTPUT_DIR)
  set(AMOR_OUTPUT_DIR ${CMAKE_BINARY_DIR}/bin)
endif()
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${AMOR_OUTPUT_DIR})
if(NOT AMOR_PLACEHOLDER_FILE)
  message(FATAL_ERROR "AMOR_PLACEHOLDER_FILE: the placeholder written by the host build")
endif()

add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
add_compile_options(-ffunction-sections -fdata-sections)
add_link_options(-static -static-libgcc -static-libstdc++ -Wl,--gc-sections -s)

add_subdirectory(cmake/libsodium)
add_subdirectory(core)
add_subdirectory(core/gif)
add_subdirectory(show/win32)

# A test program, run under Wine by the host's tests: the store's format and
# libsodium as this build has them.
add_executable(amor-store-check ${CMAKE_SOURCE_DIR}/tests/win32/store/store_check.cpp)
target_link_options(amor-store-check PRIVATE -municode -mconsole)
target_link_libraries(amor-store-check PRIVATE amor_core_store amor_core_base)

add_subdirectory(bench/win32)

# The Windows generator amorbox.exe, carrying the show above, and the helper its
# tests run beside it under Wine.
add_subdirectory(generator/win32)
add_executable(amor-wingen-probe ${CMAKE_SOURCE_DIR}/tests/win32/generator/wingen_probe.cpp)
target_link_options(amor-wingen-probe PRIVATE -municode -mconsole)
add_executable(amor-wingen-check ${CMAKE_SOURCE_DIR}/tests/win32/generator/backend_check.cpp)
target_link_options(amor-wingen-check PRIVATE -municode -mconsole)
target_link_libraries(amor-wingen-check PRIVATE amor_wingen_backend)
