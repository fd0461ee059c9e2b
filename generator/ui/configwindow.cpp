// SPDX-License-Identifier: GPL-3.0-or-later
#include "coveragehint.h"
#include "look.h"
#include "messagebox.h"
#include "previewwindow.h"
#include "sendermedia.h"
#include "windows.h"

#include "context.h"
#include "textcheck.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTabWidget>


namespace amor {

namespace {

QString BoxToText(const QPlainTextEdit *box)
{
    return box->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

void TextToBox(QPlainTextEdit *box, const QString &text)
{
    box->setPlainText(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
}

// A tab page whose edit box keeps its place and width but never reaches past
// the bottom of the page (the tab strip takes part of the control's height).
class TabPage : public QWidget {
public:
    QPlainTextEdit *box = nullptr;

protected:
    void resizeEvent(QResizeEvent *) override
    {
        if (box)
            box->resize(box->width(), qMin(304, height() - box->y() - 8));
    }
};

QPlainTextEdit *MakeTextBox(const QString &name, QWidget *page)
{
    auto *box = new QPlainTextEdit(page);
    box->setObjectName(name);
    box->setGeometry(32, 8, 536, 304);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setFrameShape(QFrame::Box);
    box->setFrameShadow(QFrame::Plain);
    box->setLineWidth(1);
    box->setFont(SansFont(12));
    // The selection is hidden while the box does not have the focus.
    QPalette pal = box->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Inactive, QPalette::Base));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Inactive, QPalette::Text));
    box->setPalette(pal);
    return box;
}

} // namespace

ConfigWindow::ConfigWindow(GeneratorContext &context)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), context_(context)
{
    setObjectName(QStringLiteral("配置窗口"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Amorbox"));
    setFixedSize(955, 673);
    background_ = LoadPicture({QStringLiteral(":/generator/config/background")}, QSize(1000, 682));
    backgroundPixmap_ = QPixmap::fromImage(background_);

    const QString win = QStringLiteral("config");
    auto *title = MakeLabel(QStringLiteral("透明标签2"), QRect(168, 128, 376, 64), this, SerifFont(29, true),
                            QColor(0xff, 0x50, 0x80), true, true);
    title->setText(QStringLiteral("青岚告白宝盒--七夕专版\n祝你表白成功!!!"));
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto *reset = MakePictureButton(win, QStringLiteral("图形按钮_默认表白语"), QRect(312, 216, 90, 35), this);
    auto *minimise = MakePictureButton(win, QStringLiteral("图形按钮2"), QRect(808, 232, 23, 15), this);
    auto *close = MakePictureButton(win, QStringLiteral("图形按钮1"), QRect(832, 232, 23, 15), this);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("高级选择夹1"));
    tabs_->setGeometry(280, 256, 576, 320);
    tabs_->setFont(SansFont(12));
    // One page a text, in the table's page order, captioned with the text's name.
    std::array<const TextRow *, kTextCount> pages{};
    for (const TextRow &row : kTextRows)
        pages[std::size_t(row.pageIndex)] = &row;
    for (const TextRow *row : pages) {
        const QString caption = KeyOf(row->id);
        auto *w = new TabPage;
        QPlainTextEdit *&box = boxes_[std::size_t(row->id)];
        box = MakeTextBox(QStringLiteral("编辑框_") + caption, w);
        w->box = box;
        tabs_->addTab(w, caption);
    }

    // Beside the boxes: which typed characters the show cannot draw, and where.
    new CoverageHint(tabs_, QRect(128, 292, 144, 264), this);

    connect(reset, &QAbstractButton::clicked, this, &ConfigWindow::resetToDefaults);
    // The show as it will look, in a window of its own beside this one.
    auto *preview = new TextButton(QStringLiteral("按钮_预览"), QRect(410, 221, 56, 26), this);
    preview->setText(QStringLiteral("预览"));
    preview->setColours(QColor(0xff, 0x80, 0xc0), QColor(0xff, 0x00, 0xff), QColor(0xff, 0x80, 0xc0));
    connect(preview, &QAbstractButton::clicked, this, [this] { OpenPreviewWindow(
        this, [this] { return boxTexts(); },
        [this] { return LoadOwnMediaChoice(context_.store().folder()).picture; }); });
    connect(minimise, &QAbstractButton::clicked, this, [this] { showMinimized(); });
    connect(close, &QAbstractButton::clicked, this, [this] { checkSaveAndReturn(); });
    new WindowDragger(this, {this, title});
}

bool ConfigWindow::created()
{
    if (!OpenStoreForWindows(context_))
        return false;
    CutOutlineFromPicture(this, background_);
    // The themed drawing of standard controls, for the rest of the run.
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStringLiteral("Fusion"));

    // Only the confession decides: when it is stored empty, all four boxes show
    // the defaults and the current texts stay as they were.
    const ShowTexts stored = context_.store().storedTexts();
    if (!stored.confession.isEmpty()) {
        context_.setCurrentTexts(stored);
        setBoxTexts(stored);
    } else {
        setBoxTexts(DefaultTexts());
    }
    return true;
}

ShowTexts ConfigWindow::boxTexts() const
{
    ShowTexts t;
    for (const TextRow &row : kTextRows)
        t[row.id] = BoxToText(boxes_[std::size_t(row.id)]);
    return t;
}

void ConfigWindow::setBoxTexts(const ShowTexts &texts)
{
    for (const TextRow &row : kTextRows)
        TextToBox(boxes_[std::size_t(row.id)], texts[row.id]);
}

void ConfigWindow::resetToDefaults()
{
    const MessageOutcome outcome =
        ShowMessageBox(context_, {.text = QStringLiteral("你确定要使用默认表白语?"), .title = QStringLiteral("提示:"),
                                  .kind = MessageKind::Info, .firstButton = QStringLiteral("好的"),
                                  .secondButton = QStringLiteral("点错了")});
    if (outcome == MessageOutcome::First)
        setBoxTexts(DefaultTexts());
}

bool ConfigWindow::checkSaveAndReturn()
{
    const ShowTexts texts = boxTexts();
    // Box by box in the show's order: length, the show's marks, then characters
    // that cannot be carried.
    if (const auto fault = CheckTexts(texts)) {
        ShowStandardMessage(context_, true, QStringLiteral("错误:"), ChineseMessage(*fault));
        return false;
    }

    if (!context_.saveTexts(texts)) {
        // The texts stay current for this run.
        ShowNotice(context_, {NoticeKind::Error, QStringLiteral("错误:"),
                              QStringLiteral("配置保存失败,修改后的文字只在本次运行中有效,请检查程序所在的文件夹是否可写")});
    }
    LoadMainWindow(context_);
    close();
    return true;
}

void ConfigWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawPixmap(0, 0, backgroundPixmap_);
}

void ConfigWindow::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

ConfigWindow *LoadConfigWindow(GeneratorContext &context)
{
    auto *w = new ConfigWindow(context);
    if (!w->created()) {
        delete w;
        return nullptr;
    }
    CentreOnScreen(w);
    w->show();
    return w;
}

} // namespace amor
