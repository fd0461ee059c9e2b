# SPDX-License-Identifier: GPL-3.0-or-later
# amor_carried_media(<out-asm> <out-cpp> <qrc> ...): embeds every file the Qt
# resource lists name into the Windows program with .incbin (.rdata, contiguous),
# under the same resource names, and writes the table that finds them.
function(amor_carried_media out_s out_cpp)
  set(asm "/* Written by the build from the media resource lists. */\n")
  set(decl "")
  set(table "")
  set(deps "")
  set(n 0)
  foreach(qrc IN LISTS ARGN)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${qrc})
    get_filename_component(qrc_dir ${qrc} DIRECTORY)
    file(READ ${qrc} text)
    string(REGEX MATCH "prefix=\"([^\"]+)\"" _ "${text}")
    set(prefix ${CMAKE_MATCH_1})
    string(REGEX MATCHALL "<file alias=\"[^\"]+\">[^<]+</file>" entries "${text}")
    foreach(e IN LISTS entries)
      string(REGEX MATCH "<file alias=\"([^\"]+)\">([^<]+)</file>" _ "${e}")
      set(alias ${CMAKE_MATCH_1})
      set(file ${qrc_dir}/${CMAKE_MATCH_2})
      list(APPEND deps ${file})
      string(APPEND asm "    .section .rdata$amor_media_${n},\"dr\"\n    .balign 16\n"
                        "    .globl amor_media_${n}\namor_media_${n}:\n    .incbin \"${file}\"\n"
                        "    .globl amor_media_${n}_end\namor_media_${n}_end:\n")
      string(APPEND decl "extern \"C\" const std::uint8_t amor_media_${n}[], amor_media_${n}_end[];\n")
      string(APPEND table "    {\":${prefix}/${alias}\", amor_media_${n}, amor_media_${n}_end},\n")
      math(EXPR n "${n} + 1")
    endforeach()
  endforeach()
  file(GENERATE OUTPUT ${out_s} CONTENT "${asm}")
  file(GENERATE OUTPUT ${out_cpp} CONTENT
"// Written by the build from the media resource lists.
#include \"carriedmedia.h\"
${decl}
namespace amor::win32 {
namespace {
const CarriedEntry kTable[] = {
${table}};
}
const CarriedEntry *CarriedTable(std::size_t *count)
{
    *count = sizeof(kTable) / sizeof(kTable[0]);
    return kTable;
}
} // namespace amor::win32
")
  set_source_files_properties(${out_s} PROPERTIES OBJECT_DEPENDS "${deps}" GENERATED ON)
  set_source_files_properties(${out_cpp} PROPERTIES GENERATED ON)
endfunction()
