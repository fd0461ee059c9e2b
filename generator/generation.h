// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writing a show program: the carried show image with its placeholder replaced by
// a content block built from the texts, written whole into a folder as "amor.exe".
#include "expected.h"
#include "core/generator/generateerror.h"
#include "showtexts.h"

#include "core/io/io.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace amor {

inline constexpr char kProgramFileName[] = "amor.exe";

// The systems the generator writes show programs for ("linux", ...); the first is
// the default.
QStringList CarriedTargets();
QString DefaultTarget();
// The show program image the generator carries for a target (the default one when
// empty): bytes holding the placeholder once. Empty for an unknown target.
QByteArray CarriedShowImage(const QString &target = QString());
// Offset of the placeholder in the carried image (it occurs exactly once), or -1.
qsizetype PlaceholderOffset(const QString &target = QString());

// The folder a program is written to unless the user picks another: the desktop,
// or the home folder on a system without a desktop folder; empty when neither exists.
QString DesktopFolder();

// Folder-text correction before generating: a text naming an existing file or
// folder that does not end in the separator gets one appended; otherwise unchanged.
QString CorrectFolderText(const QString &folderText);

// Why GenerateShow wrote nothing: the cause as a code (a full disk and a missing
// folder ask different things of the user), the command line's English line and
// the windows' Chinese reason (generator/messages.h).
struct GenerateFailure {
    gen::GenerateError code = gen::GenerateError::None;
    QString english;
    QString chinese;
};

// Encodes the texts once, checks them and builds the block from those bytes
// (calling pump() every few thousand fill bytes so the interface stays live), and
// writes the carried image with the block in its placeholder's place to
// outputFolderText + "amor.exe" (see WritePiecesAtomically), mode 0755. Gives the
// path written, or why nothing was written: texts that do not pass CheckTexts or
// do not fit the block, no carried image or one without exactly one placeholder,
// no folder, or a file that cannot be written there.
// outputFolderText is read through folderText() after the block is built, as the
// window may have changed it meanwhile. `target` picks the carried image (the
// default one when empty). ownArea: the sender's own media as a carried area
// (ownmedia.h), written after the whole image; nothing when empty.
Expected<QString, GenerateFailure> GenerateShow(const ShowTexts &texts, const std::function<QString()> &folderText,
                                                const std::function<void()> &pump = {},
                                                const QString &target = QString(),
                                                const QByteArray &ownArea = QByteArray());

// Whether a new file may take the name path: nothing is there, or a regular file
// or a link (the entry is replaced; the file a link points to is never written).
// Anything else there (a folder, a device such as /dev/null, a named pipe, a
// socket) is refused and never replaced: the error says what it is, in one line.
Expected<void, QString> CheckOutputFile(const QString &path);

// Writes a file made of several pieces (one after the other) at path: into a new
// temporary file of its own in the same folder (created exclusively, never through
// a link), flushed, then renamed over path. Whatever path named before (a file, a
// link) is replaced as a directory entry; a link's target is never written; what
// CheckOutputFile refuses is left alone. A failure leaves no partial file and the
// old entry intact; the temporary files that writers of the same name killed
// midway left there are removed (see RemoveAbandoned).
// fault, when given, receives the kind of failure (io::Fault::None on success).
Expected<void, QString> WritePiecesAtomically(const QString &path, const QList<QByteArrayView> &pieces,
                                              bool executable, io::Fault *fault = nullptr);

// A private folder for the files of a renderer child (<temp>/Amorbox-XXXXXX, mode
// 0700), owned by the process that made it: removed with all it holds when the
// object goes, whatever became of the child. While it exists it holds a lock on
// itself, so that a later generator knows it is in use: the first ScratchFolder of
// a process removes the folders that generators killed before they could remove
// theirs left behind.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    bool isValid() const { return lock_ >= 0; }
    QString path() const { return path_; }
    QString filePath(const QString &name) const { return path_ + QLatin1Char('/') + name; }

private:
    QString path_;
    int lock_ = -1;
};

// Keeps a file locked as in use while the object lives (the lock ends with the
// process too): RemoveAbandoned leaves it alone.
class InUseLock {
public:
    explicit InUseLock(const QString &path);
    ~InUseLock();
    InUseLock(const InUseLock &) = delete;
    InUseLock &operator=(const InUseLock &) = delete;
    bool isValid() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Removes the entries of folder whose names `matches` accepts and that were left
// by a process that ended without removing them: ours (same owner), no link, of
// the kind asked for (folders or regular files), untouched for a few seconds and
// locked by nobody. Returns how many it removed.
int RemoveAbandoned(const QString &folder, const std::function<bool(const QString &)> &matches, bool folders);

} // namespace amor
