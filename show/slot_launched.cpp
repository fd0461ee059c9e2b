// SPDX-License-Identifier: GPL-3.0-or-later
// The content slot of the show that the Linux launcher starts. The launcher
// carries the slot (the one the generator patches) and hands its block over in a
// file descriptor named by AMOR_SLOT_FD, together with its own folder in
// AMOR_SHOW_FOLDER, and the sender's carried media (if any) in AMOR_MEDIA_FD and
// AMOR_MEDIA_AT. This program holds no placeholder of its own, so the image
// that carries it still holds the placeholder exactly once.
#include "show/slot.h"

#include "contentblock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <unistd.h>

namespace amor {

namespace {

// Reads the environment variable once and removes it, so nothing the show starts
// inherits it.
QByteArray TakeEnv(const char *name)
{
    const QByteArray value = qgetenv(name);
    qunsetenv(name);
    return value;
}

} // namespace

QByteArray ReadContentSlot()
{
    static const QByteArray block = [] {
        bool ok = false;
        const int fd = TakeEnv("AMOR_SLOT_FD").toInt(&ok);
        if (!ok || fd < 3)
            return QByteArray();
        // At most the slot's size: what the launcher read up to its zero.
        QByteArray bytes(kBlockSize, Qt::Uninitialized);
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        ::close(fd);
        bytes.truncate(got);
        return bytes;
    }();
    // For the launcher's tests: what this program read, written where they ask:
    // the folder, the confession as decoded here (with the carried ICU), the block.
    static const bool probed = [] {
        const QString probe = QString::fromLocal8Bit(TakeEnv("AMOR_SHOW_PROBE"));
        if (probe.isEmpty())
            return false;
        QSaveFile out(probe);
        if (out.open(QIODevice::WriteOnly)) {
            const QString confession = TextsFromFields(ParseContentBlock(block)).confession;
            out.write(ShowFolder().toUtf8() + '\n' + confession.toUtf8().toHex() + '\n' + block);
            out.commit();
        }
        return true;
    }();
    Q_UNUSED(probed);
    return block;
}

carried::Media CarriedMediaOfProgram()
{
    // AMOR_MEDIA_FD: a descriptor open on the launcher's own file; AMOR_MEDIA_AT:
    // where its image (launcher, bundle and trailer) ends and carried media begin.
    static const carried::Media media = [] {
        bool okFd = false, okAt = false;
        const int fd = TakeEnv("AMOR_MEDIA_FD").toInt(&okFd);
        const qint64 at = TakeEnv("AMOR_MEDIA_AT").toLongLong(&okAt);
        if (!okFd || fd < 3)
            return carried::Media{};
        QFile file;
        carried::Media found;
        if (okAt && at > 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            const CarriedRead r = ReadCarriedMedia(file, at);
            if (r.media)
                found = *r.media;
        } else {
            ::close(fd);
        }
        return found;
    }();
    return media;
}

QString ShowFolder()
{
    static const QString folder = [] {
        const QString given = QString::fromLocal8Bit(TakeEnv("AMOR_SHOW_FOLDER"));
        if (!given.isEmpty() && QFileInfo(given).isDir())
            return QDir::cleanPath(given);
        return QCoreApplication::applicationDirPath();
    }();
    return folder;
}

} // namespace amor
