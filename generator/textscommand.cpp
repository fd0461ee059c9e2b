// SPDX-License-Identifier: GPL-3.0-or-later
// The texts the commands work on (a JSON file or the saved ones), and `amorbox
// texts`: prints the saved texts as JSON, or checks and saves new ones.
#include "textscommand.h"

#include "block.h"
#include "context.h"
#include "textcheck.h"
#include "common/textsjson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace amor {

namespace {

// 1 << 20 = 1048576 bytes, the 1 MB the header names.
constexpr qint64 kMaxTextsFileSize = 1 << 20;

const char kUsage[] = "usage: amorbox texts [--folder DIR] [--set FILE]";

} // namespace

// Returns the exit code, so a command can end with return Fail(...).
int Fail(const QString &why)
{
    std::fprintf(stderr, "amorbox: %s\n", why.toUtf8().constData());
    return 1;
}

Expected<ShowTexts, QString> ReadTextsFile(const QString &file)
{
    QFile f(file);
    // The error names the file and Qt's reason for the failed open.
    if (!f.open(QIODevice::ReadOnly))
        return Unexpected{QStringLiteral("cannot read %1: %2").arg(file, f.errorString())};
    // The size is checked before reading, so a file of 1048577 bytes is refused unread.
    if (f.size() > kMaxTextsFileSize)
        return Unexpected{QStringLiteral("%1 is too large for four texts").arg(file)};
    ShowTexts texts;
    QString error;
    // At most one byte past the limit is read; the parser gets only what was read.
    if (!ParseTextsJson(f.read(kMaxTextsFileSize + 1), &texts, &error))
        return Unexpected{QStringLiteral("%1: %2").arg(file, error)};
    return texts;
}

Expected<ShowTexts, QString> CommandTexts(const QString &textsFile)
{
    ShowTexts texts;
    // An empty textsFile means the saved texts, not an empty file.
    if (!textsFile.isEmpty()) {
        const auto read = ReadTextsFile(textsFile);
        if (!read)
            return read;
        texts = *read;
    } else {
        // The saved texts, read at once (no window waits to paint).
        GeneratorContext context;
        // On a failed open the message names the store's own folder, which may be the default one
        // rather than any folder the caller had in mind.
        if (const auto opened = context.store().open(); !opened)
            return Unexpected{StoreProblemMessage(opened.error(), context.store().folder())};
        context.loadTexts();
        texts = context.currentTexts();
    }
    // Both branches go through the same check, so saved texts that would not pass it are refused
    // as a file's would be.
    if (const auto fault = CheckTexts(texts))
        return Unexpected{EnglishMessage(*fault)};
    return texts;
}

QString StoreProblemMessage(StoreProblem problem, const QString &folder)
{
    // The folder is shown with the platform's separators in every message.
    const QString where = QDir::toNativeSeparators(folder);
    switch (problem) {
    case StoreProblem::Busy:
        return QStringLiteral("another Amorbox generator is running with the saved texts in %1; close it first")
            .arg(where);
    case StoreProblem::Damaged:
        return QStringLiteral("the saved texts in %1 are damaged (bak.qy, bak.EDT); delete the files starting with "
                              "\"bak\" there to start again with the default texts")
            .arg(where);
    case StoreProblem::Unreadable:
        return QStringLiteral("the saved texts in %1 cannot be read: permission denied (check the permissions of "
                              "bak.qy, bak.EDT and the folder)")
            .arg(where);
    case StoreProblem::CompanionOnly:
        return QStringLiteral("%1 holds bak.EDT but no bak.qy: the saved texts cannot be read without bak.qy; put "
                              "bak.qy back (bak.EDT was left as it is)")
            .arg(where);
    case StoreProblem::CannotCreate:
        return QStringLiteral("cannot create the saved texts in %1; check that the folder is writable").arg(where);
    }
    // Reached only for a value outside the enum; the message is then the folder alone.
    return where;
}

void WarnAboutLineSeparators(const ShowTexts &texts)
{
    // Tests every text in the table's order, so the warnings come in that order, one line for each
    // text holding the separator.
    for (const TextRow &row : kTextRows)
        if (texts[row.id].contains(QLatin1Char(kLineSeparator)))
            std::fprintf(stderr, "amorbox: warning: \"%c\" in %s (%s) starts a new line in the show, as a line "
                                 "break does\n",
                         kLineSeparator, row.json, row.key);
}

int RunTextsCommand(const QStringList &argsIn)
{
    QStringList args = argsIn;
    if (!args.isEmpty() && args.first() == QLatin1String("texts"))
        args.removeFirst();
    QString setFile, folder;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // Each option takes the next argument; a repeated one overrides the earlier, and one given
        // last with no value falls through to the error below.
        if ((a == QLatin1String("--set") || a == QLatin1String("--folder")) && i + 1 < args.size()) {
            (a == QLatin1String("--set") ? setFile : folder) = args[++i];
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            // Help ends at once with exit code 0, whatever came before it.
            std::printf("%s\n", kUsage);
            return 0;
        } else {
            return Fail(QStringLiteral("texts: unexpected argument \"%1\" (%2)").arg(a, QLatin1String(kUsage)));
        }
    }

    ShowTexts texts;
    if (!setFile.isEmpty()) {
        // Read and check everything before the store is touched.
        const auto read = ReadTextsFile(setFile);
        if (!read)
            return Fail(read.error());
        texts = *read;
        // In English, as every command's messages (the window keeps its own).
        if (const auto fault = CheckTexts(texts))
            return Fail(EnglishMessage(*fault));
    }

    // An empty folder skips this check and leaves the context to the store's default folder.
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        return Fail(QStringLiteral("folder %1 does not exist").arg(folder));
    GeneratorContext context(folder);
    // Opening takes the folder's lock first, so a second generator gets Busy before any file is
    // read.
    if (const auto opened = context.store().open(); !opened)
        return Fail(StoreProblemMessage(opened.error(), context.store().folder()));
    if (!setFile.isEmpty()) {
        // The store's own reason is added after the folder it names.
        if (const auto saved = context.saveTexts(texts); !saved)
            return Fail(QStringLiteral("could not save the texts in %1: %2").arg(context.store().folder(), saved.error()));
        // The warning comes only after a save that worked, and goes to stderr.
        WarnAboutLineSeparators(texts);
        return 0;
    }
    context.loadTexts();
    // The texts as saved (so that they can be given back unchanged); what the show
    // makes of a "|" in them, `inspect` prints and the warning says.
    WarnAboutLineSeparators(context.currentTexts());
    // Warnings go to stderr and the JSON alone to stdout, so the output can be saved and given
    // back with --set.
    const QByteArray json = TextsToJson(context.currentTexts());
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    // Flushed at once, so the JSON reaches a pipe before the program ends.
    std::fflush(stdout);
    return 0;
}

} // namespace amor
