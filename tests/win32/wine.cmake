# SPDX-License-Identifier: GPL-3.0-or-later
# amor_add_wine_test(NAME ... SOURCES ...): a test program that runs Windows programs
# under Wine in the test run's prefix, one Wine test at a time.
function(amor_add_wine_test)
  cmake_parse_arguments(W "" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT W_TIMEOUT)
    set(W_TIMEOUT 300)
  endif()
  amor_add_test(NAME ${W_NAME} SOURCES ${W_SOURCES} LIBS Qt6::Gui ${W_LIBS} TIMEOUT ${W_TIMEOUT}
                LABELS wine)
  target_compile_definitions(${W_NAME} PRIVATE
    AMOR_WINE_DIR="${CMAKE_BINARY_DIR}/wine-tests" AMOR_WINE_SCRIPTS="${CMAKE_SOURCE_DIR}/tests/win32")
  target_include_directories(${W_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests/win32)
  set_tests_properties(${W_NAME} PROPERTIES FIXTURES_REQUIRED wine RESOURCE_LOCK wine)
endfunction()
