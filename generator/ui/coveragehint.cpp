// SPDX-License-Identifier: GPL-3.0-or-later
#include "coveragehint.h"

#include "generator/coverage.h"
#include "generation.h"
#include "look.h"

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTabWidget>

namespace amor {

namespace {

// The main window's choice of the recipient's computer, when it is open.
QComboBox *TargetChoice()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = w->findChild<QComboBox *>(QStringLiteral("下拉框_对方电脑")))
            return box;
    return nullptr;
}

} // namespace

CoverageHint::CoverageHint(QTabWidget *tabs, const QRect &geometry, QWidget *parent)
    : QLabel(parent), tabs_(tabs)
{
    setObjectName(QStringLiteral("提示标签_无法显示的字"));
    setGeometry(geometry);
    setFont(SansFont(12));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setAttribute(Qt::WA_TranslucentBackground);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, QColor(0xb0, 0x10, 0x30));
    setPalette(pal);
    for (int i = 0; i < tabs->count(); ++i)
        if (auto *box = tabs->widget(i)->findChild<QPlainTextEdit *>())
            connect(box, &QPlainTextEdit::textChanged, this, &CoverageHint::refresh);
    if (QComboBox *target = TargetChoice())
        connect(target, &QComboBox::currentIndexChanged, this, &CoverageHint::refresh);
    refresh();
}

void CoverageHint::refresh()
{
    // For the computer the show is being written for.
    const QComboBox *choice = TargetChoice();
    const QString target = choice && choice->currentData().isValid() ? choice->currentData().toString()
                                                                     : DefaultTarget();
    QStringList lines;
    QStringList withSeparator; // the pages whose text holds "|"
    for (int i = 0; i < tabs_->count(); ++i) {
        const auto *box = tabs_->widget(i)->findChild<QPlainTextEdit *>();
        if (!box)
            continue;
        if (box->toPlainText().contains(QLatin1Char('|')))
            withSeparator << QStringLiteral("「%1」").arg(tabs_->tabText(i));
        const QString chars = UncoveredCharacters(box->toPlainText(), target);
        if (chars.isEmpty())
            continue;
        // With its code, since a character the fonts lack may show as a box here too.
        lines << QStringLiteral("「%1」中的 %2").arg(tabs_->tabText(i), DescribeCharacters(chars));
    }
    const QString program = target == QLatin1String("windows") ? QStringLiteral("Windows 版演示程序")
                         : target == QLatin1String("linux")   ? QStringLiteral("Linux 版演示程序")
                                                              : QStringLiteral("演示程序");
    QStringList hints;
    if (!lines.isEmpty())
        hints << QStringLiteral("提示：%1无法显示%2，它们会显示为方框。").arg(program, lines.join(QStringLiteral("，")));
    // The show separates a text's lines with "|", so one typed in a text starts a
    // new line there.
    if (!withSeparator.isEmpty())
        hints << QStringLiteral("提示：%1中的“|”在演示程序里会换行。").arg(withSeparator.join(QStringLiteral("、")));
    if (hints.isEmpty()) {
        clear();
        hide();
        return;
    }
    setText(hints.join(QLatin1Char('\n')));
    show();
}

} // namespace amor
