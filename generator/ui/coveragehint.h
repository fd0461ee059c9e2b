// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A quiet hint in the configuration window that names every character the show
// cannot draw (it would show a box) and the text box each is in, for the computer
// chosen in the main window, and the boxes whose text holds "|" (the show starts a
// new line there). It follows the typing and the choice and never stops them;
// hidden while there is nothing to tell.
#include <QLabel>

class QTabWidget;

namespace amor {

class CoverageHint : public QLabel {
    Q_OBJECT
public:
    // Watches the edit box on every page of tabs (named by the page's caption).
    CoverageHint(QTabWidget *tabs, const QRect &geometry, QWidget *parent);
    void refresh();

private:
    QTabWidget *tabs_;
};

} // namespace amor
