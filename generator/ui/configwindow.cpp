#include "look.h"
#include "messagebox.h"
#include "windows.h"

#include "contentblock.h"
#include "settingsstore.h"
#include "textcodec.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTabWidget>

#include <cmath>

namespace amor {

namespace {

// A paper card framed by autumn leaves and flowers, on white, drawn when the
// picture is not built in.
void DrawCardStandIn(QPainter &p, QSize size)
{
    p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    const QRectF card(140, 95, 745, 520);
    const QColor leaves[] = {QColor(0xe0, 0x6a, 0x1c), QColor(0xc8, 0x3a, 0x1e), QColor(0xf0, 0xa8, 0x30),
                             QColor(0x9a, 0x5a, 0x20)};
    QPainterPath border;
    border.addRoundedRect(card.adjusted(-18, -18, 18, 18), 30, 30);
    for (int i = 0; i < 70; ++i) {
        const QPointF at = border.pointAtPercent(i / 70.0);
        p.save();
        p.translate(at);
        p.rotate(i * 47 % 360);
        p.setPen(Qt::NoPen);
        p.setBrush(leaves[i % 4]);
        p.drawEllipse(QRectF(-22, -9, 44, 18));
        p.restore();
        if (i % 5 == 2) {
            p.setBrush(QColor(0xff, 0x7a, 0xa8));
            for (int k = 0; k < 5; ++k) {
                const double a = k * 2 * M_PI / 5;
                p.drawEllipse(at + QPointF(std::cos(a) * 8, std::sin(a) * 8), 7, 7);
            }
            p.setBrush(QColor(0xff, 0xe6, 0x80));
            p.drawEllipse(at, 5, 5);
        }
    }
    p.setPen(QPen(QColor(0xd8, 0xb8, 0x88), 2));
    p.setBrush(QColor(0xfb, 0xf3, 0xe2));
    p.drawRoundedRect(card, 16, 16);
}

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

ConfigWindow::ConfigWindow()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("配置窗口"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Amorbox"));
    setFixedSize(955, 673);
    background_ = LoadPicture({QStringLiteral(":/generator/config/background")}, QSize(1000, 682),
                              DrawCardStandIn);
    backgroundPixmap_ = QPixmap::fromImage(background_);

    const QString win = QStringLiteral("config");
    auto *title = MakeLabel(QStringLiteral("透明标签2"), QRect(168, 128, 376, 64), this, SerifFont(29, true),
                            QColor(0xff, 0x50, 0x80), true, true);
    title->setText(QStringLiteral("青岚告白宝盒--七夕专版\n祝你表白成功!!!"));
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto *reset = MakePictureButton(win, QStringLiteral("图形按钮_默认表白语"), QRect(312, 216, 90, 35), this,
                                    PinkCaptionFace(QStringLiteral("默认表白语")));
    auto *minimise = MakePictureButton(win, QStringLiteral("图形按钮2"), QRect(808, 232, 23, 15), this,
                                       GreenMarkFace(false));
    auto *close = MakePictureButton(win, QStringLiteral("图形按钮1"), QRect(832, 232, 23, 15), this,
                                    GreenMarkFace(true));

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("高级选择夹1"));
    tabs_->setGeometry(280, 256, 576, 320);
    tabs_->setFont(SansFont(12));
    const struct {
        const char16_t *caption;
        QPlainTextEdit **box;
    } pages[] = {{u"表白的话", &confession_},
                 {u"献花之后的话", &afterFlowers_},
                 {u"爱心内部语", &heartWords_},
                 {u"结束语", &closing_}};
    for (const auto &page : pages) {
        const QString caption = QString::fromUtf16(page.caption);
        auto *w = new TabPage;
        *page.box = MakeTextBox(QStringLiteral("编辑框_") + caption, w);
        w->box = *page.box;
        tabs_->addTab(w, caption);
    }

    connect(reset, &QAbstractButton::clicked, this, &ConfigWindow::resetToDefaults);
    connect(minimise, &QAbstractButton::clicked, this, [this] { showMinimized(); });
    connect(close, &QAbstractButton::clicked, this, [this] { checkSaveAndReturn(); });
    new WindowDragger(this, {this, title});
}

void ConfigWindow::created()
{
    SettingsStore &store = SettingsStore::instance();
    if (!store.isOpen())
        store.EnsureOpen();
    CutOutlineFromPicture(this, background_);
    // The themed drawing of standard controls, for the rest of the run.
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStringLiteral("Fusion"));

    // Only the confession decides: when it is stored empty, all four boxes show
    // the defaults and the current texts stay as they were.
    const ShowTexts stored = store.storedTexts();
    if (!stored.confession.isEmpty()) {
        store.setCurrentTexts(stored);
        setBoxTexts(stored);
    } else {
        setBoxTexts(DefaultTexts());
    }
}

ShowTexts ConfigWindow::boxTexts() const
{
    ShowTexts t;
    t.confession = BoxToText(confession_);
    t.closing = BoxToText(closing_);
    t.heartWords = BoxToText(heartWords_);
    t.afterFlowers = BoxToText(afterFlowers_);
    return t;
}

void ConfigWindow::setBoxTexts(const ShowTexts &texts)
{
    TextToBox(confession_, texts.confession);
    TextToBox(closing_, texts.closing);
    TextToBox(heartWords_, texts.heartWords);
    TextToBox(afterFlowers_, texts.afterFlowers);
}

void ConfigWindow::resetToDefaults()
{
    const int outcome = ShowMessageBox(QStringLiteral("你确定要使用默认表白语?"), QStringLiteral("提示:"), 0, 1, {},
                                       QStringLiteral("好的"), QStringLiteral("点错了"));
    if (outcome == 1)
        setBoxTexts(DefaultTexts());
}

bool ConfigWindow::checkSaveAndReturn()
{
    const ShowTexts texts = boxTexts();
    // Length first, then the show's marks, box by box in the show's order.
    if (const QString problem = CheckTextsForStore(texts); !problem.isEmpty()) {
        ShowStandardMessage(true, QStringLiteral("错误:"), problem);
        return false;
    }

    SettingsStore &store = SettingsStore::instance();
    store.setCurrentTexts(texts);
    if (!store.SaveTexts(texts)) {
        store.setCurrentTexts(texts);
        ShowNotice(QStringLiteral("错误:"),
                   QStringLiteral("配置保存失败,修改后的文字只在本次运行中有效,请检查程序所在的文件夹是否可写"), 2);
    }
    LoadMainWindow();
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

ConfigWindow *LoadConfigWindow()
{
    auto *w = new ConfigWindow;
    w->created();
    CentreOnScreen(w);
    w->show();
    return w;
}

} // namespace amor
