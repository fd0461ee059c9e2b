# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a source includes by its bare name a header whose name two folders
# hold, unless the one meant stands beside the including file (a quoted include
# looks there first). Anywhere else the include path's order would pick one:
# write it with its folder from the source root ("core/show/music.h").
#
#   cmake -DSOURCE_DIR=<root> -P check_includes.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "give SOURCE_DIR")
endif()

set(folders core common generator show launcher media tools tests bench fuzz)
set(headers "")
set(sources "")
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE h RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h)
  file(GLOB_RECURSE c RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp
       ${SOURCE_DIR}/${folder}/*.c ${SOURCE_DIR}/${folder}/*.inc)
  list(APPEND headers ${h})
  list(APPEND sources ${c})
endforeach()

# Header names held by more than one folder.
set(twice "")
foreach(h IN LISTS headers)
  get_filename_component(name ${h} NAME)
  string(MAKE_C_IDENTIFIER "${name}" id)
  if(DEFINED seen_${id})
    list(APPEND twice ${name})
  endif()
  set(seen_${id} TRUE)
endforeach()
list(REMOVE_DUPLICATES twice)

set(bad "")
foreach(f IN LISTS sources)
  file(STRINGS ${SOURCE_DIR}/${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+\"")
  get_filename_component(dir ${f} DIRECTORY)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" name "${line}")
    if(name IN_LIST twice AND NOT EXISTS ${SOURCE_DIR}/${dir}/${name})
      list(APPEND bad "${f}: #include \"${name}\"")
    endif()
  endforeach()
endforeach()

list(LENGTH twice count)
if(bad)
  list(JOIN bad "\n" text)
  message(FATAL_ERROR "headers whose name two folders hold, included by that name alone:\n${text}")
endif()
list(JOIN twice ", " names)
message(STATUS "${count} header names held twice (${names}): each included with its folder or from beside")
