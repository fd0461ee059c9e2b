// SPDX-License-Identifier: GPL-3.0-or-later
// Build helper for the self-contained Linux show image (bundle.h):
//   amor-pack payload STAGE_DIR PAYLOAD   packs a folder into one zstd frame and
//                                         prints the total size of its files
//   amor-pack image LAUNCHER PAYLOAD HASH UNPACKED_SIZE OUT
//                                         writes launcher + payload + trailer
#define _GNU_SOURCE
#include "bundle.h"

#include <zstd.h>

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

// Prints the failing step and its detail to stderr and exits with status 1; every error path in
// the tool ends here, so no function ever returns a failure and nothing is cleaned up first.
static void die(const char *what, const char *detail)
{
    fprintf(stderr, "amor-pack: %s: %s\n", what, detail);
    exit(1);
}

// Growable byte buffer that holds the whole uncompressed payload in memory; size is the bytes in
// use, cap the bytes allocated.
struct buf {
    unsigned char *data;
    size_t size, cap;
};

static void put(struct buf *b, const void *p, size_t n)
{
    if (b->size + n > b->cap) {
        // Capacity starts at 1 MiB and doubles until the append fits: with size 1 MiB and n 300
        // KiB it needs 1.3 MiB, so cap goes from 1 MiB to 2 MiB.
        size_t cap = b->cap ? b->cap : 1 << 20;
        while (cap < b->size + n)
            cap *= 2;
        b->data = realloc(b->data, cap);
        if (!b->data)
            die("out of memory", "");
        b->cap = cap;
    }
    memcpy(b->data + b->size, p, n);
    b->size += n;
}

// Sum of the sizes of the regular files walk has packed, in bytes; entry headers and paths are not
// counted. payload prints it for the image step's UNPACKED_SIZE.
static uint64_t total_files;

static void entry(struct buf *b, uint32_t kind, uint32_t mode, const char *path, const void *data, uint64_t size)
{
    // One record is the header, the path bytes with no terminator, then the data only when size is
    // nonzero, so folders and empty files carry no data. The fourth header field is always written
    // as zero.
    struct amor_entry_header h = {kind, mode, (uint32_t)strlen(path), 0, size};
    if (h.path_len > AMOR_BUNDLE_MAX_PATH)
        die("path too long", path);
    put(b, &h, sizeof h);
    put(b, path, h.path_len);
    if (size)
        put(b, data, (size_t)size);
}

// Adds the folder's entries in name order, so the same folder packs to the same bytes.
static void walk(struct buf *b, const char *root, const char *rel)
{
    char dir[4096];
    // For the top-level call rel is empty, so dir is just root; deeper calls give root/rel.
    snprintf(dir, sizeof dir, "%s%s%s", root, rel[0] ? "/" : "", rel);
    struct dirent **names;
    int n = scandir(dir, &names, NULL, alphasort);
    if (n < 0)
        die(dir, strerror(errno));
    for (int i = 0; i < n; ++i) {
        const char *name = names[i]->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) {
            free(names[i]);
            continue;
        }
        char childrel[4096], full[8192];
        // childrel is the path relative to the stage folder, such as "lib/a.so", and is what the
        // record stores; full is used only to open the file.
        snprintf(childrel, sizeof childrel, "%s%s%s", rel, rel[0] ? "/" : "", name);
        snprintf(full, sizeof full, "%s/%s", root, childrel);
        struct stat st;
        // stat follows symbolic links, so a link is packed as the file or folder it points to.
        if (stat(full, &st) != 0)
            die(full, strerror(errno));
        if (S_ISDIR(st.st_mode)) {
            // Only the permission bits inside 0755 are kept: 0775 becomes 0755 and 0664 becomes
            // 0644. The folder record precedes the records of its contents.
            entry(b, AMOR_ENTRY_DIR, st.st_mode & 0755, childrel, NULL, 0);
            walk(b, root, childrel);
        } else if (S_ISREG(st.st_mode)) {
            FILE *f = fopen(full, "rb");
            if (!f)
                die(full, strerror(errno));
            // At least one byte is allocated so an empty file still gets a non-null buffer.
            unsigned char *data = malloc(st.st_size ? (size_t)st.st_size : 1);
            if (!data || fread(data, 1, (size_t)st.st_size, f) != (size_t)st.st_size)
                die(full, "cannot read");
            fclose(f);
            entry(b, AMOR_ENTRY_FILE, st.st_mode & 0755, childrel, data, (uint64_t)st.st_size);
            total_files += (uint64_t)st.st_size;
            free(data);
        } else {
            // Sockets, FIFOs and device nodes stop the whole pack.
            die(full, "neither a file nor a folder");
        }
        free(names[i]);
    }
    free(names);
}

static void write_file(const char *path, const void *p, size_t n, FILE *f)
{
    if (fwrite(p, 1, n, f) != n)
        die(path, strerror(errno));
}

static int payload(const char *stage, const char *out, int level)
{
    struct buf b = {0};
    walk(&b, stage, "");
    // An all-zero header after the last record marks the end of the entry list.
    struct amor_entry_header end = {0};
    put(&b, &end, sizeof end);

    ZSTD_CCtx *c = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, level);
    ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1);
    // Long-distance matching over a 128 MB window finds the parts the libraries
    // share (about a tenth smaller); the launcher accepts this window.
    ZSTD_CCtx_setParameter(c, ZSTD_c_enableLongDistanceMatching, 1);
    ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, AMOR_BUNDLE_WINDOW_LOG);
    // ZSTD_compress2 compresses the whole buffer in one call, so the output is a single frame even
    // with two worker threads.
    ZSTD_CCtx_setParameter(c, ZSTD_c_nbWorkers, 2);
    // ZSTD_compressBound gives the worst-case output size, so one call always has room.
    size_t cap = ZSTD_compressBound(b.size);
    void *dst = malloc(cap);
    if (!dst)
        die("out of memory", "");
    size_t n = ZSTD_compress2(c, dst, cap, b.data, b.size);
    if (ZSTD_isError(n))
        die("compression failed", ZSTD_getErrorName(n));
    FILE *f = fopen(out, "wb");
    if (!f)
        die(out, strerror(errno));
    write_file(out, dst, n, f);
    if (fclose(f) != 0)
        die(out, strerror(errno));
    // stdout carries only this decimal count.
    printf("%llu\n", (unsigned long long)total_files);
    return 0;
}

static unsigned char *slurp(const char *path, size_t *size)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        die(path, strerror(errno));
    fseek(f, 0, SEEK_END);
    // The size comes from seeking to the end; the whole file is then read into one buffer.
    long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    unsigned char *data = malloc(n > 0 ? (size_t)n : 1);
    if (!data || fread(data, 1, (size_t)n, f) != (size_t)n)
        die(path, "cannot read");
    fclose(f);
    *size = (size_t)n;
    return data;
}

// Layout of the output: launcher, zero padding, payload, then the trailer as the very last bytes.
static int image(const char *launcher, const char *payload_path, const char *hash, const char *unpacked,
                 const char *out)
{
    size_t lsize, psize;
    unsigned char *l = slurp(launcher, &lsize);
    unsigned char *p = slurp(payload_path, &psize);
    struct amor_trailer t;
    memset(&t, 0, sizeof t);
    memcpy(t.magic, AMOR_BUNDLE_MAGIC, sizeof AMOR_BUNDLE_MAGIC);
    // The payload starts on a page boundary after the launcher.
    size_t pad = (4096 - lsize % 4096) % 4096;
    t.payload_offset = lsize + pad;
    t.payload_size = psize;
    t.unpacked_size = strtoull(unpacked, NULL, 10);
    // The hash text must be exactly AMOR_BUNDLE_HASH_LEN characters; it is copied without a
    // terminator.
    if (strlen(hash) != AMOR_BUNDLE_HASH_LEN)
        die("hash must have this many hex digits", "24");
    memcpy(t.hash, hash, AMOR_BUNDLE_HASH_LEN);
    FILE *f = fopen(out, "wb");
    if (!f)
        die(out, strerror(errno));
    write_file(out, l, lsize, f);
    // One static zero page covers any pad, which is at most 4095 bytes.
    static const unsigned char zeros[4096];
    write_file(out, zeros, pad, f);
    write_file(out, p, psize, f);
    write_file(out, &t, sizeof t, f);
    if (fclose(f) != 0)
        die(out, strerror(errno));
    // The image is made executable.
    chmod(out, 0755);
    return 0;
}

int main(int argc, char **argv)
{
    // AMOR_PACK_LEVEL, read with atoi, overrides the default zstd level 19.
    if (argc == 4 && strcmp(argv[1], "payload") == 0)
        return payload(argv[2], argv[3], getenv("AMOR_PACK_LEVEL") ? atoi(getenv("AMOR_PACK_LEVEL")) : 19);
    if (argc == 7 && strcmp(argv[1], "image") == 0)
        return image(argv[2], argv[3], argv[4], argv[5], argv[6]);
    // Any other argument pattern returns 2, apart from die's exit status 1.
    fprintf(stderr, "usage: amor-pack payload STAGE_DIR PAYLOAD | image LAUNCHER PAYLOAD HASH UNPACKED_SIZE OUT\n");
    return 2;
}
