# SPDX-License-Identifier: GPL-3.0-or-later
# The GIF decoder, its source compiled in for coverage instrumentation.
amor_add_fuzzer(gif_fuzz ${CMAKE_CURRENT_LIST_DIR}/gif_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/core/gif/gifdecoder.cpp)
target_include_directories(gif_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/core/gif)
