// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux show program the recipient starts (amor.exe): a small static program
// that carries the content slot, followed by a compressed bundle of the show with
// the libraries and plugins it needs (bundle.h). It unpacks the bundle once into
// $XDG_CACHE_HOME/amorbox/<hash>/ (a temporary folder beside it, renamed into
// place when complete, so concurrent or interrupted starts never leave a broken
// copy), then starts the show there with the block of its own slot and its own
// folder.
//
// The cache is used only when nobody else can change what runs from it: every
// folder on the way is opened one at a time without following links and checked
// on the opened handle (owned by this user or root, writable by nobody else unless
// sticky), and amorbox/ and everything in it must belong to this user. A finished
// unpack carries a record of its files (sizes, permissions, checksums); each start
// compares the files with it (cheaply: a file is read again only when its status
// changed) and a damaged copy is moved aside and unpacked afresh.
//
// Where the cache cannot be used (unsafe, full disk, read-only home, a file system
// that forbids running programs) it says so and runs from a private temporary
// folder that it removes when the show ends. Copies of other bundles left in the
// cache are removed once unused for 30 days.
#define _GNU_SOURCE
#include "bundle.h"

#include <zstd.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "core/base/blocksize.h"

// The slot (slotdata.S): the placeholder and a zero, patched by the generator.
extern const char amor_content_slot[];

static const char kProgram[] = "amor.exe";
// The record of a finished unpack, inside the unpacked folder.
static const char kRecordName[] = ".amorbox-manifest";
static const char kRecordHeader[] = "amorbox-manifest 1";

static uid_t me;
// The cache folder, locked while this start checks and prepares it; closed when
// the show starts (close-on-exec) or when this start falls back.
static int cache_lock_fd = -1;

// Ctrl-C, kill or a closed terminal: while the show runs as this program's child
// the signal is passed on to it; before, it is noted here, and an unpack under
// way stops, removes what it wrote and the program ends by that signal.
static volatile sig_atomic_t child_pid;
static volatile sig_atomic_t pending_signal;
static const int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
static struct sigaction original_actions[4];

static void on_end_signal(int sig)
{
    if (child_pid > 0)
        kill(child_pid, sig);
    else
        pending_signal = sig;
}

// Catches the end signals, except those this program was started to ignore.
static void catch_end_signals(void)
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_end_signal;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < sizeof kEndSignals / sizeof *kEndSignals; ++i) {
        if (sigaction(kEndSignals[i], NULL, &original_actions[i]) == 0 && original_actions[i].sa_handler != SIG_IGN)
            sigaction(kEndSignals[i], &sa, NULL);
    }
}

static void restore_end_signals(void)
{
    for (size_t i = 0; i < sizeof kEndSignals / sizeof *kEndSignals; ++i)
        sigaction(kEndSignals[i], &original_actions[i], NULL);
}

// Ends this program by the signal that interrupted it.
static void end_by_signal(int sig)
{
    restore_end_signals();
    signal(sig, SIG_DFL);
    raise(sig);
    _exit(128 + sig);
}

static void say(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    fprintf(stderr, "%s: ", kProgram);
    vfprintf(stderr, fmt, ap);
    fputc('\n', stderr);
    va_end(ap);
}

// --- Reading the image --------------------------------------------------------

static int read_trailer(int fd, struct amor_trailer *t)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size < (off_t)sizeof *t)
        return -1;
    if (pread(fd, t, sizeof *t, st.st_size - (off_t)sizeof *t) != (ssize_t)sizeof *t)
        return -1;
    if (memcmp(t->magic, AMOR_BUNDLE_MAGIC, sizeof AMOR_BUNDLE_MAGIC) != 0)
        return -1;
    t->hash[sizeof t->hash - 1] = 0;
    if (strlen(t->hash) != AMOR_BUNDLE_HASH_LEN || strspn(t->hash, "0123456789abcdef") != AMOR_BUNDLE_HASH_LEN)
        return -1;
    if (t->payload_offset > (uint64_t)st.st_size || t->payload_size > (uint64_t)st.st_size - t->payload_offset)
        return -1;
    return 0;
}

// --- Checksums of the unpacked files (XXH64, seed 0) ---------------------------

#define XXH_P1 0x9E3779B185EBCA87ULL
#define XXH_P2 0xC2B2AE3D27D4EB4FULL
#define XXH_P3 0x165667B19E3779F9ULL
#define XXH_P4 0x85EBCA77C2B2AE63ULL
#define XXH_P5 0x27D4EB2F165667C5ULL

struct checksum {
    uint64_t v[4];
    uint64_t total;
    unsigned char buf[32];
    size_t buffered;
};

static uint64_t rotl64(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

static uint64_t read64(const unsigned char *p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

static uint64_t xxh_round(uint64_t acc, uint64_t input)
{
    acc += input * XXH_P2;
    return rotl64(acc, 31) * XXH_P1;
}

static uint64_t xxh_merge(uint64_t acc, uint64_t v)
{
    acc ^= xxh_round(0, v);
    return acc * XXH_P1 + XXH_P4;
}

static void checksum_init(struct checksum *c)
{
    memset(c, 0, sizeof *c);
    c->v[0] = XXH_P1 + XXH_P2;
    c->v[1] = XXH_P2;
    c->v[2] = 0;
    c->v[3] = (uint64_t)0 - XXH_P1;
}

static void checksum_stripe(struct checksum *c, const unsigned char *p)
{
    for (int i = 0; i < 4; ++i)
        c->v[i] = xxh_round(c->v[i], read64(p + 8 * i));
}

static void checksum_add(struct checksum *c, const void *data, size_t len)
{
    const unsigned char *p = data;
    c->total += len;
    if (c->buffered + len < 32) {
        memcpy(c->buf + c->buffered, p, len);
        c->buffered += len;
        return;
    }
    if (c->buffered) {
        const size_t fill = 32 - c->buffered;
        memcpy(c->buf + c->buffered, p, fill);
        checksum_stripe(c, c->buf);
        p += fill;
        len -= fill;
        c->buffered = 0;
    }
    for (; len >= 32; p += 32, len -= 32)
        checksum_stripe(c, p);
    memcpy(c->buf, p, len);
    c->buffered = len;
}

static uint64_t checksum_end(const struct checksum *c)
{
    uint64_t h;
    if (c->total >= 32) {
        h = rotl64(c->v[0], 1) + rotl64(c->v[1], 7) + rotl64(c->v[2], 12) + rotl64(c->v[3], 18);
        for (int i = 0; i < 4; ++i)
            h = xxh_merge(h, c->v[i]);
    } else {
        h = XXH_P5;
    }
    h += c->total;
    const unsigned char *p = c->buf;
    size_t len = c->buffered;
    for (; len >= 8; p += 8, len -= 8)
        h = rotl64(h ^ xxh_round(0, read64(p)), 27) * XXH_P1 + XXH_P4;
    if (len >= 4) {
        const uint64_t k = (uint64_t)p[0] | (uint64_t)p[1] << 8 | (uint64_t)p[2] << 16 | (uint64_t)p[3] << 24;
        h = rotl64(h ^ (k * XXH_P1), 23) * XXH_P2 + XXH_P3;
        p += 4;
        len -= 4;
    }
    for (; len > 0; ++p, --len)
        h = rotl64(h ^ (*p * XXH_P5), 11) * XXH_P1;
    h ^= h >> 33;
    h *= XXH_P2;
    h ^= h >> 29;
    h *= XXH_P3;
    h ^= h >> 32;
    return h;
}

// --- The record of a finished unpack ---------------------------------------------
//
//   amorbox-manifest 1 <bundle hash>
//   d <mode> <path>                                       a folder
//   f <mode> <size> <checksum> <ctime s> <ctime ns> <path>  a file
//   end <number of entries>
//
// The status change time says whether a file may have changed since it was
// written: when it is the recorded one the file is taken as it is, otherwise its
// checksum decides (and the record gets the new time).

struct record {
    char *text;
    size_t len, cap;
    unsigned entries;
};

static int record_add(struct record *r, const char *fmt, ...)
{
    for (;;) {
        va_list ap;
        va_start(ap, fmt);
        const int n = vsnprintf(r->text ? r->text + r->len : NULL, r->text ? r->cap - r->len : 0, fmt, ap);
        va_end(ap);
        if (n < 0)
            return ENOMEM;
        if (r->text && r->len + (size_t)n < r->cap) {
            r->len += (size_t)n;
            return 0;
        }
        size_t cap = r->cap ? r->cap : 16384;
        while (cap <= r->len + (size_t)n)
            cap *= 2;
        char *text = realloc(r->text, cap);
        if (!text)
            return ENOMEM;
        r->text = text;
        r->cap = cap;
    }
}

static int record_write(const struct record *r, int dfd, const char *name)
{
    int fd = openat(dfd, name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    const char *p = r->text;
    size_t left = r->len;
    int err = 0;
    while (left > 0) {
        ssize_t w = write(fd, p, left);
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0) {
            err = errno;
            break;
        }
        p += w;
        left -= (size_t)w;
    }
    if (close(fd) != 0 && err == 0)
        err = errno;
    return err;
}

// --- The sender's carried media ---------------------------------------------------

// The generator may append the sender's own picture and song after the image: an
// area that ends in a footer naming its length (core/base/carried.h). The show
// checks the area; here it only has to be stepped over to find the trailer.
#define AMOR_MEDIA_MAGIC "AMORBOX-OWN"      /* 11 characters and a zero */
#define AMOR_MEDIA_FOOTER 32
#define AMOR_MEDIA_MAX ((uint64_t)84 * 1024 * 1024) /* more than any area the generator writes */

// A trailer that ends exactly at `end` and describes a payload right before it.
static int trailer_ending_at(int fd, off_t end, struct amor_trailer *t)
{
    if (end < (off_t)sizeof *t || pread(fd, t, sizeof *t, end - (off_t)sizeof *t) != (ssize_t)sizeof *t)
        return -1;
    if (memcmp(t->magic, AMOR_BUNDLE_MAGIC, sizeof AMOR_BUNDLE_MAGIC) != 0)
        return -1;
    t->hash[sizeof t->hash - 1] = 0;
    if (strlen(t->hash) != AMOR_BUNDLE_HASH_LEN || strspn(t->hash, "0123456789abcdef") != AMOR_BUNDLE_HASH_LEN)
        return -1;
    if (t->payload_offset > (uint64_t)end || t->payload_size != (uint64_t)end - sizeof *t - t->payload_offset)
        return -1;
    return 0;
}

// Finds the trailer of the image and where the image ends: at the file's end; or
// before a carried area whose footer names its length; or, when the area is cut or
// damaged, by looking back for a trailer that fits where it lies. *image_end is
// then where whatever follows the image begins.
static int find_trailer(int fd, struct amor_trailer *t, off_t *image_end)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return -1;
    *image_end = st.st_size;
    if (read_trailer(fd, t) == 0)
        return 0;
    unsigned char footer[AMOR_MEDIA_FOOTER];
    if (st.st_size >= AMOR_MEDIA_FOOTER
        && pread(fd, footer, sizeof footer, st.st_size - AMOR_MEDIA_FOOTER) == (ssize_t)sizeof footer
        && memcmp(footer, AMOR_MEDIA_MAGIC, sizeof AMOR_MEDIA_MAGIC) == 0) {
        uint64_t len = 0;
        for (int i = 7; i >= 0; --i)
            len = (len << 8) | footer[16 + i];
        if (len <= (uint64_t)st.st_size && len <= AMOR_MEDIA_MAX
            && trailer_ending_at(fd, st.st_size - (off_t)len, t) == 0) {
            *image_end = st.st_size - (off_t)len;
            return 0;
        }
    }
    // Look back over at most the largest area, a block at a time (blocks overlap by
    // the magic's length so a trailer across two blocks is seen).
    enum { BLOCK = 1 << 20 };
    char *buf = malloc(BLOCK);
    if (!buf)
        return -1;
    const off_t lowest = st.st_size > (off_t)AMOR_MEDIA_MAX ? st.st_size - (off_t)AMOR_MEDIA_MAX : 0;
    int found = -1;
    for (off_t hi = st.st_size; hi > lowest && found != 0;) {
        off_t lo = hi - BLOCK > lowest ? hi - BLOCK : lowest;
        ssize_t n = pread(fd, buf, (size_t)(hi - lo), lo);
        if (n != (ssize_t)(hi - lo))
            break;
        for (ssize_t i = n - (ssize_t)sizeof AMOR_BUNDLE_MAGIC; i >= 0; --i) {
            if (buf[i] != 'A' || memcmp(buf + i, AMOR_BUNDLE_MAGIC, sizeof AMOR_BUNDLE_MAGIC) != 0)
                continue;
            off_t end = lo + i + (off_t)sizeof *t;
            if (end <= st.st_size && trailer_ending_at(fd, end, t) == 0) {
                *image_end = end;
                found = 0;
                break;
            }
        }
        hi = lo + (lo > lowest ? (off_t)sizeof AMOR_BUNDLE_MAGIC : 0);
        if (lo == lowest)
            break;
    }
    free(buf);
    return found;
}

// Hands whatever follows the image to the show: a descriptor open on this file
// (AMOR_MEDIA_FD) and the offset it begins at (AMOR_MEDIA_AT). The show checks it.
static void hand_over_media(int image_fd, off_t image_end)
{
    struct stat st;
    if (fstat(image_fd, &st) != 0 || image_end >= st.st_size)
        return;
    int fd = dup(image_fd); // without close-on-exec: the show inherits it
    if (fd < 0)
        return;
    char num[32];
    snprintf(num, sizeof num, "%d", fd);
    setenv("AMOR_MEDIA_FD", num, 1);
    snprintf(num, sizeof num, "%lld", (long long)image_end);
    setenv("AMOR_MEDIA_AT", num, 1);
}

// --- Unpacking ------------------------------------------------------------------

struct stream {
    int fd;
    uint64_t left;  // compressed bytes not yet read from the image
    ZSTD_DCtx *dctx;
    ZSTD_inBuffer in;
    unsigned char inbuf[1 << 17];
    unsigned char outbuf[1 << 18];
    size_t out_pos, out_len;
    int corrupt;
    int stopped; // a signal asked to end
};

// Fills the decompressed buffer; returns 0 at the end of the data, -1 on error.
static int stream_fill(struct stream *s)
{
    for (;;) {
        if (pending_signal) {
            s->stopped = 1;
            return -1;
        }
        if (s->in.pos == s->in.size && s->left > 0) {
            size_t want = s->left < sizeof s->inbuf ? (size_t)s->left : sizeof s->inbuf;
            ssize_t n = read(s->fd, s->inbuf, want);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                s->corrupt = 1;
                return -1;
            }
            s->left -= (uint64_t)n;
            s->in.src = s->inbuf;
            s->in.size = (size_t)n;
            s->in.pos = 0;
        }
        if (s->in.pos == s->in.size && s->left == 0)
            return 0;
        ZSTD_outBuffer out = {s->outbuf, sizeof s->outbuf, 0};
        size_t r = ZSTD_decompressStream(s->dctx, &out, &s->in);
        if (ZSTD_isError(r)) {
            s->corrupt = 1;
            return -1;
        }
        if (out.pos > 0) {
            s->out_pos = 0;
            s->out_len = out.pos;
            return 1;
        }
    }
}

// Reads exactly n decompressed bytes (into buf, or to fd when buf is NULL, adding
// them to the checksum sum).
static int stream_read(struct stream *s, void *buf, uint64_t n, int out_fd, struct checksum *sum)
{
    unsigned char *dst = buf;
    while (n > 0) {
        if (s->out_pos == s->out_len) {
            if (stream_fill(s) <= 0) {
                s->corrupt = 1;
                return -1;
            }
        }
        size_t take = s->out_len - s->out_pos;
        if (take > n)
            take = (size_t)n;
        if (dst) {
            memcpy(dst, s->outbuf + s->out_pos, take);
            dst += take;
        } else {
            const unsigned char *p = s->outbuf + s->out_pos;
            checksum_add(sum, p, take);
            size_t left = take;
            while (left > 0) {
                ssize_t w = write(out_fd, p, left);
                if (w < 0 && errno == EINTR)
                    continue;
                if (w < 0)
                    return -1;
                p += w;
                left -= (size_t)w;
            }
        }
        s->out_pos += take;
        n -= take;
    }
    return 0;
}

// A path from the bundle: relative, no "." or ".." parts, no empty parts, no
// control characters (the record keeps one path a line).
static int safe_path(const char *p)
{
    if (p[0] == 0 || p[0] == '/')
        return 0;
    for (const char *c = p; *c; ++c)
        if ((unsigned char)*c < 0x20 || *c == 0x7f)
            return 0;
    const char *part = p;
    for (;;) {
        const char *end = strchr(part, '/');
        size_t len = end ? (size_t)(end - part) : strlen(part);
        if (len == 0 || (len == 1 && part[0] == '.') || (len == 2 && part[0] == '.' && part[1] == '.'))
            return 0;
        if (!end)
            return 1;
        part = end + 1;
    }
}

// Unpacks the payload into the empty folder dfd and writes the record of what it
// wrote there last, so a folder with a record holds every file. Returns 0, or an
// errno value (EIO for a damaged image).
static int unpack(int image_fd, const struct amor_trailer *t, int dfd)
{
    if (lseek(image_fd, (off_t)t->payload_offset, SEEK_SET) < 0)
        return errno;
    struct stream *s = calloc(1, sizeof *s);
    if (!s)
        return ENOMEM;
    s->fd = image_fd;
    s->left = t->payload_size;
    s->dctx = ZSTD_createDCtx();
    if (!s->dctx) {
        free(s);
        return ENOMEM;
    }
    ZSTD_DCtx_setParameter(s->dctx, ZSTD_d_windowLogMax, AMOR_BUNDLE_WINDOW_LOG);
    struct record rec = {0};
    int err = record_add(&rec, "%s %s\n", kRecordHeader, t->hash);
    char path[AMOR_BUNDLE_MAX_PATH + 1];
    while (err == 0) {
        struct amor_entry_header h;
        errno = 0;
        if (stream_read(s, &h, sizeof h, -1, NULL) != 0) {
            err = s->stopped ? EINTR : s->corrupt ? EIO : errno;
            break;
        }
        if (h.kind == 0)
            break;
        if (h.path_len == 0 || h.path_len > AMOR_BUNDLE_MAX_PATH || stream_read(s, path, h.path_len, -1, NULL) != 0) {
            err = EIO;
            break;
        }
        path[h.path_len] = 0;
        if (strlen(path) != h.path_len || !safe_path(path)) {
            err = EIO;
            break;
        }
        struct stat st;
        if (h.kind == AMOR_ENTRY_DIR) {
            const mode_t mode = (h.mode & 0755) | 0700;
            if (mkdirat(dfd, path, 0700) != 0 && errno != EEXIST) {
                err = errno;
                break;
            }
            int sub = openat(dfd, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0 || fchmod(sub, mode) != 0 || fstat(sub, &st) != 0) {
                err = errno ? errno : EIO;
                if (sub >= 0)
                    close(sub);
                break;
            }
            close(sub);
            err = record_add(&rec, "d %04o %s\n", (unsigned)(st.st_mode & 07777), path);
        } else if (h.kind == AMOR_ENTRY_FILE) {
            const mode_t mode = (h.mode & 0755) | 0600;
            int fd = openat(dfd, path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0) {
                err = errno;
                break;
            }
            struct checksum sum;
            checksum_init(&sum);
            errno = 0;
            int r = stream_read(s, NULL, h.size, fd, &sum);
            int werr = s->stopped ? EINTR : s->corrupt ? EIO : errno;
            // The permissions exactly (whatever the umask), then the status as it
            // stays: the record's reference.
            if (r == 0 && (fchmod(fd, mode) != 0 || fstat(fd, &st) != 0)) {
                r = -1;
                werr = errno;
            }
            if (close(fd) != 0 && r == 0) {
                r = -1;
                werr = errno;
            }
            if (r != 0) {
                err = werr ? werr : EIO;
                break;
            }
            err = record_add(&rec, "f %04o %llu %016llx %lld %ld %s\n", (unsigned)(st.st_mode & 07777),
                             (unsigned long long)st.st_size, (unsigned long long)checksum_end(&sum),
                             (long long)st.st_ctim.tv_sec, (long)st.st_ctim.tv_nsec, path);
        } else {
            err = EIO;
            break;
        }
        ++rec.entries;
    }
    if (s->stopped)
        err = EINTR;
    if (err == 0)
        err = record_add(&rec, "end %u\n", rec.entries);
    if (err == 0)
        err = record_write(&rec, dfd, kRecordName);
    free(rec.text);
    ZSTD_freeDCtx(s->dctx);
    free(s);
    return err;
}

// --- Folders ------------------------------------------------------------------------

// Removes name in dfd: a file or link, or a folder with everything in it. Never
// follows a link: a link is removed, not what it points to.
static void remove_tree_at(int dfd, const char *name)
{
    int fd = openat(dfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        unlinkat(dfd, name, 0);
        return;
    }
    DIR *d = fdopendir(fd);
    if (!d) {
        close(fd);
        return;
    }
    struct dirent *e;
    while ((e = readdir(d)) != NULL) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            remove_tree_at(dirfd(d), e->d_name);
    }
    closedir(d);
    unlinkat(dfd, name, AT_REMOVEDIR);
}

static int mkdirs(const char *path)
{
    char buf[PATH_MAX];
    if (strlen(path) >= sizeof buf)
        return ENAMETOOLONG;
    strcpy(buf, path);
    for (char *p = buf + 1; *p; ++p) {
        if (*p != '/')
            continue;
        *p = 0;
        if (mkdir(buf, 0700) != 0 && errno != EEXIST)
            return errno;
        *p = '/';
    }
    if (mkdir(buf, 0700) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

// A folder on the way to where the show runs: owned by root or this user, and
// writable by nobody else, unless sticky (like /tmp: then nobody else may remove
// or rename what this user puts there). Explains a refusal in why.
static int folder_on_the_way(const struct stat *st, const char *path, char *why, size_t why_size)
{
    if (!S_ISDIR(st->st_mode))
        snprintf(why, why_size, "%s is not a folder", path);
    else if (st->st_uid != 0 && st->st_uid != me)
        snprintf(why, why_size, "%s belongs to another user", path);
    else if ((st->st_mode & 022) && !(st->st_mode & S_ISVTX))
        snprintf(why, why_size, "others may write into %s", path);
    else
        return 1;
    return 0;
}

// A folder of this user's own: owned by this user and writable by nobody else.
static int own_folder(const struct stat *st, const char *path, char *why, size_t why_size)
{
    if (!S_ISDIR(st->st_mode))
        snprintf(why, why_size, "%s is not a folder", path);
    else if (st->st_uid != me)
        snprintf(why, why_size, "%s belongs to another user", path);
    else if (st->st_mode & 022)
        snprintf(why, why_size, "others may write into %s", path);
    else
        return 1;
    return 0;
}

// Opens the child folder name of dfd without following a link; -1 with why set
// when it is a link or not a folder, -1 with errno (why empty) when it cannot be
// opened.
static int open_folder_at(int dfd, const char *name, const char *shown, char *why, size_t why_size)
{
    why[0] = 0;
    int fd = openat(dfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        return fd;
    const int err = errno;
    struct stat st;
    if ((err == ELOOP || err == ENOTDIR) && fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
        snprintf(why, why_size, "%s is %s", shown, S_ISLNK(st.st_mode) ? "a link" : "not a folder");
    errno = err;
    return -1;
}

// Opens the absolute path path (without "." or ".." parts) folder by folder from
// the root, never following a link, and checks each folder on its opened handle
// (folder_on_the_way). Returns the last folder's handle, or -1 with why set (an
// unsafe folder) or errno (why empty).
static int open_checked_path(const char *path, char *why, size_t why_size)
{
    why[0] = 0;
    char shown[PATH_MAX];
    if (path[0] != '/' || strlen(path) >= sizeof shown) {
        errno = ENAMETOOLONG;
        return -1;
    }
    int fd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !folder_on_the_way(&st, "/", why, why_size)) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    const char *part = path;
    while (*part) {
        while (*part == '/')
            ++part;
        if (!*part)
            break;
        const char *end = strchr(part, '/');
        const size_t len = end ? (size_t)(end - part) : strlen(part);
        char name[NAME_MAX + 1];
        if (len > NAME_MAX) {
            close(fd);
            errno = ENAMETOOLONG;
            return -1;
        }
        memcpy(name, part, len);
        name[len] = 0;
        memcpy(shown, path, (size_t)(part - path) + len);
        shown[(part - path) + len] = 0;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) {
            snprintf(why, why_size, "%s is not a plain path", path);
            close(fd);
            return -1;
        }
        int next = open_folder_at(fd, name, shown, why, why_size);
        close(fd);
        if (next < 0)
            return -1;
        if (fstat(next, &st) != 0 || !folder_on_the_way(&st, shown, why, why_size)) {
            close(next);
            return -1;
        }
        fd = next;
        part += len;
    }
    return fd;
}

static int forbids_programs(int fd)
{
    struct statvfs vfs;
    return fstatvfs(fd, &vfs) == 0 && (vfs.f_flag & ST_NOEXEC);
}

static void say_noexec(const char *where)
{
    say("cannot run the show from %s: its file system forbids running programs (mounted noexec); "
        "using a temporary folder for this run",
        where);
}

// Removes what interrupted runs of this bundle left in the folder dfd: this
// user's folders named "<kind>-<hash>-<pid>-..." whose process is gone.
static void remove_stale_unpacks(int dfd, const char *kind, const char *hash)
{
    int fd = openat(dfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); // a position of its own
    DIR *d = fd >= 0 ? fdopendir(fd) : NULL;
    if (!d) {
        if (fd >= 0)
            close(fd);
        return;
    }
    char prefix[64];
    snprintf(prefix, sizeof prefix, "%s-%s-", kind, hash);
    const size_t plen = strlen(prefix);
    struct dirent *e;
    while ((e = readdir(d)) != NULL) {
        if (strncmp(e->d_name, prefix, plen) != 0)
            continue;
        char *end = NULL;
        long pid = strtol(e->d_name + plen, &end, 10);
        if (pid <= 0 || end == e->d_name + plen || *end != '-')
            continue;
        if (kill((pid_t)pid, 0) == 0 || errno != ESRCH)
            continue;
        struct stat st;
        if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) && st.st_uid == me)
            remove_tree_at(dfd, e->d_name);
    }
    closedir(d);
}

// Creates a new private folder "<prefix>-<random>" in dfd; its name goes to name.
static int make_private_folder(int dfd, const char *prefix, char *name, size_t name_size)
{
    unsigned seed = (unsigned)getpid() ^ (unsigned)time(NULL);
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    seed ^= (unsigned)ts.tv_nsec;
    for (int attempt = 0; attempt < 100; ++attempt) {
        seed = seed * 1103515245u + 12345u;
        if (snprintf(name, name_size, "%s-%08x", prefix, seed) >= (int)name_size)
            return ENAMETOOLONG;
        if (mkdirat(dfd, name, 0700) == 0)
            return 0;
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

// --- The cache ----------------------------------------------------------------------

// <cache home>: $XDG_CACHE_HOME, else ~/.cache. Empty when there is no home.
static int cache_home(char *base, size_t size)
{
    base[0] = 0;
    const char *xdg = getenv("XDG_CACHE_HOME");
    const char *home = getenv("HOME");
    if (xdg && xdg[0] == '/')
        snprintf(base, size, "%s", xdg);
    else if (home && home[0] == '/')
        snprintf(base, size, "%s/.cache", home);
    return base[0] != 0;
}

static const char *describe(int err)
{
    if (err == ENOSPC || err == EDQUOT)
        return "the disk is full";
    if (err == EROFS)
        return "the folder is read-only";
    if (err == EACCES || err == EPERM)
        return "no permission to write there";
    if (err == EIO)
        return "input/output error";
    return strerror(err);
}

enum { COPY_GOOD, COPY_MISSING, COPY_BAD };

// Reads a small file of this user's in dfd (at most limit bytes), zero-terminated.
static char *read_own_file(int dfd, const char *name, size_t limit)
{
    int fd = openat(dfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return NULL;
    struct stat st;
    char *text = NULL;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == me && (uint64_t)st.st_size <= limit) {
        text = malloc((size_t)st.st_size + 1);
        size_t got = 0;
        while (text && got < (size_t)st.st_size) {
            ssize_t n = read(fd, text + got, (size_t)st.st_size - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += (size_t)n;
        }
        if (text && got == (size_t)st.st_size) {
            text[got] = 0;
        } else {
            free(text);
            text = NULL;
        }
    }
    close(fd);
    return text;
}

// The checksum of the file name in dfd, never through a link; 0 with ok unset
// when it cannot be read.
static uint64_t checksum_file(int dfd, const char *name, int *ok)
{
    *ok = 0;
    int fd = openat(dfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct checksum sum;
    checksum_init(&sum);
    static unsigned char buf[1 << 18];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return 0;
        }
        if (n == 0)
            break;
        checksum_add(&sum, buf, (size_t)n);
    }
    close(fd);
    *ok = 1;
    return checksum_end(&sum);
}

// Compares the copy amorbox/<hash> with its record. COPY_BAD says why in why.
static int check_copy(int amor_fd, const char *hash, char *why, size_t why_size)
{
    why[0] = 0;
    struct stat st;
    if (fstatat(amor_fd, hash, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? COPY_MISSING : (snprintf(why, why_size, "%s", strerror(errno)), COPY_BAD);
    int dfd = open_folder_at(amor_fd, hash, "its folder", why, why_size);
    if (dfd < 0) {
        if (!why[0])
            snprintf(why, why_size, "%s", strerror(errno));
        return COPY_BAD;
    }
    if (fstat(dfd, &st) != 0 || !own_folder(&st, "its folder", why, why_size)) {
        close(dfd);
        return COPY_BAD;
    }
    char *text = read_own_file(dfd, kRecordName, 1 << 20);
    if (!text) {
        snprintf(why, why_size, "it has no record of a finished unpack");
        close(dfd);
        return COPY_BAD;
    }
    // The same record with the status times as they are now, written back when a
    // file's time changed but its contents did not (a copied or restored cache).
    struct record now = {0};
    int restamped = 0, result = COPY_GOOD;
    unsigned entries = 0;
    int ended = 0;
    char *save = NULL;
    char *line = strtok_r(text, "\n", &save);
    char header[64];
    snprintf(header, sizeof header, "%s %s", kRecordHeader, hash);
    if (!line || strcmp(line, header) != 0) {
        snprintf(why, why_size, "its record is for another bundle");
        result = COPY_BAD;
    } else {
        record_add(&now, "%s\n", line);
    }
    while (result == COPY_GOOD && (line = strtok_r(NULL, "\n", &save)) != NULL) {
        unsigned mode = 0, count = 0;
        unsigned long long size = 0, sum = 0;
        long long sec = 0;
        long nsec = 0;
        int at = -1;
        if (sscanf(line, "end %u%n", &count, &at) == 1 && line[at] == 0) {
            ended = count == entries;
            record_add(&now, "%s\n", line);
            break;
        }
        at = -1;
        if (sscanf(line, "d %o %n", &mode, &at) == 1 && at > 0 && safe_path(line + at)) {
            const char *path = line + at;
            if (fstatat(dfd, path, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                snprintf(why, why_size, "%s is missing", path);
                result = COPY_BAD;
            } else if (!own_folder(&st, path, why, why_size)) {
                result = COPY_BAD;
            } else if ((st.st_mode & 07777) != mode) {
                snprintf(why, why_size, "the permissions of %s have changed", path);
                result = COPY_BAD;
            }
            record_add(&now, "%s\n", line);
        } else if (sscanf(line, "f %o %llu %llx %lld %ld %n", &mode, &size, &sum, &sec, &nsec, &at) == 5 && at > 0
                   && safe_path(line + at)) {
            const char *path = line + at;
            if (fstatat(dfd, path, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                snprintf(why, why_size, "%s is missing", path);
                result = COPY_BAD;
            } else if (!S_ISREG(st.st_mode) || st.st_uid != me) {
                snprintf(why, why_size, "%s has been replaced", path);
                result = COPY_BAD;
            } else if ((st.st_mode & 07777) != mode) {
                snprintf(why, why_size, "the permissions of %s have changed", path);
                result = COPY_BAD;
            } else if ((unsigned long long)st.st_size != size) {
                snprintf(why, why_size, "%s has changed", path);
                result = COPY_BAD;
            } else if (st.st_ctim.tv_sec != sec || st.st_ctim.tv_nsec != nsec) {
                int ok = 0;
                if (checksum_file(dfd, path, &ok) != sum || !ok) {
                    snprintf(why, why_size, "%s has changed", path);
                    result = COPY_BAD;
                }
                restamped = 1;
            }
            record_add(&now, "f %04o %llu %016llx %lld %ld %s\n", mode, size, sum, (long long)st.st_ctim.tv_sec,
                       (long)st.st_ctim.tv_nsec, path);
        } else {
            snprintf(why, why_size, "its record is damaged");
            result = COPY_BAD;
        }
        ++entries;
    }
    if (result == COPY_GOOD && !ended) {
        snprintf(why, why_size, "its record is incomplete");
        result = COPY_BAD;
    }
    if (result == COPY_GOOD && restamped && now.text) {
        static const char kNew[] = ".amorbox-manifest.new";
        if (record_write(&now, dfd, kNew) == 0)
            renameat(dfd, kNew, dfd, kRecordName);
        else
            unlinkat(dfd, kNew, 0);
    }
    free(now.text);
    free(text);
    close(dfd);
    return result;
}

// Unpacks into amorbox/<hash> through a temporary folder beside it. Returns 0,
// or an errno value.
static int unpack_into_cache(int image_fd, const struct amor_trailer *t, int amor_fd)
{
    remove_stale_unpacks(amor_fd, ".unpack", t->hash);
    char prefix[64], tmp[96];
    snprintf(prefix, sizeof prefix, ".unpack-%s-%ld", t->hash, (long)getpid());
    int err = make_private_folder(amor_fd, prefix, tmp, sizeof tmp);
    if (err)
        return err;
    int tfd = openat(amor_fd, tmp, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    err = tfd < 0 ? errno : unpack(image_fd, t, tfd);
    if (err == 0 && fchmod(tfd, 0755) != 0)
        err = errno;
    // On disk before it gets its final name: a power cut must not leave a folder
    // that looks complete with files that are not.
    if (err == 0 && syncfs(tfd) != 0)
        err = errno;
    if (tfd >= 0)
        close(tfd);
    if (err == 0 && renameat(amor_fd, tmp, amor_fd, t->hash) != 0) {
        err = errno;
        // Another start finished first: use its copy.
        char why[PATH_MAX];
        if ((err == EEXIST || err == ENOTEMPTY) && check_copy(amor_fd, t->hash, why, sizeof why) == COPY_GOOD)
            err = 0;
    }
    struct stat st;
    if (fstatat(amor_fd, tmp, &st, AT_SYMLINK_NOFOLLOW) == 0)
        remove_tree_at(amor_fd, tmp);
    if (err == 0)
        fsync(amor_fd); // the rename itself
    return err;
}

// Copies of other bundles (other versions of the show) that no start has used
// for this long are removed: each takes some 70 MB.
#define UNUSED_CACHE_SECONDS (30L * 24 * 60 * 60)

// Marks this bundle's copy as used now and removes the copies of other bundles
// unused for UNUSED_CACHE_SECONDS. A copy is first renamed out of the way, so a
// start of it at the same moment unpacks afresh instead of finding it half gone.
static void tidy_cache(int amor_fd, const char *hash)
{
    utimensat(amor_fd, hash, NULL, AT_SYMLINK_NOFOLLOW);
    int fd = openat(amor_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); // a position of its own
    DIR *d = fd >= 0 ? fdopendir(fd) : NULL;
    if (!d) {
        if (fd >= 0)
            close(fd);
        return;
    }
    const time_t now = time(NULL);
    struct dirent *e;
    while ((e = readdir(d)) != NULL) {
        const char *name = e->d_name;
        if (strncmp(name, ".remove-", 8) == 0) { // an interrupted removal
            remove_tree_at(amor_fd, name);
            continue;
        }
        if (strlen(name) != AMOR_BUNDLE_HASH_LEN || strspn(name, "0123456789abcdef") != AMOR_BUNDLE_HASH_LEN
            || strcmp(name, hash) == 0)
            continue;
        struct stat st;
        if (fstatat(amor_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)
            || now - st.st_mtime < UNUSED_CACHE_SECONDS)
            continue;
        char gone[64];
        snprintf(gone, sizeof gone, ".remove-%s", name);
        if (renameat(amor_fd, name, amor_fd, gone) == 0)
            remove_tree_at(amor_fd, gone);
    }
    closedir(d);
}

// The cache cannot be unpacked into at where: the system's error and the room the
// show needs, and that this run goes on from a temporary folder.
static void say_cannot_unpack(const char *where, int err, double mb)
{
    say("cannot unpack into %s (%s; %.0f MB needed); using a temporary folder for this run", where, describe(err),
        mb);
}

// A cache folder that failed to open: the reason the path checks gave (why), or,
// when they found none, the system's error.
static void say_unusable_cache(const char *real, const char *why, const char *where, int err, double mb)
{
    if (why[0])
        say("not using the cache in %s: %s; using a temporary folder for this run", real, why);
    else
        say_cannot_unpack(where, err, mb);
}

// Makes the cache copy ready to run: dir gets its path. Returns 0; EIO for a
// damaged image; EINTR when a signal stopped the unpack; -1 when the cache cannot
// be used (already said why).
static int prepare_cache(int image_fd, const struct amor_trailer *t, char *dir, size_t dir_size)
{
    char base[PATH_MAX], real[PATH_MAX], parent[PATH_MAX + 16], why[PATH_MAX * 2];
    const double mb = (double)t->unpacked_size / (1024.0 * 1024.0);
    if (!cache_home(base, sizeof base)) {
        say("no home folder to unpack into; using a temporary folder for this run");
        return -1;
    }
    int err = mkdirs(base);
    if (!realpath(base, real)) {
        say_cannot_unpack(base, err ? err : errno, mb);
        return -1;
    }
    // The cache home itself may be reached through links (a home or cache folder
    // moved to another disk): what they lead to is checked from the root down.
    int base_fd = open_checked_path(real, why, sizeof why);
    if (base_fd < 0) {
        say_unusable_cache(real, why, real, errno, mb);
        return -1;
    }
    snprintf(parent, sizeof parent, "%s/amorbox", real);
    if (forbids_programs(base_fd)) {
        say_noexec(real);
        close(base_fd);
        return -1;
    }
    if (mkdirat(base_fd, "amorbox", 0700) != 0 && errno != EEXIST) {
        say_cannot_unpack(parent, errno, mb);
        close(base_fd);
        return -1;
    }
    int amor_fd = open_folder_at(base_fd, "amorbox", parent, why, sizeof why);
    close(base_fd);
    struct stat st;
    if (amor_fd >= 0 && (fstat(amor_fd, &st) != 0 || !own_folder(&st, parent, why, sizeof why))) {
        close(amor_fd);
        amor_fd = -1;
    }
    if (amor_fd < 0) {
        say_unusable_cache(real, why, parent, errno, mb);
        return -1;
    }
    if (forbids_programs(amor_fd)) {
        say_noexec(parent);
        close(amor_fd);
        return -1;
    }
    snprintf(dir, dir_size, "%s/%s", parent, t->hash);

    // One start at a time checks, repairs and unpacks; the lock goes with the
    // handle when the show starts. Where locks are not supported, concurrent
    // starts still end with one complete copy.
    while (flock(amor_fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    int state = check_copy(amor_fd, t->hash, why, sizeof why);
    if (state == COPY_BAD) {
        say("the unpacked show in %s is damaged (%s); unpacking it again", dir, why);
        char aside[64];
        snprintf(aside, sizeof aside, ".remove-%s-%ld", t->hash, (long)getpid());
        if (renameat(amor_fd, t->hash, amor_fd, aside) != 0) {
            say("cannot move it aside (%s); using a temporary folder for this run", describe(errno));
            close(amor_fd);
            return -1;
        }
        remove_tree_at(amor_fd, aside);
    }
    if (state != COPY_GOOD) {
        err = unpack_into_cache(image_fd, t, amor_fd);
        if (err == EIO || err == EINTR) {
            close(amor_fd);
            return err;
        }
        if (err) {
            say_cannot_unpack(parent, err, mb);
            close(amor_fd);
            return -1;
        }
    }
    tidy_cache(amor_fd, t->hash);
    cache_lock_fd = amor_fd;
    return 0;
}

// A private folder in a temporary folder that allows running programs: $TMPDIR,
// /tmp or /var/tmp, checked like the cache. Returns the parent's handle with the
// new folder's name in name and the parent's path in parent, or -1 (said why).
static int temporary_folder(const char *hash, char *parent, size_t parent_size, char *name, size_t name_size)
{
    const char *tmpdir = getenv("TMPDIR");
    const char *candidates[] = {tmpdir && tmpdir[0] == '/' ? tmpdir : NULL, "/tmp", "/var/tmp"};
    char why[PATH_MAX * 2] = "";
    for (size_t i = 0; i < sizeof candidates / sizeof *candidates; ++i) {
        if (!candidates[i])
            continue;
        char real[PATH_MAX];
        if (!realpath(candidates[i], real)) {
            snprintf(why, sizeof why, "%s: %s", candidates[i], describe(errno));
            continue;
        }
        int fd = open_checked_path(real, why, sizeof why);
        if (fd < 0) {
            if (!why[0])
                snprintf(why, sizeof why, "%s: %s", real, describe(errno));
            if (i == 0)
                say("not using TMPDIR (%s): %s", real, why);
            continue;
        }
        if (forbids_programs(fd)) {
            snprintf(why, sizeof why, "%s forbids running programs (mounted noexec)", real);
            if (i == 0)
                say("not using TMPDIR (%s): its file system forbids running programs (mounted noexec)", real);
            close(fd);
            continue;
        }
        remove_stale_unpacks(fd, "amorbox", hash);
        char prefix[64];
        snprintf(prefix, sizeof prefix, "amorbox-%s-%ld", hash, (long)getpid());
        int err = make_private_folder(fd, prefix, name, name_size);
        if (err) {
            snprintf(why, sizeof why, "cannot create a folder in %s: %s", real, describe(err));
            close(fd);
            continue;
        }
        snprintf(parent, parent_size, "%s", real);
        return fd;
    }
    say("no temporary folder to run the show from (%s)", why);
    return -1;
}

// --- Starting the show ------------------------------------------------------------

// Hands the block over in a file the show reads from the start: an anonymous
// memory file (no size limit, nothing on disk), else a pipe.
static int block_fd(const char *block, size_t len)
{
    int fd = memfd_create("amor-block", 0);
    if (fd >= 0) {
        if (write(fd, block, len) == (ssize_t)len && lseek(fd, 0, SEEK_SET) == 0)
            return fd;
        close(fd);
    }
    int p[2];
    if (pipe(p) != 0)
        return -1;
    fcntl(p[1], F_SETPIPE_SZ, 1 << 16);
    if (write(p[1], block, len) != (ssize_t)len) {
        close(p[0]);
        close(p[1]);
        return -1;
    }
    close(p[1]);
    return p[0];
}

static void set_env(const char *name, const char *value)
{
    setenv(name, value, 1);
}

static void set_env_path(const char *name, const char *dir, const char *sub)
{
    char buf[PATH_MAX];
    snprintf(buf, sizeof buf, "%s/%s", dir, sub);
    set_env(name, buf);
}

// The environment of the bundled show: its own libraries first, then the system's
// (for the few it takes from there), then the carried copies of those few for a
// system that lacks them; Qt and GStreamer load only the carried plugins.
static void show_environment(const char *dir, const char *registry_dir, const char *folder, int fd)
{
    static const char *const system_dirs[] = {
        "/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu", "/lib64", "/usr/lib64", "/usr/lib", "/lib",
    };
    char libs[PATH_MAX * 4];
    size_t n = (size_t)snprintf(libs, sizeof libs, "%s/lib", dir);
    for (size_t i = 0; i < sizeof system_dirs / sizeof *system_dirs; ++i) {
        struct stat st;
        if (stat(system_dirs[i], &st) == 0 && S_ISDIR(st.st_mode) && n < sizeof libs)
            n += (size_t)snprintf(libs + n, sizeof libs - n, ":%s", system_dirs[i]);
    }
    if (n < sizeof libs)
        snprintf(libs + n, sizeof libs - n, ":%s/fallback", dir);
    set_env("LD_LIBRARY_PATH", libs);
    unsetenv("LD_PRELOAD");

    set_env_path("QT_PLUGIN_PATH", dir, "plugins");
    unsetenv("QT_QPA_PLATFORM_PLUGIN_PATH");
    unsetenv("QT_QPA_PLATFORMTHEME");
    unsetenv("QT_STYLE_OVERRIDE");
    // X11, and XWayland on Wayland desktops; no OpenGL (the show paints in software),
    // so the system's graphics drivers are never loaded into the process.
    set_env("QT_QPA_PLATFORM", "xcb");
    set_env("QT_XCB_GL_INTEGRATION", "none");

    set_env_path("GST_PLUGIN_SYSTEM_PATH_1_0", dir, "gstreamer");
    unsetenv("GST_PLUGIN_PATH_1_0");
    unsetenv("GST_PLUGIN_PATH");
    unsetenv("GST_PLUGIN_SYSTEM_PATH");
    set_env("GST_REGISTRY_FORK", "no");
    set_env_path("GST_REGISTRY_1_0", registry_dir, "gst-registry.bin");
    set_env_path("GIO_MODULE_DIR", dir, "gio");
    if (access("/etc/fonts/fonts.conf", R_OK) != 0)
        set_env_path("FONTCONFIG_FILE", dir, "fonts.conf");

    char num[16];
    snprintf(num, sizeof num, "%d", fd);
    set_env("AMOR_SLOT_FD", num);
    set_env("AMOR_SHOW_FOLDER", folder);
}

// Runs the show from a temporary folder (name in parent_fd), waits for it,
// removes the folder and ends as the show ended.
static int run_and_remove(const char *show, char **argv, int parent_fd, const char *name)
{
    pid_t pid = fork();
    if (pid < 0) {
        say("cannot start the show: %s", strerror(errno));
        remove_tree_at(parent_fd, name);
        return 1;
    }
    if (pid == 0) {
        restore_end_signals();
        execv(show, argv);
        say("cannot start the show: %s", strerror(errno));
        _exit(127);
    }
    child_pid = pid;
    if (pending_signal) // arrived before the show was there to take it
        kill(pid, pending_signal);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    remove_tree_at(parent_fd, name);
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 1;
}

int main(int argc, char **argv)
{
    (void)argc;
    me = geteuid();
    catch_end_signals();
    // The show opens windows on an X server (XWayland on Wayland desktops).
    const char *display = getenv("DISPLAY");
    if (!display || !display[0]) {
        say("the show needs a graphical desktop, and there is none here (DISPLAY is not set)");
        return 1;
    }

    // This program's own block, read through a barrier: the compiler may assume
    // nothing about the bytes the generator patched in.
    const char *slot = amor_content_slot;
    __asm__ volatile("" : "+r"(slot) : : "memory");
    const size_t block_len = strnlen(slot, AMOR_BLOCK_SIZE);

    char self[PATH_MAX];
    ssize_t self_len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (self_len <= 0) {
        say("cannot find this program's file: %s", strerror(errno));
        return 1;
    }
    self[self_len] = 0;
    char folder[PATH_MAX];
    strcpy(folder, self);
    char *slash = strrchr(folder, '/');
    if (slash == folder)
        slash[1] = 0;
    else if (slash)
        *slash = 0;

    int image_fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    struct amor_trailer t;
    off_t image_end = 0;
    if (image_fd < 0 || find_trailer(image_fd, &t, &image_end) != 0) {
        say("this program is damaged (its bundled show is missing); please ask for a new copy");
        return 1;
    }
    unsetenv("AMOR_MEDIA_FD");
    unsetenv("AMOR_MEDIA_AT");
    hand_over_media(image_fd, image_end);

    char dir[PATH_MAX + 64];
    int err = prepare_cache(image_fd, &t, dir, sizeof dir);
    if (err == EINTR)
        end_by_signal(pending_signal);
    if (err == EIO) {
        say("this program is damaged (its bundled show does not unpack); please ask for a new copy");
        return 1;
    }

    int fd = block_fd(slot, block_len);
    if (fd < 0) {
        say("cannot hand the texts to the show: %s", strerror(errno));
        return 1;
    }

    char show[PATH_MAX + 128];
    if (err == 0) {
        if (pending_signal)
            end_by_signal(pending_signal);
        show_environment(dir, dir, folder, fd);
        // The show starts with the signals as this program found them: caught
        // ones go back to their default on exec, ignored ones stay ignored.
        snprintf(show, sizeof show, "%s/amor-show", dir);
        execv(show, argv);
        // Not on a file system mounted noexec (checked before); something else
        // forbids it: try a temporary folder.
        say("cannot start the show in %s (%s); using a temporary folder for this run", dir, strerror(errno));
        close(cache_lock_fd);
    }

    // No usable cache: unpack into a temporary folder for this run only.
    char parent[PATH_MAX], name[128], tmp[PATH_MAX];
    int parent_fd = temporary_folder(t.hash, parent, sizeof parent, name, sizeof name);
    if (parent_fd < 0)
        return 1;
    int tmp_fd = openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    err = tmp_fd < 0 ? errno : unpack(image_fd, &t, tmp_fd);
    if (tmp_fd >= 0)
        close(tmp_fd);
    close(image_fd);
    if (err != 0) {
        remove_tree_at(parent_fd, name);
        if (err == EINTR)
            end_by_signal(pending_signal);
        const double mb = (double)t.unpacked_size / (1024.0 * 1024.0);
        if (err == EIO)
            say("this program is damaged (its bundled show does not unpack); please ask for a new copy");
        else
            say("cannot unpack into %s either (%s; %.0f MB needed)", parent, describe(err), mb);
        return 1;
    }
    if (snprintf(tmp, sizeof tmp, "%s/%s", parent, name) >= (int)sizeof tmp) {
        remove_tree_at(parent_fd, name);
        say("cannot run the show from %s: %s", parent, strerror(ENAMETOOLONG));
        return 1;
    }
    show_environment(tmp, tmp, folder, fd);
    snprintf(show, sizeof show, "%s/amor-show", tmp);
    return run_and_remove(show, argv, parent_fd, name);
}
