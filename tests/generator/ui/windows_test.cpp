// SPDX-License-Identifier: GPL-3.0-or-later
// The splash, main and configuration windows, as real widgets found by their
// names, in virtual time, with the dialogs answered by the test.
#include "generation.h"
#include "look.h"
#include "messagebox.h"
#include "qtbridge.h"
#include "qtclock.h"
#include "qttrace.h"
#include "scheduler.h"
#include "showtexts.h"
#include "spritebox.h"
#include "trace.h"
#include "windows.h"
#include "windowseams.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>

using namespace amor;

namespace {

// Finds a named descendant of type T. When it is missing, or w is null, the failure is recorded
// with the name, but null is returned rather than stopping the test, so callers check before they
// use it.
template <typename T = QWidget>
T *Child(QWidget *w, const QString &name)
{
    T *c = w ? w->findChild<T *>(name) : nullptr;
    EXPECT_NE(c, nullptr) << name.toStdString();
    return c;
}

// The button is clicked only if it was found; a missing one has already been reported by Child.
void Click(QWidget *w, const QString &name)
{
    if (auto *b = Child<QAbstractButton>(w, name))
        b->click();
}

// One modal window as the seam saw it: its title, its text, and the caption of its first button,
// which stays empty for a notice.
struct Message {
    QString title, text, first;
};

QList<QWidget *> VisibleWindows()
{
    QList<QWidget *> list;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            list << w;
    return list;
}

// Returns the first visible top-level window of type T, or null. The tests use it to see which
// window replaced which.
template <typename T>
T *Visible()
{
    for (QWidget *w : VisibleWindows())
        if (auto *t = qobject_cast<T *>(w))
            return t;
    return nullptr;
}

class WindowsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // One scheduler serves the whole suite and stays current for every test, so virtual time
        // carries on from test to test. Tests therefore measure differences from nowMs(), not
        // absolute times.
        clock_ = MakeVirtualScheduler().release();
        SetCurrentScheduler(clock_);
        // Closing a test's last window must not end later tests' dialog loops.
        qApp->setQuitOnLastWindowClosed(false);
    }

    void SetUp() override
    {
        // The fixture is built anew for each test, so each test gets its own empty home, store and
        // output folders.
        ASSERT_TRUE(home_.isValid() && storeDir_.isValid() && outDir_.isValid());
        qputenv("HOME", home_.path().toLocal8Bit());
        // With XDG_CONFIG_HOME unset, configuration paths fall back to the temporary HOME.
        qunsetenv("XDG_CONFIG_HOME");
        // desktop_ ends with '/', the form the save box shows.
        QDir(home_.path()).mkpath(QStringLiteral("Desktop"));
        desktop_ = home_.path() + QStringLiteral("/Desktop/");

        context_ = std::make_unique<GeneratorContext>(storeDir_.path());
        WindowSeams &seams = WindowSeamsOf(*context_);
        // The exit code is recorded instead of ending the process, so a test can check that the
        // program would have ended and with what code.
        seams.programEnd = [this](int code) { ends_.push_back(code); };
        seams.sound = [](const QString &) {};
        // Every standard dialog is recorded and answered with folderAnswer_. For a folder dialog
        // that is the chosen folder; when it is empty, the save box keeps what it had (see the
        // Browse case "").
        seams.standardDialog = [this](const StandardDialog &d) {
            standard_.push_back(d);
            return folderAnswer_;
        };
        // Two shapes of modal window are answered. A notice named 提示框 has its title in 标签1 and is
        // closed with 图形按钮4. Any other window has its title in 透明标签2 and its first button in
        // 超级按钮1. It takes the next queued answer, or has 超级按钮1 pressed when none is queued.
        seams.modalWindow = [this](QWidget *w) {
            if (w->objectName() == QStringLiteral("提示框")) { // a notice: title strip, text, OK
                messages_.push_back({Child<QLabel>(w, QStringLiteral("标签1"))->text().trimmed(),
                                     Child<QLabel>(w, QStringLiteral("透明标签1"))->text(), {}});
                Click(w, QStringLiteral("图形按钮4"));
                return;
            }
            messages_.push_back({Child<QLabel>(w, QStringLiteral("透明标签2"))->text(),
                                 Child<QLabel>(w, QStringLiteral("透明标签1"))->text(),
                                 Child<QAbstractButton>(w, QStringLiteral("超级按钮1"))->text()});
            if (answers_.empty()) {
                QTest::mousePress(Child(w, QStringLiteral("超级按钮1")), Qt::LeftButton);
            } else {
                auto answer = answers_.front();
                answers_.pop_front();
                answer(w);
            }
        };
    }

    // Windows are closed and their deferred deletes delivered before the context is destroyed, so
    // no widget is left to use it.
    void TearDown() override
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        context_.reset();
    }

    GeneratorContext &context() { return *context_; }
    // advance(0) lets due timers run. The first open of a store also moves virtual time on by at
    // least 2 s, as the first test checks.
    MainWindow *openMain()
    {
        MainWindow *w = LoadMainWindow(context());
        clock_->advance(0);
        return w;
    }
    // Clicking 配置 replaces the main window. Deferred deletes are delivered so that the replaced
    // window is gone before the visible configuration window is looked up.
    ConfigWindow *openConfig()
    {
        Click(openMain(), QStringLiteral("图形按钮_配置"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return Visible<ConfigWindow>();
    }
    static QPlainTextEdit *Box(QWidget *w, TextId id)
    {
        return Child<QPlainTextEdit>(w, QStringLiteral("编辑框_") + KeyOf(id));
    }
    static QString SaveBox(QWidget *w) { return Child<QLineEdit>(w, QStringLiteral("编辑框_保存路径"))->text(); }

    // Static and shared by every test in the suite; set once in SetUpTestSuite.
    static inline VirtualScheduler *clock_ = nullptr;
    QTemporaryDir home_, storeDir_, outDir_;
    QString desktop_;
    QString folderAnswer_;
    std::vector<StandardDialog> standard_;
    std::vector<Message> messages_;
    // Answers for the non-notice modal windows, taken from the front one per window, in order.
    std::deque<std::function<void(QWidget *)>> answers_;
    std::vector<int> ends_;
    std::unique_ptr<GeneratorContext> context_;
};

// --- Main window ---------------------------------------------------------------

TEST_F(WindowsTest, MainWindowStartsWithTextsLoadedAndTheDesktopInTheSaveBox)
{
    // The first open of the store waits 2 s while the windows keep painting,
    // whether or not the store exists; later loads do not wait.
    const qint64 start = clock_->nowMs();
    // The first open of the store waits 2 s of virtual time. A second LoadMainWindow leaves the
    // clock where it was, and that extra window is closed at once.
    MainWindow *w = openMain();
    EXPECT_GE(clock_->nowMs() - start, 2000);
    const qint64 again = clock_->nowMs();
    LoadMainWindow(context())->close();
    EXPECT_EQ(clock_->nowMs(), again);
    EXPECT_EQ(w->size(), QSize(598, 497));
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Amorbox"));
    EXPECT_EQ(SaveBox(w), desktop_);
    EXPECT_EQ(context().currentTexts(), DefaultTexts());
    // Without a desktop folder the save box offers the home folder, which exists.
    ASSERT_TRUE(QDir(desktop_).removeRecursively());
    // With the Desktop folder removed, the home folder is offered, with a trailing '/'. The folder
    // is then recreated for the rest of the test.
    EXPECT_EQ(DesktopFolderText(), home_.path() + u'/');
    QDir(home_.path()).mkpath(QStringLiteral("Desktop"));
    auto *box = Child<QLineEdit>(w, QStringLiteral("编辑框_保存路径"));
    EXPECT_TRUE(box->isReadOnly());
    EXPECT_EQ(box->toolTip(), QStringLiteral("<font color=red>这里为生成的告白宝盒保存的路径</font>"));

    // Expected geometry of each named control, as x, y, width and height within the window.
    const struct {
        const char16_t *name;
        QRect at;
    } controls[] = {
        {u"透明标签1", {152, 128, 56, 24}},          {u"编辑框_保存路径", {216, 128, 168, 24}},
        {u"图形按钮_浏览", {386, 128, 26, 24}},      {u"图形按钮_生成表白软件", {256, 168, 87, 24}},
        {u"透明标签2", {112, 168, 40, 144}},         {u"超级按钮2", {256, 208, 88, 24}},
        {u"超级按钮1", {216, 280, 152, 24}},         {u"图形按钮_配置", {200, 312, 56, 25}},
        {u"图形按钮_帮助", {264, 312, 56, 25}},      {u"图形按钮_关于", {328, 312, 56, 25}},
        {u"图形按钮_最小化窗口", {368, 68, 23, 15}}, {u"图形按钮_关闭", {392, 68, 23, 15}},
    };
    // A missing control is reported by Child, and its geometry is not checked.
    for (const auto &c : controls)
        if (QWidget *ctl = Child(w, QString::fromUtf16(c.name)))
            EXPECT_EQ(ctl->geometry(), c.at) << QString::fromUtf16(c.name).toStdString();
}

TEST_F(WindowsTest, WindowIsCutToThePictureWithWhiteAsHoles)
{
    MainWindow *w = openMain();
    const QImage picture = QImageReader(QStringLiteral(":/generator/main/background")).read();
    ASSERT_FALSE(picture.isNull());
    const QRegion mask = w->mask();
    int holes = 0, solid = 0;
    // Every 7th pixel in both directions is sampled. A point counts as white when it lies outside
    // the picture, or when its RGB bits are all set; the 0xffffff mask leaves alpha out. The
    // window mask must contain exactly the points that are not white.
    for (int y = 0; y < w->height(); y += 7) {
        for (int x = 0; x < w->width(); x += 7) {
            const bool white = !picture.rect().contains(x, y) || (picture.pixel(x, y) & 0xffffff) == 0xffffff;
            ASSERT_EQ(mask.contains(QPoint(x, y)), !white) << x << "," << y;
            (white ? holes : solid)++;
        }
    }
    // Both counts above 100 show that the samples hit holes and solid parts alike.
    EXPECT_GT(holes, 100);
    EXPECT_GT(solid, 100);
}

struct BrowseCase {
    const char *answer;
    const char *expected; // nullptr: the box keeps the desktop
};
// Names each parameterized case by the folder the dialog answers.
void PrintTo(const BrowseCase &c, std::ostream *os) { *os << '"' << c.answer << '"'; }

class Browse : public WindowsTest, public ::testing::WithParamInterface<BrowseCase> {};

TEST_P(Browse, PutsTheChosenFolderWithASeparatorIntoTheSaveBox)
{
    MainWindow *w = openMain();
    // The answer is set before the click, because the standard dialog seam returns it when Browse
    // asks.
    folderAnswer_ = QString::fromUtf8(GetParam().answer);
    Click(w, QStringLiteral("图形按钮_浏览"));
    ASSERT_EQ(standard_.size(), 1u);
    EXPECT_EQ(standard_[0].kind, StandardDialog::Folder);
    EXPECT_EQ(standard_[0].title, QStringLiteral("请选择保存Amorbox的文件夹:"));
    // A null expectation means the box still shows the desktop, as for an empty answer.
    EXPECT_EQ(SaveBox(w), GetParam().expected ? QString::fromUtf8(GetParam().expected) : desktop_);
}

INSTANTIATE_TEST_SUITE_P(Folders, Browse,
                         ::testing::Values(BrowseCase{"/srv/爱", "/srv/爱/"},
                                           BrowseCase{"/", "//"}, // the separator is added unconditionally
                                           BrowseCase{"", nullptr}));

TEST_F(WindowsTest, NotesHelpAndAboutShowTheirMessages)
{
    MainWindow *w = openMain();
    // These two buttons open standard notes, not modal windows, so they show up in standard_ and
    // not in messages_.
    Click(w, QStringLiteral("超级按钮2"));
    Click(w, QStringLiteral("超级按钮1"));
    ASSERT_EQ(standard_.size(), 2u);
    EXPECT_EQ(standard_[0].kind, StandardDialog::Note);
    EXPECT_EQ(standard_[0].title, QStringLiteral("关于七夕版："));
    EXPECT_EQ(standard_[0].text, QStringLiteral("本七夕版生成的表白程序中的七夕元素除背景图片外，其他元素仅农历7月1日到7日之间有效！，"
                                                "超过此段时间将不显示。"));
    EXPECT_EQ(standard_[1].title, QStringLiteral("信息："));
    EXPECT_TRUE(standard_[1].text.startsWith(QStringLiteral("修改背景图片:只需将你要修改成背景图片名改成picture")));
    EXPECT_TRUE(standard_[1].text.contains(QStringLiteral("指定的图片.\r\n修改背景音乐:")));

    // Help and About go through the modal window seam. With no queued answers, each is answered
    // with 超级按钮1, whose caption is recorded as first.
    Click(w, QStringLiteral("图形按钮_帮助"));
    Click(w, QStringLiteral("图形按钮_关于"));
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_EQ(messages_[0].title, QStringLiteral("帮助:"));
    EXPECT_EQ(messages_[0].first, QStringLiteral("呵呵!"));
    EXPECT_TRUE(messages_[0].text.contains(QStringLiteral("配置")));
    EXPECT_EQ(messages_[1].title, QStringLiteral("关于本软件:"));
    EXPECT_EQ(messages_[1].first, QStringLiteral("好的啦!"));
}

TEST_F(WindowsTest, EscClosesTheMainWindowAndLeavesNoWindow)
{
    QPointer<MainWindow> w = openMain();
    // Esc closes and deletes the window. The QPointer turns null only once the deferred delete has
    // been delivered.
    QTest::keyClick(w, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    EXPECT_TRUE(VisibleWindows().isEmpty());
}

TEST_F(WindowsTest, CloseButtonEndsTheProgramAtOnce)
{
    MainWindow *w = openMain();
    // The close button calls the program-end seam once, with 0, and hides every window.
    Click(w, QStringLiteral("图形按钮_关闭"));
    EXPECT_EQ(ends_, std::vector<int>{0});
    EXPECT_TRUE(VisibleWindows().isEmpty());
    // Nothing more is shown, not even what a running generation would report.
    EXPECT_TRUE(context().ending());
    // Once the context is ending, ShowMessageBox returns Closed without reaching the modal window
    // seam, so messages_ stays empty.
    EXPECT_EQ(ShowMessageBox(context(), {.text = QStringLiteral("x")}), MessageOutcome::Closed);
    EXPECT_TRUE(messages_.empty());
}

struct StoreCase {
    const char *name;
    // prepare sets up the store folder before the windows try it. held keeps a lock alive until
    // the test ends.
    std::function<void(const QString &folder, std::unique_ptr<db::FolderLock> *held)> prepare;
    const char16_t *title, *text;
};
void PrintTo(const StoreCase &c, std::ostream *os) { *os << c.name; }

class StoreThatDoesNotOpen : public WindowsTest, public ::testing::WithParamInterface<StoreCase> {};

// The windows tell why the store did not open in a notice, then the program
// ends; the files stay as they are.
TEST_P(StoreThatDoesNotOpen, GivesItsNoticeThenEndsTheProgram)
{
    std::unique_ptr<db::FolderLock> held;
    GetParam().prepare(storeDir_.path(), &held);
    // File names are compared before and after, so no file may be created, removed or renamed;
    // file contents are not compared.
    const QStringList before = QDir(storeDir_.path()).entryList(QDir::Files);
    EXPECT_EQ(LoadMainWindow(context()), nullptr);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].title, QString::fromUtf16(GetParam().title));
    EXPECT_EQ(messages_[0].text, QString::fromUtf16(GetParam().text));
    EXPECT_EQ(ends_, std::vector<int>{0});
    EXPECT_TRUE(VisibleWindows().isEmpty());
    EXPECT_EQ(QDir(storeDir_.path()).entryList(QDir::Files), before);
}

// Creates the file, or truncates it, then writes the bytes. The ASSERT leaves only this helper,
// not the calling test.
void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Problems, StoreThatDoesNotOpen,
    ::testing::Values(
        StoreCase{"another generator running",
                  [](const QString &f, std::unique_ptr<db::FolderLock> *held) {
                      // The lock is moved into held, so it stays taken while LoadMainWindow tries
                      // the same folder.
                      auto lock = db::FolderLock::tryAcquire(f);
                      ASSERT_TRUE(lock);
                      *held = std::move(*lock);
                  },
                  u"提示:", u"告白宝盒已经在运行了,请先关闭正在运行的那一个,不要同时打开两个"},
        StoreCase{"damaged", [](const QString &f, auto) { WriteBytes(f + QStringLiteral("/bak.qy"), {}); }, u"错误:",
                  u"程序运行目录下以bak开头的文件已损坏,请将其删除所有以bak开头后再运行本程序"},
        StoreCase{"companion alone", [](const QString &f, auto) { WriteBytes(f + QStringLiteral("/bak.EDT"), "x"); }, u"错误:",
                  u"程序运行目录下只有bak.EDT,缺少bak.qy,保存的文字无法读出。请放回bak.qy后再运行本程序"}));

// --- Generate ------------------------------------------------------------------

const QString kSuccessText = QStringLiteral(
    "恭喜你,成功生成告白宝盒,祝你表白\\泡妞成功!!!,发给你的表白对象时注意提醒她打开音响或戴上耳机哦!!");
// On failure this text comes first, followed by a newline and the reason.
const QString kFailureText = QStringLiteral("不好意思,告白宝盒生成失败了,请你检查路径是否有效,对此我深感抱歉");

TEST_F(WindowsTest, GenerateWritesTheShowIntoTheChosenFolderAndSaysSo)
{
    MainWindow *w = openMain();
    // Browsing to the output folder first makes generation write amor.exe there.
    folderAnswer_ = outDir_.path();
    Click(w, QStringLiteral("图形按钮_浏览"));
    Click(w, QStringLiteral("图形按钮_生成表白软件"));

    const QFileInfo written(outDir_.path() + QStringLiteral("/amor.exe"));
    ASSERT_TRUE(written.exists());
    // The recipient's computer is Windows unless the sender picks Linux.
    EXPECT_EQ(written.size(), CarriedShowImage(QStringLiteral("windows")).size());
    // The written file must be executable, and its size equal to the Windows show image, the
    // default target.
    EXPECT_TRUE(written.isExecutable());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].title, QStringLiteral("恭喜!"));
    EXPECT_EQ(messages_[0].text, kSuccessText);
    EXPECT_EQ(messages_[0].first, QStringLiteral("O(∩_∩)O~"));

    // Picking Linux in the drop-down writes the Linux show instead.
    auto *target = w->findChild<QComboBox *>(QStringLiteral("下拉框_对方电脑"));
    ASSERT_NE(target, nullptr);
    // The Linux entry is picked by its item data, not its caption; the caption is then checked
    // separately.
    target->setCurrentIndex(target->findData(QStringLiteral("linux")));
    ASSERT_EQ(target->currentText(), QStringLiteral("Linux 版"));
    Click(w, QStringLiteral("图形按钮_生成表白软件"));
    // Generating again overwrites the same amor.exe, now the size of the Linux image, and adds a
    // second success message.
    EXPECT_EQ(QFileInfo(written.filePath()).size(), CarriedShowImage(QStringLiteral("linux")).size());
    EXPECT_EQ(messages_.size(), 2u);
}

TEST_F(WindowsTest, GenerateIntoAVanishedFolderFails)
{
    MainWindow *w = openMain();
    const QString gone = outDir_.path() + QStringLiteral("/gone");
    QDir().mkpath(gone);
    folderAnswer_ = gone;
    Click(w, QStringLiteral("图形按钮_浏览"));
    // The folder existed when it was browsed to and is removed only before generating, so Browse
    // accepts it but generation finds it gone.
    QDir(gone).removeRecursively();
    Click(w, QStringLiteral("图形按钮_生成表白软件"));

    EXPECT_FALSE(QFileInfo::exists(gone));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].title, QStringLiteral("失败!"));
    // The fixed failure message, and under it why: here the folder is gone.
    EXPECT_EQ(messages_[0].text, kFailureText + QStringLiteral("\n保存路径不存在,请重新选择一个文件夹"));
    EXPECT_EQ(messages_[0].first, QStringLiteral("o(╯□╰)o"));
}

TEST_F(WindowsTest, GenerateAddsTheMissingSeparatorToAnExistingFolder)
{
    MainWindow *w = openMain();
    auto *box = Child<QLineEdit>(w, QStringLiteral("编辑框_保存路径"));
    // The box is read-only for the user, but setText still works. Generating then adds the missing
    // '/' and writes into the existing folder.
    box->setText(outDir_.path());
    Click(w, QStringLiteral("图形按钮_生成表白软件"));
    EXPECT_EQ(box->text(), outDir_.path() + QStringLiteral("/"));
    EXPECT_TRUE(QFileInfo::exists(outDir_.path() + QStringLiteral("/amor.exe")));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].title, QStringLiteral("恭喜!"));
}

// --- Configuration window ------------------------------------------------------

TEST_F(WindowsTest, ConfigurationReplacesTheMainWindowAndShowsTheStoredTexts)
{
    ConfigWindow *c = openConfig();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Visible<MainWindow>(), nullptr);
    EXPECT_EQ(c->size(), QSize(955, 673));
    EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
    auto *tabs = Child<QTabWidget>(c, QStringLiteral("高级选择夹1"));
    ASSERT_EQ(tabs->count(), 4);
    // The pages' captions and boxes as people and scripts know them, each box
    // holding its own text.
    const struct {
        const char16_t *caption;
        // A pointer to the ShowTexts member picks each page's own text, so each box is compared
        // with the right default.
        QString ShowTexts::*text;
    } pages[] = {{u"表白的话", &ShowTexts::confession},
                 {u"献花之后的话", &ShowTexts::afterFlowers},
                 {u"爱心内部语", &ShowTexts::heartWords},
                 {u"结束语", &ShowTexts::closing}};
    for (int i = 0; i < 4; ++i) {
        const QString caption = QString::fromUtf16(pages[i].caption);
        EXPECT_EQ(tabs->tabText(i), caption);
        auto *box = tabs->widget(i)->findChild<QPlainTextEdit *>(QStringLiteral("编辑框_") + caption);
        ASSERT_NE(box, nullptr) << i;
        // The stored defaults use \r\n, while a box shows \n.
        EXPECT_EQ(box->toPlainText(), QString(DefaultTexts().*pages[i].text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    }
    // boxTexts() turns the boxes' \n back into \r\n, so it equals the defaults as stored.
    EXPECT_EQ(c->boxTexts(), DefaultTexts());
}

// Characters the show cannot draw are named with their box while typing, without
// a dialog; emoji, rare name characters and line breaks are not.
TEST_F(WindowsTest, ConfigurationNamesTheCharactersTheShowCannotDrawAndTheirBox)
{
    ConfigWindow *c = openConfig();
    ASSERT_NE(c, nullptr);
    auto *hint = Child<QLabel>(c, QStringLiteral("提示标签_无法显示的字"));
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isHidden());

    // None of the characters in these texts counts as undrawable, including the emoji and joined
    // emoji, so the hint stays hidden.
    Box(c, TextId::Closing)->setPlainText(QStringLiteral("永远爱你的堃 🌹❤️‍🔥\n玥 喆 𬌗"));
    Box(c, TextId::Confession)->setPlainText(QStringLiteral("我爱你💕😘🥰"));
    EXPECT_TRUE(hint->isHidden());

    // U+20000, U+2A6D6 and U+2B740 count as undrawable. The hint lists them with their code
    // points, grouped by box, and leaves out the 🌹 in the same box.
    Box(c, TextId::Closing)->setPlainText(QStringLiteral("永远爱你的𠀀 🌹 𪛖𠀀"));
    Box(c, TextId::AfterFlowers)->setPlainText(QStringLiteral("花\U0002B740"));
    EXPECT_FALSE(hint->isHidden());
    EXPECT_TRUE(messages_.empty());
    const QString text = hint->text();
    EXPECT_TRUE(text.contains(QStringLiteral("「结束语」中的 𠀀 (U+20000) 𪛖 (U+2A6D6)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("「献花之后的话」中的 \U0002B740 (U+2B740)"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("表白的话")));
    EXPECT_FALSE(text.contains(QStringLiteral("🌹")));
    // The text before " 版演示程序无法显示" names the version picked for the other computer.
    EXPECT_TRUE(text.contains(QStringLiteral(" 版演示程序无法显示"))) << text.toStdString(); // names the computer

    // The hint is worked out again on every edit, so once both boxes are cleaned it hides again.
    Box(c, TextId::Closing)->setPlainText(QStringLiteral("永远爱你的喆"));
    Box(c, TextId::AfterFlowers)->clear();
    EXPECT_TRUE(hint->isHidden());
}

// A "|" typed in a text becomes a line break in the show: the hint names the
// boxes that hold one, beside the characters the show cannot draw.
TEST_F(WindowsTest, ConfigurationTellsWhereABarStartsANewLineInTheShow)
{
    ConfigWindow *c = openConfig();
    ASSERT_NE(c, nullptr);
    auto *hint = Child<QLabel>(c, QStringLiteral("提示标签_无法显示的字"));
    ASSERT_NE(hint, nullptr);
    // The hint names every box that holds a "|", while a box with an undrawable character is also
    // named.
    Box(c, TextId::HeartWords)->setPlainText(QStringLiteral("前|后"));
    Box(c, TextId::Closing)->setPlainText(QStringLiteral("再见𠀀"));
    EXPECT_FALSE(hint->isHidden());
    const QString text = hint->text();
    EXPECT_TRUE(text.contains(QStringLiteral("「爱心内部语」中的“|”在演示程序里会换行"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("「结束语」中的 𠀀 (U+20000)"))) << text.toStdString();
    EXPECT_TRUE(messages_.empty());

    Box(c, TextId::Closing)->setPlainText(QStringLiteral("再见"));
    EXPECT_FALSE(hint->text().contains(QStringLiteral("结束语")));
    // With the bar replaced by a real line break and nothing undrawable left, the hint hides
    // again.
    Box(c, TextId::HeartWords)->setPlainText(QStringLiteral("前\n后"));
    EXPECT_TRUE(hint->isHidden());
}

TEST_F(WindowsTest, LeavingConfigurationSavesAndBringsTheMainWindowBackWithTheDesktop)
{
    MainWindow *w = openMain();
    folderAnswer_ = outDir_.path();
    Click(w, QStringLiteral("图形按钮_浏览"));
    ASSERT_NE(SaveBox(w), desktop_);
    // The folder chosen before is not kept: when the main window comes back, its save box shows
    // the desktop again.
    Click(w, QStringLiteral("图形按钮_配置"));
    ConfigWindow *c = Visible<ConfigWindow>();
    ASSERT_NE(c, nullptr);

    // Empty lines and a final line break come back exactly as typed.
    Box(c, TextId::Confession)->setPlainText(QStringLiteral("第一行\n\n第三行 😀\n"));
    Box(c, TextId::Closing)->setPlainText(QString());
    // 图形按钮1 leaves the configuration window and saves the texts.
    Click(c, QStringLiteral("图形按钮1"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const ShowTexts stored = context().store().storedTexts();
    // Each \n is stored as \r\n. The blank line and the final break are kept, and an empty box is
    // stored as empty.
    EXPECT_EQ(stored.confession, QStringLiteral("第一行\r\n\r\n第三行 😀\r\n"));
    EXPECT_EQ(stored.closing, QString());
    EXPECT_EQ(stored.heartWords, DefaultTexts().heartWords);
    EXPECT_EQ(context().currentTexts(), stored);
    EXPECT_EQ(Visible<ConfigWindow>(), nullptr);
    MainWindow *back = Visible<MainWindow>();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(SaveBox(back), desktop_);

    Click(back, QStringLiteral("图形按钮_配置"));
    c = Visible<ConfigWindow>();
    ASSERT_NE(c, nullptr);
    // Reopening turns the stored \r\n back into \n, so the box shows exactly what was typed.
    EXPECT_EQ(Box(c, TextId::Confession)->toPlainText(), QStringLiteral("第一行\n\n第三行 😀\n"));
}

TEST_F(WindowsTest, AnEmptyStoredConfessionShowsAllDefaultsAndKeepsTheCurrentTexts)
{
    openMain();
    ShowTexts saved = DefaultTexts();
    saved.confession.clear();
    saved.closing = QStringLiteral("自己的结束语");
    // Only the confession is stored empty. The configuration window then shows every default, even
    // the closing words saved as their own, while the current texts set next stay untouched.
    ASSERT_TRUE(context().saveTexts(saved));
    const ShowTexts current{QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f")};
    context().setCurrentTexts(current);

    ConfigWindow *c = LoadConfigWindow(context());
    EXPECT_EQ(c->boxTexts(), DefaultTexts());
    EXPECT_EQ(context().currentTexts(), current);
}

struct ResetCase {
    const char *how;
    std::function<void(QWidget *)> answer;
    bool resets;
};
void PrintTo(const ResetCase &c, std::ostream *os) { *os << c.how; }

class Reset : public WindowsTest, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(Reset, OnlyTheFirstButtonPutsTheDefaultsBackAndNothingIsSaved)
{
    ConfigWindow *c = openConfig();
    ASSERT_NE(c, nullptr);
    Box(c, TextId::HeartWords)->setPlainText(QStringLiteral("我改过的话"));
    // The queued answer is taken by the confirmation window that the reset button opens.
    answers_.push_back(GetParam().answer);
    Click(c, QStringLiteral("图形按钮_默认表白语"));

    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].title, QStringLiteral("提示:"));
    EXPECT_EQ(messages_[0].text, QStringLiteral("你确定要使用默认表白语?"));
    EXPECT_EQ(messages_[0].first, QStringLiteral("好的"));
    // The box keeps the edit exactly when the answer does not reset.
    EXPECT_EQ(Box(c, TextId::HeartWords)->toPlainText() == QStringLiteral("我改过的话"), !GetParam().resets);
    if (GetParam().resets)
        EXPECT_EQ(c->boxTexts(), DefaultTexts());
    // Neither answer writes the store; it still holds the defaults.
    EXPECT_EQ(context().store().storedTexts(), DefaultTexts());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Reset,
    ::testing::Values(
        ResetCase{"好的", [](QWidget *w) { QTest::mousePress(Child(w, QStringLiteral("超级按钮1")), Qt::LeftButton); },
                  true},
        ResetCase{"点错了",
                  [](QWidget *w) { QTest::mousePress(Child(w, QStringLiteral("超级按钮2")), Qt::LeftButton); }, false},
        ResetCase{"Esc", [](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); }, false},
        ResetCase{"close button", [](QWidget *w) { Click(w, QStringLiteral("图形按钮3")); }, false}));

TEST_F(WindowsTest, ResetThenEscSavesNothingAndLeavesNoWindow)
{
    openMain();
    ShowTexts mine = DefaultTexts();
    mine.confession = QStringLiteral("只属于我们的话");
    ASSERT_TRUE(context().saveTexts(mine));
    // With the main window closed, the configuration window is the only one left.
    QPointer<ConfigWindow> c = LoadConfigWindow(context());
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<MainWindow *>(w))
            w->close();
    Click(c, QStringLiteral("图形按钮_默认表白语"));
    EXPECT_EQ(c->boxTexts(), DefaultTexts());
    // Esc after the reset closes and deletes the window without saving, so the store still holds
    // mine.
    QTest::keyClick(c, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(c.isNull());
    EXPECT_TRUE(VisibleWindows().isEmpty());
    EXPECT_EQ(context().store().storedTexts(), mine);
}

struct CheckCase {
    const char *what;
    TextId key;           // the box to fill
    QString text;         // as typed (\n line breaks)
    // A null message means the text is accepted: the window closes and the text is saved.
    const char *message;  // nullptr: accepted and saved
};
void PrintTo(const CheckCase &c, std::ostream *os) { *os << c.what; }

class CloseCheck : public WindowsTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CloseCheck, RefusesTooLongOrMarkedTextsWithTheBoxNamed)
{
    const CheckCase &cc = GetParam();
    ConfigWindow *c = openConfig();
    ASSERT_NE(c, nullptr);
    Box(c, cc.key)->setPlainText(cc.text);
    Click(c, QStringLiteral("图形按钮1"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!cc.message) {
        EXPECT_TRUE(standard_.empty());
        EXPECT_NE(Visible<MainWindow>(), nullptr);
        const ShowTexts stored = context().store().storedTexts();
        // The saved form uses \r\n in place of each \n, and it must turn up in one of the four
        // stored texts.
        const QString expected = QString(cc.text).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        EXPECT_TRUE(stored.confession == expected || stored.closing == expected || stored.heartWords == expected ||
                    stored.afterFlowers == expected);
        return;
    }
    ASSERT_EQ(standard_.size(), 1u);
    EXPECT_EQ(standard_[0].kind, StandardDialog::Error);
    EXPECT_EQ(standard_[0].title, QStringLiteral("错误:"));
    EXPECT_EQ(standard_[0].text, QString::fromUtf8(cc.message));
    // On refusal the configuration window stays open with the box as typed, and the store keeps
    // its defaults.
    EXPECT_EQ(Visible<ConfigWindow>(), c);
    EXPECT_EQ(Box(c, cc.key)->toPlainText(), cc.text);
    EXPECT_EQ(context().store().storedTexts(), DefaultTexts());
}

// The limit is 2000 bytes. A Latin letter counts 1, a Chinese character 2, a line break 2 and an
// emoji 4. For example, 1000 + 2 + 999 = 2001 and 501×2 + 250×4 = 2002 are refused, while 2000
// letters or 1000 Chinese characters pass.
INSTANTIATE_TEST_SUITE_P(
    Limits, CloseCheck,
    ::testing::Values(
        CheckCase{"2000 bytes", TextId::Confession, QString(2000, QLatin1Char('a')), nullptr},
        CheckCase{"2001 bytes", TextId::Confession, QString(2001, QLatin1Char('a')), "表白的话过长,最大长度为1000个字"},
        CheckCase{"1000 Chinese", TextId::Closing, QString(1000, QChar(0x7231)), nullptr},
        CheckCase{"1001 Chinese", TextId::Closing, QString(1001, QChar(0x7231)), "结束语过长,最大长度为1000个字"},
        // A line break is stored as two bytes.
        CheckCase{"1999 bytes and a line break", TextId::HeartWords,
                  QString(1000, QLatin1Char('a')) + QStringLiteral("\n") + QString(999, QLatin1Char('a')),
                  "爱心内部语过长,最大长度为1000个字"},
        CheckCase{"emoji count four bytes", TextId::AfterFlowers, QString(501, QChar(0x4e00)).append(QString::fromUcs4(U"😀", 1).repeated(250)),
                  "献花之后的话过长,最大长度为1000个字"},
        CheckCase{"field separator", TextId::HeartWords, QStringLiteral("牵你的手&*&@#一起走"),
                  "爱心内部语中不能含有\"&*&@#\"或\"amorqiyuan\",请删掉后再保存"},
        CheckCase{"marker word", TextId::AfterFlowers, QStringLiteral("amorqiyuan"),
                  "献花之后的话中不能含有\"&*&@#\"或\"amorqiyuan\",请删掉后再保存"},
        CheckCase{"zero character", TextId::Closing, QStringLiteral("爱你") + QChar(0) + QStringLiteral("的XXX"),
                  "结束语中含有空字符(U+0000),请删掉后再保存"},
        CheckCase{"half a character", TextId::Confession, QStringLiteral("我愿") + QChar(0xd83d),
                  "表白的话中含有不完整的字符(单独的代理项),请删掉后再保存"}));

TEST_F(WindowsTest, TwoLongTextsReportOnlyTheFirstInCheckingOrder)
{
    ConfigWindow *c = openConfig();
    ASSERT_NE(c, nullptr);
    // Tab order differs from checking order: 献花之后的话 comes before 结束语 on the tabs.
    Box(c, TextId::AfterFlowers)->setPlainText(QString(2001, QLatin1Char('x')));
    // Both boxes are over the limit, but the closing words are checked first, so only they are
    // reported and nothing is saved.
    Box(c, TextId::Closing)->setPlainText(QString(2001, QLatin1Char('y')));
    Click(c, QStringLiteral("图形按钮1"));
    ASSERT_EQ(standard_.size(), 1u);
    EXPECT_EQ(standard_[0].text, QStringLiteral("结束语过长,最大长度为1000个字"));
    EXPECT_EQ(context().store().storedTexts(), DefaultTexts());
}

// --- Splash --------------------------------------------------------------------

TEST_F(WindowsTest, SplashAnimatesTheTitleThenTheMoonThenHandsOverToTheMainWindow)
{
    Trace &trace = CurrentTrace();
    trace.clear();
    trace.setCapture(true);
    trace.setClock(clock_);
    // The trace records events stamped with virtual time, so their t values are compared with this
    // start.
    const qint64 start = clock_->nowMs();
    QPointer<SplashWindow> splash = LoadSplashWindow(context());
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    EXPECT_EQ(splash->size(), screen);
    EXPECT_EQ(Child(splash, QStringLiteral("动画框1"))->size(), screen);
    // The splash box's background colour is set to (128, 128, 0).
    EXPECT_EQ(ToQt(splash->box().background()), QColor(128, 128, 0));

    // At 999 ms the first tick has not come, so the box has no objects yet.
    clock_->advance(999);
    EXPECT_EQ(splash->box().objectCount(), 0); // the tick comes after one second
    // 30 s of virtual time is more than the whole animation takes; only events from the box named
    // splash are kept.
    clock_->advance(30000);
    trace.setCapture(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QList<QJsonObject> moves, zooms, fades;
    for (const QJsonObject &e : Events(trace)) {
        if (e[QStringLiteral("box")].toString() != QStringLiteral("splash"))
            continue;
        const QString ev = e[QStringLiteral("ev")].toString();
        if (ev == QStringLiteral("move"))
            moves << e;
        else if (ev == QStringLiteral("zoom"))
            zooms << e;
        else if (ev == QStringLiteral("transparency"))
            fades << e;
    }
    const double W = screen.width(), H = screen.height();
    // Title A (504x80) and "七夕专版" B (330x80): 50 steps of 20 per mille, then the moon.
    ASSERT_EQ(moves.size(), 101);
    ASSERT_EQ(zooms.size(), 101);
    auto xy = [](const QJsonObject &e) { return QPoint(e[QStringLiteral("x")].toInt(), e[QStringLiteral("y")].toInt()); };
    // Step 1 is 20 per mille and comes 1000 ms after the start.
    EXPECT_EQ(zooms[0][QStringLiteral("h")].toInt(), 20);
    EXPECT_EQ(zooms[0][QStringLiteral("t")].toInteger() - start, 1000);
    // Step 1: A is 10x1, B is 6x1; B sits below A.
    EXPECT_EQ(xy(moves[0]), QPoint(int(W / 2 - 10 / 2.0), int(H / 2 - 1 / 2.0)));
    // A at 20 per mille is 504×0.02 = 10.08 → 10 wide and 80×0.02 = 1.6 → 1 high; B is 330×0.02 =
    // 6.6 → 6 wide. Both are centred, and B sits one pixel lower, below A's one-pixel height.
    EXPECT_EQ(xy(moves[1]), QPoint(int(W / 2 - 6 / 2.0), int(H / 2 - 1 / 2.0 + 1)));
    // Step 50: natural sizes, B directly below A.
    EXPECT_EQ(zooms[98][QStringLiteral("h")].toInt(), 1000);
    // Events alternate A, B, so index 98 is A's step 50: 504x80 centred at W/2−252, H/2−40, with B
    // 80 pixels lower.
    EXPECT_EQ(xy(moves[98]), QPoint(int(W / 2 - 252), int(H / 2 - 40)));
    EXPECT_EQ(xy(moves[99]), QPoint(int(W / 2 - 165), int(H / 2 - 40 + 80)));
    // Steps come every 50 ms, so step 50 is at 1000 + 49×50 = 3450 ms.
    EXPECT_EQ(moves[99][QStringLiteral("t")].toInteger() - start, 1000 + 49 * 50);
    // The moon: half size (546x547), centred, fading in over 100 steps.
    EXPECT_EQ(zooms[100][QStringLiteral("h")].toInt(), 500);
    EXPECT_EQ(xy(moves[100]), QPoint(int(W / 2 - 546 / 2.0), int(H / 2 - 547 / 2.0)));
    // The moon at 500 per mille follows a 3000 ms pause after step 50's slot: 1000 + 2500 + 3000 =
    // 6500 ms.
    EXPECT_EQ(moves[100][QStringLiteral("t")].toInteger() - start, 1000 + 50 * 50 + 3000);
    ASSERT_EQ(fades.size(), 100);
    EXPECT_EQ(fades.first()[QStringLiteral("value")].toInt(), 99);
    EXPECT_EQ(fades.last()[QStringLiteral("value")].toInt(), 0);
    // Transparency goes from 99 to 0 in 100 steps of 50 ms, the last at 6500 + 4950 = 11450 ms.
    EXPECT_EQ(fades.last()[QStringLiteral("t")].toInteger() - start, 1000 + 50 * 50 + 3000 + 99 * 50);

    // The main window took over, and the splash is gone.
    EXPECT_TRUE(splash.isNull());
    // By then the splash has been deleted and a main window is visible.
    EXPECT_NE(Visible<MainWindow>(), nullptr);
}

TEST_F(WindowsTest, EscOnTheSplashEndsTheAnimationWithoutAMainWindow)
{
    Trace &trace = CurrentTrace();
    trace.clear();
    trace.setCapture(true);
    QPointer<SplashWindow> splash = LoadSplashWindow(context());
    // Esc arrives while the animation waits between its steps.
    int steps = 0;
    // Each change to the box counts as a step. At the 20th, Esc is posted with singleShot(0), so
    // it arrives from the event loop between steps rather than inside the change callback.
    splash->box().addChangeListener([&] {
        if (++steps == 20 && splash)
            QTimer::singleShot(0, splash, [splash] { QTest::keyClick(splash, Qt::Key_Escape); });
    });
    clock_->advance(30000);
    trace.setCapture(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(splash.isNull());
    EXPECT_EQ(Visible<MainWindow>(), nullptr);
    int zooms = 0;
    for (const QJsonObject &e : Events(trace))
        zooms += e[QStringLiteral("ev")].toString() == QStringLiteral("zoom");
    // Some zooms happened, but fewer than 40 of the 101 a full run makes, so Esc stopped the
    // animation early.
    EXPECT_GT(zooms, 0);
    EXPECT_LT(zooms, 40);
}

} // namespace
