# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a source of the show's core mentions Qt: a Qt header, a Qt type or
# one of Qt's macros. Run as: cmake -DCORE_DIR=<core> -P check_no_qt.cmake
file(GLOB_RECURSE sources ${CORE_DIR}/*.h ${CORE_DIR}/*.cpp ${CORE_DIR}/*.inc ${CORE_DIR}/CMakeLists.txt)
set(bad "")
foreach(f IN LISTS sources)
  file(STRINGS ${f} lines)
  set(n 0)
  foreach(line IN LISTS lines)
    math(EXPR n "${n} + 1")
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z]|qt[A-Za-z0-9_]*/)"
       OR line MATCHES "(^|[^A-Za-z0-9_])(Q_[A-Z_]+|QT_[A-Z_]+|qint(8|16|32|64)|quint(8|16|32|64)|qreal|QString|QByteArray|QList|QObject|QImage|QPainter)([^A-Za-z0-9_]|$)"
       OR line MATCHES "find_package\\(Qt|Qt[56]::")
      list(APPEND bad "${f}:${n}: ${line}")
    endif()
  endforeach()
endforeach()
list(LENGTH sources count)
if(bad)
  list(JOIN bad "\n" text)
  message(FATAL_ERROR "the show's core must not use Qt:\n${text}")
endif()
message(STATUS "checked ${count} files of the core: no Qt")
