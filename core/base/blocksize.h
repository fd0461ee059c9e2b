/* SPDX-License-Identifier: GPL-3.0-or-later */
#pragma once
/* The size of the content block in bytes (and of the placeholder the programs are
 * built with). Plain C, so the launcher reads the same number as the C++ code. */
#define AMOR_BLOCK_SIZE 19340
