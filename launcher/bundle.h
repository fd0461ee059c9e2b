// SPDX-License-Identifier: GPL-3.0-or-later
// The layout of the self-contained Linux show image, shared by the launcher that
// reads it and the packer that writes it:
//
//   [launcher program][payload: one zstd frame][trailer]
//
// The payload, once decompressed, is a stream of entries, each a header followed
// by the path (no terminating zero) and, for a file, its bytes; an entry with an
// empty path ends the stream. All numbers are little-endian.
#ifndef AMOR_LAUNCHER_BUNDLE_H
#define AMOR_LAUNCHER_BUNDLE_H

#include <stdint.h>

#define AMOR_BUNDLE_MAGIC "AMORBOX-BUNDLE1"  /* 15 characters and a zero */
#define AMOR_BUNDLE_HASH_LEN 24              /* hex digits naming the unpacked folder */
#define AMOR_BUNDLE_MAX_PATH 512
#define AMOR_BUNDLE_WINDOW_LOG 27                /* the payload's compression window: 128 MB */

enum { AMOR_ENTRY_DIR = 1, AMOR_ENTRY_FILE = 2 };

struct amor_entry_header {
    uint32_t kind;      // AMOR_ENTRY_DIR or AMOR_ENTRY_FILE; 0 ends the stream
    uint32_t mode;      // permission bits
    uint32_t path_len;  // bytes of the path that follows
    uint32_t reserved;
    uint64_t size;      // bytes of content that follow the path (files)
};

struct amor_trailer {
    char magic[16];
    uint64_t payload_offset;  // from the start of the image
    uint64_t payload_size;
    uint64_t unpacked_size;   // total bytes of the files, for the free-space message
    char hash[AMOR_BUNDLE_HASH_LEN + 8];  // zero-terminated
};

#endif
