// SPDX-License-Identifier: GPL-3.0-or-later
// The message window and the notice window, driven while their own loop runs.
#include "look.h"
#include "messagebox.h"
#include "windows.h"
#include "windowseams.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace amor;

namespace {

// Finds a child by object name. A missing one is reported with its name as a non-fatal failure,
// and nullptr is returned.
template <typename T = QWidget>
T *Child(QWidget *w, const char16_t *name)
{
    T *c = w->findChild<T *>(QString::fromUtf16(name));
    EXPECT_NE(c, nullptr) << QString::fromUtf16(name).toStdString();
    return c;
}

// Every test gets its own store folder and context. storeDir is declared before context because
// context is built from its path.
class MessagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sound seam records requested sound names instead of playing them.
        WindowSeamsOf(context).sound = [this](const QString &name) { sounds << name; };
    }
    // Runs fn on the window once it is up.
    void onWindow(std::function<void(QWidget *)> fn)
    {
        // The modal seam hands each shown window to fn and counts it, so tests can check how many
        // windows a call produced.
        WindowSeamsOf(context).modalWindow = [this, fn](QWidget *w) {
            ++windowsSeen;
            fn(w);
        };
    }
    MessageOutcome show(const Message &m) { return ShowMessageBox(context, m); }
    QTemporaryDir storeDir;
    GeneratorContext context{storeDir.path()};
    QStringList sounds;
    int windowsSeen = 0;
};

// Expected look per kind: the text label's left edge and width, which of the info, warning and
// picture children show, the shape box fill and the sound name.
struct KindCase {
    MessageKind kind;
    int textLeft, textWidth;
    bool info, warning, picture;
    QColor fill;
    const char *sound; // "" for none
};
void PrintTo(const KindCase &c, std::ostream *os) { *os << "kind " << int(c.kind); }

class MessageKinds : public MessagesTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(MessageKinds, LayOutIconTextFillAndSound)
{
    const KindCase c = GetParam();
    // A 20x20 red PNG encoded in memory serves as the picture; every kind receives it, but only
    // Picture shows it.
    QImage pic(20, 20, QImage::Format_RGB32);
    pic.fill(Qt::red);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    pic.save(&buf, "PNG");

    onWindow([&](QWidget *w) {
        // The message window has a fixed 376x192 size. Its text label sits at y 40 with height
        // 104, and only its left edge and width depend on the kind.
        EXPECT_EQ(w->size(), QSize(376, 192));
        auto *text = Child<QLabel>(w, u"透明标签1");
        EXPECT_EQ(text->geometry(), QRect(c.textLeft, 40, c.textWidth, 104));
        EXPECT_EQ(text->text(), QStringLiteral("第一行\n第二行"));
        EXPECT_EQ(text->textFormat(), Qt::PlainText);
        EXPECT_EQ(Child<QLabel>(w, u"透明标签2")->text(), QStringLiteral("标题"));
        EXPECT_EQ(Child(w, u"信息")->isVisibleTo(w), c.info);
        EXPECT_EQ(Child(w, u"警告")->isVisibleTo(w), c.warning);
        EXPECT_EQ(Child(w, u"图片框1")->isVisibleTo(w), c.picture);
        EXPECT_EQ(Child<ShapeBox>(w, u"外形框1")->fill(), c.fill);
        // The minimise button (图形按钮2) stays hidden because the message leaves minimiseButton
        // unset.
        EXPECT_FALSE(Child(w, u"图形按钮2")->isVisibleTo(w)); // no minimise button asked for
        w->close();
    });
    EXPECT_EQ(show({.text = QStringLiteral("第一行\r\n第二行"), .title = QStringLiteral("标题"), .kind = c.kind,
                    .picture = png}),
              MessageOutcome::Closed);
    EXPECT_EQ(windowsSeen, 1);
    // A sound is expected only when the case names one; an empty name means no sound at all.
    EXPECT_EQ(sounds, *c.sound ? QStringList{QString::fromLatin1(c.sound)} : QStringList{});
}

// Plain alone starts its text at 17 with width 352; every other kind uses 72 and 296, Error and
// Bare included, though they show none of the three icons. Only Error changes the fill, to
// 0x750000; the rest keep 0x232323. Only Info, Warning and Error play a sound.
INSTANTIATE_TEST_SUITE_P(
    Kinds, MessageKinds,
    ::testing::Values(KindCase{MessageKind::Plain, 17, 352, false, false, false, QColor(0x23, 0x23, 0x23), ""},
                      KindCase{MessageKind::Info, 72, 296, true, false, false, QColor(0x23, 0x23, 0x23), "notice"},
                      KindCase{MessageKind::Warning, 72, 296, false, true, false, QColor(0x23, 0x23, 0x23), "warning"},
                      KindCase{MessageKind::Error, 72, 296, false, false, false, QColor(0x75, 0x00, 0x00), "error"},
                      KindCase{MessageKind::Picture, 72, 296, false, false, true, QColor(0x23, 0x23, 0x23), ""},
                      KindCase{MessageKind::Bare, 72, 296, false, false, false, QColor(0x23, 0x23, 0x23), ""}));

// A way of answering the window and the outcome show must return for it.
struct OutcomeCase {
    const char *how;
    std::function<void(QWidget *)> act;
    MessageOutcome outcome;
};
void PrintTo(const OutcomeCase &c, std::ostream *os) { *os << c.how; }

class MessageOutcomes : public MessagesTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(MessageOutcomes, TellWhichButtonClosedTheWindow)
{
    // The case's action runs on the window while show waits for the answer.
    onWindow(GetParam().act);
    EXPECT_EQ(show({.text = QStringLiteral("你确定要使用默认表白语?"), .title = QStringLiteral("提示:"),
                    .kind = MessageKind::Info, .firstButton = QStringLiteral("好的"),
                    .secondButton = QStringLiteral("点错了")}),
              GetParam().outcome);
    EXPECT_EQ(windowsSeen, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, MessageOutcomes,
    ::testing::Values(
        // The outcome is taken as the button goes down: no release needed.
        OutcomeCase{"first button pressed",
                    [](QWidget *w) { QTest::mousePress(Child(w, u"超级按钮1"), Qt::LeftButton); }, MessageOutcome::First},
        OutcomeCase{"second button pressed",
                    [](QWidget *w) { QTest::mousePress(Child(w, u"超级按钮2"), Qt::LeftButton); }, MessageOutcome::Second},
        OutcomeCase{"first button by keyboard",
                    [](QWidget *w) { Child<QAbstractButton>(w, u"超级按钮1")->click(); }, MessageOutcome::First},
        OutcomeCase{"close button",
                    [](QWidget *w) { QTest::mouseClick(Child(w, u"图形按钮3"), Qt::LeftButton); }, MessageOutcome::Closed},
        OutcomeCase{"Esc", [](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); }, MessageOutcome::Closed}));

// Two calls through the same context must not share state: the second shows none of the first
// call's buttons, caption or fill.
TEST_F(MessagesTest, EachCallBuildsAFreshWindow)
{
    // A dark red box with two buttons, closed with its close button...
    onWindow([](QWidget *w) {
        EXPECT_EQ(Child<QAbstractButton>(w, u"超级按钮1")->text(), QStringLiteral("好"));
        EXPECT_TRUE(Child(w, u"超级按钮2")->isVisibleTo(w));
        EXPECT_TRUE(Child(w, u"图形按钮2")->isVisibleTo(w));
        QTest::mouseClick(Child(w, u"图形按钮3"), Qt::LeftButton);
    });
    EXPECT_EQ(show({.text = QStringLiteral("a"), .title = QStringLiteral("t"), .kind = MessageKind::Error,
                    .firstButton = QStringLiteral("好"), .secondButton = QStringLiteral("不"), .minimiseButton = true}),
              MessageOutcome::Closed);
    // ...leaves nothing behind: default caption, one button, default fill, and
    // the close mark of the last window does not hide this answer.
    onWindow([](QWidget *w) {
        // With no firstButton given, the first button reads 确认.
        EXPECT_EQ(Child<QAbstractButton>(w, u"超级按钮1")->text(), QStringLiteral("确认"));
        EXPECT_FALSE(Child(w, u"超级按钮2")->isVisibleTo(w));
        EXPECT_FALSE(Child(w, u"图形按钮2")->isVisibleTo(w));
        EXPECT_EQ(Child<ShapeBox>(w, u"外形框1")->fill(), QColor(0x23, 0x23, 0x23));
        QTest::mousePress(Child(w, u"超级按钮1"), Qt::LeftButton);
    });
    EXPECT_EQ(show({.text = QStringLiteral("b"), .title = QStringLiteral("t"), .kind = MessageKind::Warning}),
              MessageOutcome::First);
    // Each show call produced exactly one window.
    EXPECT_EQ(windowsSeen, 2);
}

TEST_F(MessagesTest, UserTextIsNeverMarkup)
{
    // Markup and an entity in the text are shown literally because the label uses PlainText; the
    // escaped form "&amp;" is not turned back into "&".
    onWindow([](QWidget *w) {
        auto *text = Child<QLabel>(w, u"透明标签1");
        EXPECT_EQ(text->textFormat(), Qt::PlainText);
        EXPECT_EQ(text->text(), QStringLiteral("<b>粗</b> &amp;"));
        w->close();
    });
    show({.text = QStringLiteral("<b>粗</b> &amp;"), .title = QStringLiteral("<i>t</i>")});
}

// The colour at the middle of the notice icon.
QColor IconCentre(QWidget *w)
{
    // The notice's icon is its 图形按钮3; its Normal picture is sampled at the horizontal centre and
    // 14 pixels below the vertical centre.
    auto *icon = Child<PictureButton>(w, u"图形按钮3");
    return icon->picture(PictureButton::Normal).toImage().pixelColor(icon->width() / 2,
                                                                     icon->height() / 2 + 14);
}

TEST_F(MessagesTest, NoticeShowsTitleTextAndTheIconOfItsKind)
{
    QColor error, notice;
    onWindow([&](QWidget *w) {
        // The notice window is 368x160 and stays on top. Its title label gets three leading
        // spaces, so "错误:" reads "   错误:".
        EXPECT_EQ(w->size(), QSize(368, 160));
        EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(Child<QLabel>(w, u"标签1")->text(), QStringLiteral("   错误:"));
        EXPECT_EQ(Child<QLabel>(w, u"透明标签1")->text(), QStringLiteral("文件已损坏"));
        error = IconCentre(w);
        // Minimising hides the notice from view but keeps it waiting for its button.
        QTest::mouseClick(Child(w, u"图形按钮2"), Qt::LeftButton);
        EXPECT_TRUE(w->windowState() & Qt::WindowMinimized);
        EXPECT_TRUE(w->isVisible());
        // 图形按钮4 answers the minimised notice, so ShowNotice returns.
        QTest::mouseClick(Child(w, u"图形按钮4"), Qt::LeftButton);
    });
    ShowNotice(context, {NoticeKind::Error, QStringLiteral("错误:"), QStringLiteral("文件已损坏")});

    // The next notice of another kind is green again; an empty title reads 提示.
    onWindow([&](QWidget *w) {
        EXPECT_EQ(Child<QLabel>(w, u"标签1")->text(), QStringLiteral("   提示"));
        notice = IconCentre(w);
        // 图形按钮1 also ends the notice.
        QTest::mouseClick(Child(w, u"图形按钮1"), Qt::LeftButton);
    });
    ShowNotice(context, {NoticeKind::Info, QString(), QStringLiteral("好了")});
    EXPECT_EQ(windowsSeen, 2);
    // Loose thresholds test only the hue: the error icon's red beats its green by over 60, and the
    // info icon's green beats its red by over 40.
    EXPECT_GT(error.red(), error.green() + 60) << error.name().toStdString();
    EXPECT_GT(notice.green(), notice.red() + 40) << notice.name().toStdString();
}

// Writes every message kind and both notices as pictures when asked to, so that
// a person can look at them (AMOR_UI_SHOTS=folder).
TEST_F(MessagesTest, Gallery)
{
    // Without AMOR_UI_SHOTS the test is skipped, so ordinary runs write no files.
    const QString dir = qEnvironmentVariable("AMOR_UI_SHOTS");
    if (dir.isEmpty())
        GTEST_SKIP() << "set AMOR_UI_SHOTS to a folder to get pictures of the windows";
    QDir().mkpath(dir);
    const MessageKind kinds[] = {MessageKind::Plain, MessageKind::Info, MessageKind::Warning,
                                 MessageKind::Error, MessageKind::Picture, MessageKind::Bare};
    for (const MessageKind kind : kinds) {
        // The kind's number names the picture file, as in message_kind3.png.
        const int n = int(kind);
        onWindow([&](QWidget *w) {
            w->grab().save(dir + QStringLiteral("/message_kind%1.png").arg(n));
            w->close();
        });
        // A 40x40 pink PNG goes with every kind, so the Picture kind has something visible to
        // show.
        QImage pic(40, 40, QImage::Format_RGB32);
        pic.fill(QColor(0xff, 0x80, 0xc0));
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        pic.save(&buf, "PNG");
        // The second button is added only for Info and the minimise button only for Bare, so both
        // controls appear somewhere in the gallery.
        show({.text = QStringLiteral("不好意思,告白宝盒生成失败了,请你检查路径是否有效,对此我深感抱歉"),
              .title = QStringLiteral("种类 %1").arg(n), .kind = kind,
              .secondButton = kind == MessageKind::Info ? QStringLiteral("点错了") : QString(),
              .minimiseButton = kind == MessageKind::Bare, .picture = png});
    }
    // The notices of a store that did not open, one for each reason.
    const StoreProblem problems[] = {StoreProblem::Busy, StoreProblem::Damaged, StoreProblem::Unreadable,
                                     StoreProblem::CompanionOnly, StoreProblem::CannotCreate};
    for (const StoreProblem problem : problems) {
        onWindow([&](QWidget *w) {
            w->grab().save(dir + QStringLiteral("/notice_store%1.png").arg(int(problem)));
            w->close();
        });
        // StoreNotice builds the notice for one reason a store failed to open, and the seam saves
        // it as notice_storeN.png.
        ShowNotice(context, StoreNotice(problem));
    }
}

} // namespace
