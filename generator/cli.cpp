// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli.h"

#include "contentblock.h"
#include "coverage.h"
#include "generation.h"
#include "sendermedia.h"
#include "placeholder.h"
#include "textcheck.h"
#include "textscommand.h"
#include "common/textsjson.h"
#include "preview.h"
#include "videoexport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace amor {

namespace {

// Writes the text as UTF-8 to stdout and flushes at once, so what a command printed is out before
// it goes on or returns.
void Out(const QString &s)
{
    std::fputs(s.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Printed unchanged on stdout by --help, -h and help, with exit code 0.
const char kUsage[] =
    "Usage: amorbox [COMMAND]\n"
    "Without a command, opens the generator's window.\n"
    "\n"
    "Commands:\n"
    "  generate [--out DIR] [--texts FILE] [--target windows|linux] [--picture FILE]\n"
    "        [--music FILE]\n"
    "        Write amor.exe into DIR (default: your desktop folder). FILE is UTF-8 JSON\n"
    "        {\"confession\":..,\"closing\":..,\"heartWords\":..,\"afterFlowers\":..};\n"
    "        without it, the texts saved in the generator are used. The target is the\n"
    "        recipient's computer (default: windows; linux: one file that needs nothing\n"
    "        installed). --picture (a JPEG or PNG, at most 20 MB; wider than 2560 pixels\n"
    "        is scaled down) and --music (an MP3, at most 20 MB) are carried inside\n"
    "        amor.exe as the show's backdrop and song.\n"
    "  inspect FILE\n"
    "        Print the texts inside a written amor.exe (for either computer) as JSON, and\n"
    "        on stderr the picture and song it carries (kind, size, CRC-32); a damaged\n"
    "        carried part is reported and the exit status is 1.\n"
    "  texts [--set FILE]\n"
    "        Print the generator's saved texts as JSON, or check and save FILE.\n"
    "  video [--out FILE.mp4] [--texts FILE] [--size 1920x1080|1280x720|WxH] [--fps N]\n"
    "        [--date YYYY-MM-DD] [--seed N] [--music FILE] [--picture FILE]\n"
    "        Export the show as an MP4 video (default: amor.mp4 in your desktop folder,\n"
    "        1920x1080, 30 frames a second, today's date). --music puts your own song\n"
    "        (any file ffmpeg reads) under the video instead of the show's music, --picture\n"
    "        your own backdrop (as for generate). Needs ffmpeg.\n"
    "  preview [--texts FILE] --at confession|afterFlowers|heart|closing --out FILE.png\n"
    "        [--size WxH] [--picture FILE]\n"
    "        Write the screen as the show draws it (default 1920x1080) at one moment: the\n"
    "        confession scrolling, the words after the flowers, the heart with its words or\n"
    "        the closing words. Without FILE, the saved texts are used.\n"
    "  --help, --version\n";

// The show draws a box for every character its fonts lack: tell the sender which,
// text by text. The program is written all the same.
void WarnAboutUndrawableCharacters(const ShowTexts &texts, const QString &target)
{
    // Each text in kTextRows is checked against the target's fonts. A text with undrawable
    // characters gets one stderr line naming them with their codes, its JSON name and its key. The
    // exit code is not affected.
    for (const TextRow &row : kTextRows)
        if (const QString chars = UncoveredCharacters(texts[row.id], target); !chars.isEmpty())
            std::fprintf(stderr,
                         "amorbox: warning: the %s show cannot draw %s in %s (%s): it shows a box instead\n",
                         target.toUtf8().constData(), DescribeCharacters(chars).toUtf8().constData(), row.json,
                         row.key);
}

// Parses the options, then reads the texts and the sender's media, settles the output folder and
// writes the program. The font warnings are given, and the written path is printed on stdout, only
// after a successful write.
int Generate(const QStringList &args)
{
    QString outDir;
    QString textsFile;
    QString target = DefaultTarget();
    OwnMediaChoice own;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // Each option takes the argument after it. An option given last, with nothing after it,
        // falls through to the final branch and fails as an unexpected argument: generate --out
        // ends with unexpected argument "--out".
        if ((a == QLatin1String("--out") || a == QLatin1String("--texts")) && i + 1 < args.size()) {
            // An empty name would silently mean the desktop or the saved texts.
            if (args[i + 1].isEmpty())
                return Fail(QStringLiteral("generate: %1 needs %2 (see amorbox --help)")
                                .arg(a, a == QLatin1String("--out") ? QStringLiteral("a folder")
                                                                    : QStringLiteral("a file name")));
            (a == QLatin1String("--out") ? outDir : textsFile) = args[++i];
        } else if ((a == QLatin1String("--picture") || a == QLatin1String("--music")) && i + 1 < args.size()) {
            (a == QLatin1String("--picture") ? own.picture : own.music) = args[++i];
        } else if (a == QLatin1String("--target") && i + 1 < args.size()) {
            // A later --target replaces an earlier one. Each name is checked against the carried
            // images at once, so an unknown one fails before any texts are read.
            target = args[++i];
            if (!CarriedTargets().contains(target))
                return Fail(QStringLiteral("generate: unknown target \"%1\" (known: %2)")
                                .arg(target, CarriedTargets().join(QLatin1String(", "))));
        } else {
            return Fail(QStringLiteral("generate: unexpected argument \"%1\" (see amorbox --help)").arg(a));
        }
    }
    const auto commandTexts = CommandTexts(textsFile);
    if (!commandTexts)
        return Fail(commandTexts.error());
    const ShowTexts &texts = *commandTexts;
    // Picture and song are checked and prepared before any folder is looked at; a failure is
    // reported in its English wording.
    const auto ownMedia = PrepareOwnMedia(own);
    if (!ownMedia)
        return Fail(ownMedia.error().en);

    // Without --out, the desktop folder is used, or the home folder when there is no desktop.
    if (outDir.isEmpty()) {
        outDir = DesktopFolder();
        if (outDir.isEmpty())
            return Fail(QStringLiteral("no desktop or home folder; choose a folder with --out DIR"));
    }
    const QFileInfo dirInfo(outDir);
    if (!dirInfo.exists())
        return Fail(QStringLiteral("folder %1 does not exist").arg(outDir));
    if (!dirInfo.isDir())
        return Fail(QStringLiteral("%1 is not a folder").arg(outDir));
    // GenerateShow puts the program's file name straight after this text, so an existing folder
    // gets a trailing separator: "/tmp/out" becomes "/tmp/out/".
    const QString folder = CorrectFolderText(outDir);
    // The callback returns the settled folder and the pump is left empty. OwnMediaArea gives the
    // bytes to be carried after the image.
    const auto written = GenerateShow(texts, [&] { return folder; }, {}, target, OwnMediaArea(*ownMedia));
    if (!written)
        return Fail(written.error().english);
    WarnAboutUndrawableCharacters(texts, target);
    WarnAboutLineSeparators(texts);
    // The path is printed absolute, with . and .. segments resolved, on a line of its own.
    Out(QDir::cleanPath(QFileInfo(*written).absoluteFilePath()) + QLatin1Char('\n'));
    return 0;
}

int Inspect(const QStringList &args)
{
    if (args.size() != 1)
        return Fail(QStringLiteral("inspect: give exactly one FILE"));
    QFile f(args[0]);
    if (!f.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("cannot read %1: %2").arg(args[0], f.errorString()));
    // A show for either computer: the carried image that the file matches outside
    // its text block, possibly followed by the sender's own media. A file of no
    // carried image's size (plus at most an area's) is not read at all.
    bool knownSize = false;
    // The size test runs before anything is read. The file must be at least one carried image's
    // size and exceed it by no more than carried::kMaxAreaBytes: an image of 100 bytes admits
    // files of 100 to 100 + kMaxAreaBytes bytes.
    for (const QString &target : CarriedTargets()) {
        const qint64 image = CarriedShowImage(target).size();
        knownSize = knownSize || (f.size() >= image && f.size() - image <= qint64(carried::kMaxAreaBytes));
    }
    if (!knownSize)
        return Fail(QStringLiteral("%1 is not a show program written by this generator").arg(args[0]));
    const QByteArray bytes = f.readAll();
    qsizetype at = -1;
    qsizetype imageSize = 0;
    // The first carried image whose bytes match the file everywhere except the kBlockSize bytes at
    // its placeholder offset wins. Targets whose placeholder was not found, or whose image is
    // larger than the file, are skipped, which also keeps both comparisons inside the file.
    for (const QString &target : CarriedTargets()) {
        const QByteArray candidate = CarriedShowImage(target);
        const qsizetype offset = PlaceholderOffset(target);
        if (offset < 0 || candidate.size() > bytes.size())
            continue;
        if (std::equal(bytes.begin(), bytes.begin() + offset, candidate.begin())
            && std::equal(bytes.begin() + offset + kBlockSize, bytes.begin() + candidate.size(),
                          candidate.begin() + offset + kBlockSize)) {
            at = offset;
            imageSize = candidate.size();
            break;
        }
    }
    if (at < 0)
        return Fail(QStringLiteral("%1 is not a show program written by this generator").arg(args[0]));
    const QByteArray block = bytes.mid(at, kBlockSize);
    // A block still equal to the placeholder means the image was copied without any texts written
    // into it.
    if (block == PlaceholderBytes())
        return Fail(QStringLiteral("%1 holds no texts yet: it is the show program as built, not a written one").arg(args[0]));
    const QList<QByteArray> fields = ParseContentBlock(block);
    // A written block parses into exactly four fields and carries the end marker; anything else is
    // reported as damaged rather than printed.
    if (fields.size() != 4 || !block.contains(kEndMarker))
        return Fail(QStringLiteral("%1 holds a damaged text block").arg(args[0]));
    // Each field's display lines joined with "\n".
    ShowTexts texts = TextsFromFields(fields);
    // The texts go to stdout even when the carried part below turns out damaged.
    Out(QString::fromUtf8(TextsToJson(texts)));
    // What the sender carried after the image.
    if (bytes.size() == imageSize)
        return 0;
    const std::string_view area(bytes.constData() + imageSize, size_t(bytes.size() - imageSize));
    std::string why;
    // Everything after the image is parsed as the carried area. On failure the texts are already
    // printed, the reason from why goes to stderr, and the status is 1.
    const auto media = carried::Parse(area, &why);
    if (!media) {
        std::fprintf(stderr,
                     "amorbox: %s carries a damaged picture and song part (%zu bytes; %s): the show ignores it "
                     "and plays its built-in media\n",
                     args[0].toUtf8().constData(), area.size(), why.c_str());
        return 1;
    }
    // One stderr line per carried entry: kind, format, size, and its CRC-32 as eight hex digits.
    for (const carried::Entry &e : media->entries)
        std::fprintf(stderr, "carried: %s, %s, %zu bytes, CRC-32 %08x\n", carried::KindName(e.kind),
                     carried::FormatName(e.format), e.bytes.size(), unsigned(e.crc));
    return 0;
}

} // namespace

// Dispatches on the first argument and hands every later one to the command. Help and version
// print on stdout and return 0; an empty or unknown command fails.
int RunCommandLine(const QStringList &args)
{
    if (args.isEmpty())
        return Fail(QStringLiteral("no command given (see amorbox --help)"));
    const QString &cmd = args.first();
    const QStringList rest = args.mid(1);
    if (cmd == QLatin1String("--help") || cmd == QLatin1String("-h") || cmd == QLatin1String("help")) {
        Out(QString::fromLatin1(kUsage));
        return 0;
    }
    if (cmd == QLatin1String("--version")) {
        Out(QStringLiteral("amorbox %1\n").arg(QCoreApplication::applicationVersion()));
        return 0;
    }
    if (cmd == QLatin1String("generate"))
        return Generate(rest);
    if (cmd == QLatin1String("inspect"))
        return Inspect(rest);
    if (cmd == QLatin1String("texts"))
        return RunTextsCommand(rest);
    if (cmd == QLatin1String("video"))
        return RunVideoCommand(rest);
    if (cmd == QLatin1String("preview"))
        return RunPreviewCommand(rest);
    return Fail(QStringLiteral("unknown command \"%1\" (see amorbox --help)").arg(cmd));
}

} // namespace amor
