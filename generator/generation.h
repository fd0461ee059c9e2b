#pragma once
// Writing a show program: the carried show image with its placeholder replaced by
// a content block built from the texts, written whole into a folder as "amor.exe".
#include "showtexts.h"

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

struct GenerateResult {
    bool ok = false;
    QString path;  // the file written (or that would have been written)
    QString error; // one clear line when !ok
};

// Builds the block from texts (calling pump() every few thousand fill bytes so the
// interface stays live), patches a fresh copy of the carried image and writes it to
// outputFolderText + "amor.exe" through a temporary file in the same folder, mode
// 0755. Refuses (nothing written) texts that do not fit the block or contain the
// block's separators, and an image without exactly one placeholder.
// outputFolderText is read through folderText() after the block is built, as the
// window may have changed it meanwhile.
// `target` picks the carried image (the default one when empty).
GenerateResult GenerateShow(const ShowTexts &texts, const std::function<QString()> &folderText,
                            const std::function<void()> &pump = {}, const QString &target = QString());

// Checks the texts as the configuration does: each within kMaxTextBytes and free
// of the block's separators. Returns an empty string when fine, else a message
// naming the first offending text (order: 表白的话, 结束语, 爱心内部语, 献花之后的话).
QString CheckTextsForBlock(const ShowTexts &texts);

// Writes bytes to path through a temporary file in the same folder, flushed, then
// renamed into place; a failure leaves no partial file and the old file intact.
bool WriteFileAtomically(const QString &path, const QByteArray &bytes, bool executable, QString *error);
// The same for a file made of several pieces written one after the other.
bool WritePiecesAtomically(const QString &path, const QList<QByteArrayView> &pieces, bool executable, QString *error);

} // namespace amor
