# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DIMAGE=show.exe -DPLACEHOLDER=placeholder.bin -DSTAMP=file -P check_image.cmake
# Fails unless the placeholder occurs exactly once in the show the generator carries.
file(READ ${PLACEHOLDER} needle HEX)
file(READ ${IMAGE} hay HEX)
string(FIND "${hay}" "${needle}" first)
string(FIND "${hay}" "${needle}" last REVERSE)
math(EXPR odd "${first} % 2")
if(first EQUAL -1 OR NOT first EQUAL last OR odd)
  message(FATAL_ERROR "${IMAGE}: the placeholder must occur exactly once (first ${first}, last ${last})")
endif()
file(TOUCH ${STAMP})
