// SPDX-License-Identifier: GPL-3.0-or-later
// Build helper: writes the placeholder bytes to a file (for the show's slot), and
// checks that a program holds the placeholder exactly once.
#include "placeholder.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QByteArray &placeholder = amor::PlaceholderBytes();
    if (args.size() == 3 && args[1] == QLatin1String("--write")) {
        QFile out(args[2]);
        if (out.exists() && out.open(QIODevice::ReadOnly) && out.readAll() == placeholder)
            return 0; // unchanged: keep the timestamp so nothing rebuilds
        out.close();
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(placeholder) != placeholder.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(args[2]));
            return 1;
        }
        return 0;
    }
    if (args.size() == 3 && args[1] == QLatin1String("--check")) {
        QFile in(args[2]);
        if (!in.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(args[2]));
            return 1;
        }
        const QByteArray image = in.readAll();
        int count = 0;
        for (qsizetype at = image.indexOf(placeholder); at >= 0; at = image.indexOf(placeholder, at + placeholder.size()))
            ++count;
        if (count != 1) {
            std::fprintf(stderr, "%s holds the content placeholder %d times; it must hold it exactly once\n",
                         qPrintable(args[2]), count);
            return 1;
        }
        return 0;
    }
    std::fprintf(stderr, "usage: amor-placeholder --write FILE | --check PROGRAM\n");
    return 2;
}
