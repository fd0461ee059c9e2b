# SPDX-License-Identifier: GPL-3.0-or-later
# amor_add_test(NAME n SOURCES a.cpp ... [LIBS l ...] [NO_QT_MAIN] [LABELS x] [ENV K=V ...])
# Each test is its own small executable registered with CTest. By default it links the
# shared main that runs headless (offscreen platform) with a QApplication.
find_package(GTest REQUIRED)
function(amor_add_test)
  cmake_parse_arguments(T "NO_QT_MAIN" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(T_NO_QT_MAIN)
    target_link_libraries(${T_NAME} PRIVATE GTest::gtest GTest::gtest_main ${T_LIBS})
  else()
    target_link_libraries(${T_NAME} PRIVATE amor_test_main GTest::gtest ${T_LIBS})
  endif()
  target_compile_definitions(${T_NAME} PRIVATE
    AMOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}" AMOR_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    AMOR_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
  if(T_ENV)
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${T_ENV}")
  endif()
endfunction()
