// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Running Windows programs under Wine from the tests (the prefix and scripts in
// tests/win32), and reading what they wrote.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace wine {

struct Run {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// Runs PROGRAM.exe with args under Wine (no display) in the folder dir.
inline Run Exe(const QString &exe, const QStringList &args, const QString &dir, int timeoutMs = 240000)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral(AMOR_WINE_SCRIPTS "/wine-run.sh"), QStringList{QStringLiteral(AMOR_WINE_DIR), exe} + args);
    Run r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Runs a program on a virtual screen with a compositing manager for `seconds`,
// screenshots at `shots` (seconds after start, comma-separated) into
// AMOR_WINE_DIR/shot-<s>.png; the output says "running" or "exited <code>".
// With waitFor (a file pattern), the seconds count from when such a file appears.
// Without compositor, no compositing manager runs on that screen.
inline Run Screen(const QString &exe, const QString &size, int seconds, const QString &shots,
                  const QString &waitFor = QString(), bool compositor = true)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!waitFor.isEmpty())
        env.insert(QStringLiteral("AMOR_WAIT_FOR"), waitFor);
    if (!compositor)
        env.insert(QStringLiteral("AMOR_NO_COMPOSITOR"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(AMOR_WINE_SCRIPTS "/wine-screen.sh"),
            QStringList{QStringLiteral(AMOR_WINE_DIR), size, QString::number(seconds), shots, exe});
    Run r;
    if (!p.waitForFinished((seconds + 300) * 1000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

inline QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace wine
