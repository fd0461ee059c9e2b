# SPDX-License-Identifier: GPL-3.0-or-later
# The generator core's texts JSON, texts check and character maps, its sources
# compiled in for coverage instrumentation.
file(GLOB AMOR_FUZZ_GENERATOR_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/core/generator/*.cpp)
amor_add_fuzzer(generator_fuzz ${CMAKE_CURRENT_LIST_DIR}/generator_fuzz.cpp ${AMOR_FUZZ_GENERATOR_SOURCES})
target_link_libraries(generator_fuzz PRIVATE amor_core_base)
target_include_directories(generator_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/core)
