// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writing a show program: the carried show image with its placeholder replaced by
// a content block built from the texts, written whole into a folder as "amor.exe".
#include "expected.h"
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

// Builds the block from texts (calling pump() every few thousand fill bytes so the
// interface stays live), patches a fresh copy of the carried image and writes it to
// outputFolderText + "amor.exe" (see WritePiecesAtomically), mode 0755. Gives the
// path written, or one clear line saying why nothing was written: texts that do
// not pass CheckTexts or do not fit the block, an image without exactly one
// placeholder, a folder that cannot be written.
// outputFolderText is read through folderText() after the block is built, as the
// window may have changed it meanwhile. `target` picks the carried image (the
// default one when empty). ownArea: the sender's own media as a carried area
// (ownmedia.h), written after the whole image; nothing when empty.
Expected<QString, QString> GenerateShow(const ShowTexts &texts, const std::function<QString()> &folderText,
                                        const std::function<void()> &pump = {}, const QString &target = QString(),
                                        const QByteArray &ownArea = QByteArray());

// Writes a file made of several pieces (one after the other) at path: into a new
// temporary file of its own in the same folder (created exclusively, never through
// a link), flushed, then renamed over path. Whatever path named before (a file, a
// link) is replaced as a directory entry; a link's target is never written. A
// failure leaves no partial file and the old entry intact.
Expected<void, QString> WritePiecesAtomically(const QString &path, const QList<QByteArrayView> &pieces,
                                              bool executable);

} // namespace amor
