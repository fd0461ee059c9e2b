// SPDX-License-Identifier: GPL-3.0-or-later
#include "coveragehint.h"

#include "coverage.h"
#include "look.h"

#include <QPlainTextEdit>
#include <QTabWidget>

namespace amor {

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
    refresh();
}

void CoverageHint::refresh()
{
    QStringList lines;
    QStringList withSeparator; // the pages whose text holds "|"
    for (int i = 0; i < tabs_->count(); ++i) {
        const auto *box = tabs_->widget(i)->findChild<QPlainTextEdit *>();
        if (!box)
            continue;
        if (box->toPlainText().contains(QLatin1Char('|')))
            withSeparator << QStringLiteral("「%1」").arg(tabs_->tabText(i));
        const QString chars = UncoveredCharacters(box->toPlainText());
        if (chars.isEmpty())
            continue;
        // With its code, since a character the fonts lack may show as a box here too.
        lines << QStringLiteral("「%1」中的 %2").arg(tabs_->tabText(i), DescribeCharacters(chars));
    }
    QStringList hints;
    if (!lines.isEmpty())
        hints << QStringLiteral("提示：演示程序无法显示%1，它们会显示为方框。").arg(lines.join(QStringLiteral("，")));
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
