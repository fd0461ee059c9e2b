// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux show program the recipient starts (amor.exe): a small static program
// that carries the content slot, followed by a compressed bundle of the show with
// the libraries and plugins it needs (bundle.h). It unpacks the bundle once into
// $XDG_CACHE_HOME/amorbox/<hash>/ (a temporary folder beside it, renamed into
// place when complete, so concurrent or interrupted starts never leave a broken
// copy), then starts the show there with the block of its own slot and its own
// folder. Where the cache cannot be written (full disk, read-only home) it says so
// and runs from a temporary folder that it removes when the show ends. Copies of
// other bundles left in the cache are removed once unused for 30 days.
#define _GNU_SOURCE
#include "bundle.h"

#include <zstd.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// The slot (slotdata.S): the placeholder and a zero, patched by the generator.
extern const char amor_content_slot[];
#define AMOR_BLOCK_SIZE 19340

static const char kProgram[] = "amor.exe";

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
};

// Fills the decompressed buffer; returns 0 at the end of the data, -1 on error.
static int stream_fill(struct stream *s)
{
    for (;;) {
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

// Reads exactly n decompressed bytes (into buf, or to fd when buf is NULL).
static int stream_read(struct stream *s, void *buf, uint64_t n, int out_fd)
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

// A path from the bundle: relative, no "." or ".." parts, no empty parts.
static int safe_path(const char *p)
{
    if (p[0] == 0 || p[0] == '/')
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

// Unpacks the payload into the existing empty folder dir. Returns 0, or an errno
// value (EIO for a damaged image).
static int unpack(int image_fd, const struct amor_trailer *t, const char *dir)
{
    int dfd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return errno;
    if (lseek(image_fd, (off_t)t->payload_offset, SEEK_SET) < 0) {
        close(dfd);
        return errno;
    }
    struct stream *s = calloc(1, sizeof *s);
    if (!s) {
        close(dfd);
        return ENOMEM;
    }
    s->fd = image_fd;
    s->left = t->payload_size;
    s->dctx = ZSTD_createDCtx();
    if (!s->dctx) {
        free(s);
        close(dfd);
        return ENOMEM;
    }
    ZSTD_DCtx_setParameter(s->dctx, ZSTD_d_windowLogMax, AMOR_BUNDLE_WINDOW_LOG);
    int err = 0;
    char path[AMOR_BUNDLE_MAX_PATH + 1];
    for (;;) {
        struct amor_entry_header h;
        errno = 0;
        if (stream_read(s, &h, sizeof h, -1) != 0) {
            err = s->corrupt ? EIO : errno;
            break;
        }
        if (h.kind == 0)
            break;
        if (h.path_len == 0 || h.path_len > AMOR_BUNDLE_MAX_PATH || stream_read(s, path, h.path_len, -1) != 0) {
            err = EIO;
            break;
        }
        path[h.path_len] = 0;
        if (strlen(path) != h.path_len || !safe_path(path)) {
            err = EIO;
            break;
        }
        const mode_t mode = h.mode & 0755;
        if (h.kind == AMOR_ENTRY_DIR) {
            if (mkdirat(dfd, path, mode | 0700) != 0 && errno != EEXIST) {
                err = errno;
                break;
            }
        } else if (h.kind == AMOR_ENTRY_FILE) {
            int fd = openat(dfd, path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode | 0600);
            if (fd < 0) {
                err = errno;
                break;
            }
            errno = 0;
            int r = stream_read(s, NULL, h.size, fd);
            int werr = s->corrupt ? EIO : errno;
            if (close(fd) != 0 && r == 0) {
                r = -1;
                werr = errno;
            }
            if (r != 0) {
                err = werr ? werr : EIO;
                break;
            }
        } else {
            err = EIO;
            break;
        }
    }
    ZSTD_freeDCtx(s->dctx);
    free(s);
    close(dfd);
    return err;
}

static int remove_entry(const char *path, const struct stat *sb, int flag, struct FTW *ftw)
{
    (void)sb;
    (void)ftw;
    if (flag == FTW_DP)
        rmdir(path);
    else
        unlink(path);
    return 0;
}

static void remove_tree(const char *dir)
{
    nftw(dir, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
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

// Removes what interrupted runs of this bundle left behind: temporary folders
// named "<kind>-<hash>-<pid>-..." whose process is gone.
static void remove_stale_unpacks(const char *parent, const char *kind, const char *hash)
{
    DIR *d = opendir(parent);
    if (!d)
        return;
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
        char path[PATH_MAX];
        if (snprintf(path, sizeof path, "%s/%s", parent, e->d_name) < (int)sizeof path)
            remove_tree(path);
    }
    closedir(d);
}

static int is_show_folder(const char *dir)
{
    char path[PATH_MAX];
    snprintf(path, sizeof path, "%s/amor-show", dir);
    return access(path, X_OK) == 0;
}

// The cache folder for this bundle: <cache>/amorbox/<hash>. Empty when there is
// no home to put it in.
static void cache_folder(const char *hash, char *parent, size_t parent_size, char *dir, size_t dir_size)
{
    parent[0] = dir[0] = 0;
    const char *xdg = getenv("XDG_CACHE_HOME");
    const char *home = getenv("HOME");
    if (xdg && xdg[0] == '/')
        snprintf(parent, parent_size, "%s/amorbox", xdg);
    else if (home && home[0] == '/')
        snprintf(parent, parent_size, "%s/.cache/amorbox", home);
    else
        return;
    snprintf(dir, dir_size, "%s/%s", parent, hash);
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

// Unpacks into the cache folder unless it is there already. Returns 0 with dir
// ready, or an errno value.
static int prepare_cache(int image_fd, const struct amor_trailer *t, const char *parent, const char *dir)
{
    if (is_show_folder(dir))
        return 0;
    int err = mkdirs(parent);
    if (err)
        return err;
    remove_stale_unpacks(parent, ".unpack", t->hash);
    char tmp[PATH_MAX];
    if (snprintf(tmp, sizeof tmp, "%s/.unpack-%s-%ld-XXXXXX", parent, t->hash, (long)getpid()) >= (int)sizeof tmp)
        return ENAMETOOLONG;
    if (!mkdtemp(tmp))
        return errno;
    err = unpack(image_fd, t, tmp);
    if (err == 0) {
        chmod(tmp, 0755);
        // On disk before it gets its final name: a power cut must not leave a
        // folder that looks complete with files that are not.
        int tfd = open(tmp, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (tfd < 0 || syncfs(tfd) != 0)
            err = errno ? errno : EIO;
        if (tfd >= 0)
            close(tfd);
    }
    if (err == 0) {
        if (rename(tmp, dir) != 0) {
            err = errno;
            // Another start finished first: use its copy.
            if ((err == EEXIST || err == ENOTEMPTY) && is_show_folder(dir))
                err = 0;
        }
    }
    if (err != 0 || access(tmp, F_OK) == 0)
        remove_tree(tmp);
    if (err == 0) {
        int pfd = open(parent, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (pfd >= 0) {
            fsync(pfd); // the rename itself
            close(pfd);
        }
    }
    return err;
}

// Copies of other bundles (other versions of the show) that no start has used
// for this long are removed: each takes some 70 MB.
#define UNUSED_CACHE_SECONDS (30L * 24 * 60 * 60)

// Marks this bundle's copy as used now and removes the copies of other bundles
// unused for UNUSED_CACHE_SECONDS. A copy is first renamed out of the way, so a
// start of it at the same moment unpacks afresh instead of finding it half gone.
static void tidy_cache(const char *parent, const char *dir, const char *hash)
{
    utimensat(AT_FDCWD, dir, NULL, 0);
    DIR *d = opendir(parent);
    if (!d)
        return;
    const time_t now = time(NULL);
    struct dirent *e;
    while ((e = readdir(d)) != NULL) {
        const char *name = e->d_name;
        char path[PATH_MAX], gone[PATH_MAX];
        if (snprintf(path, sizeof path, "%s/%s", parent, name) >= (int)sizeof path)
            continue;
        if (strncmp(name, ".remove-", 8) == 0) { // an interrupted removal
            remove_tree(path);
            continue;
        }
        if (strlen(name) != AMOR_BUNDLE_HASH_LEN || strspn(name, "0123456789abcdef") != AMOR_BUNDLE_HASH_LEN
            || strcmp(name, hash) == 0)
            continue;
        struct stat st;
        if (lstat(path, &st) != 0 || !S_ISDIR(st.st_mode) || now - st.st_mtime < UNUSED_CACHE_SECONDS)
            continue;
        if (snprintf(gone, sizeof gone, "%s/.remove-%s", parent, name) >= (int)sizeof gone)
            continue;
        if (rename(path, gone) == 0)
            remove_tree(gone);
    }
    closedir(d);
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

static volatile sig_atomic_t child_pid;

static void forward_signal(int sig)
{
    if (child_pid > 0)
        kill(child_pid, sig);
}

// Runs the show from a temporary folder, waits for it, removes the folder and
// ends as the show ended.
static int run_and_remove(const char *show, char **argv, const char *tmp)
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = forward_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, NULL);
    sigaction(SIGTERM, &sa, NULL);
    sigaction(SIGHUP, &sa, NULL);
    sigaction(SIGQUIT, &sa, NULL);
    pid_t pid = fork();
    if (pid < 0) {
        say("cannot start the show: %s", strerror(errno));
        remove_tree(tmp);
        return 1;
    }
    if (pid == 0) {
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        execv(show, argv);
        say("cannot start the show: %s", strerror(errno));
        _exit(127);
    }
    child_pid = pid;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    remove_tree(tmp);
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 1;
}

int main(int argc, char **argv)
{
    (void)argc;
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

    char parent[PATH_MAX], dir[PATH_MAX];
    cache_folder(t.hash, parent, sizeof parent, dir, sizeof dir);
    int err = dir[0] ? prepare_cache(image_fd, &t, parent, dir) : ENOENT;
    if (err == EIO) {
        say("this program is damaged (its bundled show does not unpack); please ask for a new copy");
        return 1;
    }

    int fd = block_fd(slot, block_len);
    if (fd < 0) {
        say("cannot hand the texts to the show: %s", strerror(errno));
        return 1;
    }

    char show[PATH_MAX + 16];
    const double mb = (double)t.unpacked_size / (1024.0 * 1024.0);
    if (err == 0) {
        tidy_cache(parent, dir, t.hash);
        show_environment(dir, dir, folder, fd);
        snprintf(show, sizeof show, "%s/amor-show", dir);
        execv(show, argv);
        // A cache on a file system that forbids running programs: try a temporary folder.
        say("cannot start the show in %s (%s); using a temporary folder for this run", dir, strerror(errno));
    } else if (dir[0]) {
        say("cannot unpack into %s (%s; %.0f MB needed); using a temporary folder for this run", parent,
            describe(err), mb);
    } else {
        say("no home folder to unpack into; using a temporary folder for this run");
    }

    // No usable cache: unpack into a temporary folder for this run only.
    const char *tmpdir = getenv("TMPDIR");
    char tmp[PATH_MAX];
    if (!tmpdir || tmpdir[0] != '/')
        tmpdir = "/tmp";
    remove_stale_unpacks(tmpdir, "amorbox", t.hash);
    snprintf(tmp, sizeof tmp, "%s/amorbox-%s-%ld-XXXXXX", tmpdir, t.hash, (long)getpid());
    if (!mkdtemp(tmp)) {
        say("cannot create a temporary folder in %s: %s", tmpdir, describe(errno));
        return 1;
    }
    err = unpack(image_fd, &t, tmp);
    close(image_fd);
    if (err != 0) {
        remove_tree(tmp);
        if (err == EIO)
            say("this program is damaged (its bundled show does not unpack); please ask for a new copy");
        else
            say("cannot unpack into %s either (%s; %.0f MB needed)", tmpdir, describe(err), mb);
        return 1;
    }
    show_environment(tmp, tmp, folder, fd);
    snprintf(show, sizeof show, "%s/amor-show", tmp);
    return run_and_remove(show, argv, tmp);
}
