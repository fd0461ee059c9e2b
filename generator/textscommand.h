// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The texts the commands work on: read from a JSON file or from the store, with
// the command line's one-line messages, and `amorbox texts` itself. Every command
// (generate, video, preview, texts) takes its texts through here.
#include "expected.h"
#include "settingsstore.h"
#include "showtexts.h"

#include <QString>
#include <QStringList>

namespace amor {

// `amorbox texts [--folder DIR] [--set FILE]`: args are what follows "texts".
// Returns the exit code.
int RunTextsCommand(const QStringList &args);

// Why the store in folder did not open, in the command line's words (one line).
QString StoreProblemMessage(StoreProblem problem, const QString &folder);

// The four texts of a JSON file (at most 1 MB), or why not (one line).
Expected<ShowTexts, QString> ReadTextsFile(const QString &file);

// The texts a command works on: those of `textsFile`, or the saved ones when it
// is empty; checked as the show needs them. The error is one line.
Expected<ShowTexts, QString> CommandTexts(const QString &textsFile);

// One warning line on stderr for every text that holds "|": the show starts a new
// line there, as the text block separates a text's lines with it.
void WarnAboutLineSeparators(const ShowTexts &texts);

// Prints "amorbox: <why>" on stderr and gives exit code 1: how every command
// reports the one line that ends it.
int Fail(const QString &why);

} // namespace amor
