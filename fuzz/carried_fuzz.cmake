# SPDX-License-Identifier: GPL-3.0-or-later
# The carried area of own media and the picture and MP3 checks, their sources
# compiled in for coverage instrumentation.
amor_add_fuzzer(carried_fuzz ${CMAKE_CURRENT_LIST_DIR}/carried_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/core/base/carried.cpp ${CMAKE_SOURCE_DIR}/core/base/mediacheck.cpp)
target_include_directories(carried_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/core/base ${CMAKE_SOURCE_DIR})
