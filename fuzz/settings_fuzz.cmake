# SPDX-License-Identifier: GPL-3.0-or-later
# The settings files' reader. The engine's sources are compiled into the fuzzer so
# that they carry its coverage instrumentation.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
amor_add_fuzzer(settings_reader_fuzz settings_reader_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/generator/settings/db/format.cpp ${CMAKE_SOURCE_DIR}/core/store/format.cpp)
target_include_directories(settings_reader_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/generator/settings ${CMAKE_SOURCE_DIR}/core)
target_link_libraries(settings_reader_fuzz PRIVATE amor_core_base Qt6::Core PkgConfig::SODIUM)
