// `amorbox texts`: prints the saved texts as JSON, or checks and saves new ones.
#include "settingsstore.h"

#include "textsjson.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace amor {

namespace {

// 1 << 20 = 1048576 bytes, far above what four texts need.
constexpr qint64 kMaxTextsFileSize = 1 << 20;

// Returns 1 so that callers can end with return Fail(...); the message goes out as UTF-8.
int Fail(const QString &s)
{
    std::fprintf(stderr, "amorbox: %s\n", s.toUtf8().constData());
    return 1;
}

// Opens the store for one command: no wait (no window is waiting to paint), and a
// store that cannot be opened ends the command with exit code 1 instead of the
// program with 0, so scripts see the failure.
class CommandSession {
public:
    // Keeps the store's notice hook, exit hook and open wait, then sets no wait and an exit hook
    // that does nothing, so a failed open returns here instead of ending the program.
    explicit CommandSession(SettingsStore &store)
        : store_(store), notice_(store.noticeHook()), exit_(store.exitHook()), wait_(store.openWaitMs())
    {
        store_.setOpenWaitMs(0);
        store_.setExitHook([](int) {});
        // A notice hook is put in only when none was set; it prints the title and text as one
        // stderr line.
        if (!notice_)
            store_.setNoticeHook([](int, const QString &title, const QString &text) {
                std::fprintf(stderr, "amorbox: %s %s\n", title.toUtf8().constData(), text.toUtf8().constData());
            });
    }
    // Puts the three saved settings back, on every return path after the session is made.
    ~CommandSession()
    {
        store_.setOpenWaitMs(wait_);
        store_.setExitHook(exit_);
        store_.setNoticeHook(notice_);
    }
    // True when the store is open after the call, whatever the hooks reported.
    bool open() { return store_.EnsureOpen(); }

private:
    SettingsStore &store_;
    SettingsStore::NoticeHook notice_;
    SettingsStore::ExitHook exit_;
    int wait_;
};

const char kUsage[] = "usage: amorbox texts [--folder DIR] [--set FILE]";

} // namespace

int RunTextsCommand(const QStringList &argsIn)
{
    // A copy, so that a leading "texts" can be dropped; the arguments work with or without it.
    QStringList args = argsIn;
    if (!args.isEmpty() && args.first() == QLatin1String("texts"))
        args.removeFirst();
    QString setFile, folder;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // Each option takes the next argument; a repeated one overrides the earlier, and an option
        // given last with no value falls through to the error below.
        if ((a == QLatin1String("--set") || a == QLatin1String("--folder")) && i + 1 < args.size()) {
            (a == QLatin1String("--set") ? setFile : folder) = args[++i];
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            // Help stops at once with exit code 0, whatever came before it.
            std::printf("%s\n", kUsage);
            return 0;
        } else {
            return Fail(QStringLiteral("texts: unexpected argument \"%1\" (%2)").arg(a, QLatin1String(kUsage)));
        }
    }

    ShowTexts texts;
    if (!setFile.isEmpty()) {
        // Read and check everything before the store is touched.
        QFile f(setFile);
        if (!f.open(QIODevice::ReadOnly))
            return Fail(QStringLiteral("cannot read %1: %2").arg(setFile, f.errorString()));
        // The size is checked before anything is read: a file of 1048577 bytes is refused.
        if (f.size() > kMaxTextsFileSize)
            return Fail(QStringLiteral("%1 is too large for four texts").arg(setFile));
        QString error;
        // At most kMaxTextsFileSize bytes are read and parsed.
        if (!ParseTextsJson(f.read(kMaxTextsFileSize), &texts, &error))
            return Fail(QStringLiteral("%1: %2").arg(setFile, error));
        // An empty string means the texts pass the store's check.
        if (const QString problem = CheckTextsForStore(texts); !problem.isEmpty())
            return Fail(problem);
    }

    SettingsStore &store = SettingsStore::instance();
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        return Fail(QStringLiteral("folder %1 does not exist").arg(folder));
    // The folder is changed only while the store is not open; an open store keeps its folder, and
    // store.folder() in the messages names it.
    if (!folder.isEmpty() && !store.isOpen())
        store.setFolder(folder);
    CommandSession session(store);
    if (!session.open())
        return 1;
    if (!setFile.isEmpty()) {
        if (!store.SaveTexts(texts))
            return Fail(QStringLiteral("could not save the texts in %1").arg(store.folder()));
        return 0;
    }
    store.LoadTexts();
    // The JSON is written as is to stdout and flushed, so it reaches a pipe before the program
    // ends.
    const QByteArray json = TextsToJson(store.currentTexts());
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    std::fflush(stdout);
    return 0;
}

} // namespace amor
