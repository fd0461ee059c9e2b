// SPDX-License-Identifier: GPL-3.0-or-later
#include "look.h"
#include "messagebox.h"
#include "videowindow.h"
#include "windows.h"

#include "generation.h"
#include "windowseams.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

namespace amor {

namespace {

// Texts of the information boxes opened by the festival, customisation, help and about buttons;
// "\r\n" inside them breaks lines.
const QString kFestivalTitle = QStringLiteral("关于七夕版：");
const QString kFestivalText = QStringLiteral(
    "本七夕版生成的表白程序中的七夕元素除背景图片外，其他元素仅农历7月1日到7日之间有效！，超过此段时间将不显示。");
const QString kCustomTitle = QStringLiteral("信息：");
const QString kCustomText = QStringLiteral(
    "修改背景图片:只需将你要修改成背景图片名改成picture,如picture.jpg或picture都行,注图片格式必须为jpg格式才行!"
    "然后直接跟生成的表白程序放在同一目录,再次运行表白程序背景图片将是你指定的图片.\r\n"
    "修改背景音乐:只需将你要修改成的背景音乐名改为music.mp3或music都行,格式必须为mp3格式,"
    "然后直接跟生成的表白程序放在同一目录,再次运行表白程序播放的音乐将是你指定的音乐.");
const QString kHelpText = QStringLiteral(
    "点击\"配置\"按钮会打开配置窗口,在那里可以修改表白的话,以及生成的告白宝盒里显示的所有文字:"
    "献花之后的话、爱心内部语和结束语.\r\n改好后点配置窗口右上角的关闭按钮保存,再点\"生成告白宝盒\"就行啦!");
const QString kAboutText = QStringLiteral(
    "告白宝盒(Amorbox) 七夕专版\r\n写下你想对Ta说的话,一键生成属于你们的告白宝盒.\r\n"
    "愿天下有情人终成眷属!");
// Tool tips render rich text, so the tag colours this tip red rather than showing up literally.
const QString kTipText = QStringLiteral("<font color=red>这里为生成的告白宝盒保存的路径</font>");

} // namespace

// Returns an empty string when no desktop folder is known. Otherwise it uses native separators and
// ensures a trailing one: "/home/u/Desktop" becomes "/home/u/Desktop/".
QString DesktopFolderText()
{
    const QString desktop = DesktopFolder();
    if (desktop.isEmpty())
        return QString();
    QString text = QDir::toNativeSeparators(desktop);
    if (!text.endsWith(QDir::separator()))
        text += QDir::separator();
    return text;
}

MainWindow::MainWindow(GeneratorContext &context)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), context_(context)
{
    setObjectName(QStringLiteral("主窗口"));
    // Closing the window destroys it, whether through Escape or opening the configuration.
    // generate guards the save box with a QPointer for this reason.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Amorbox"));
    setFixedSize(598, 497);
    // The balloon tip shows whenever the pointer rests on the save box.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // The 600×480 size matters only when the picture is missing from the build.
    background_ = LoadPicture({QStringLiteral(":/generator/main/background")}, QSize(600, 480));
    backgroundPixmap_ = QPixmap::fromImage(background_);

    const QString win = QStringLiteral("main");
    saveLabel_ = MakeLabel(QStringLiteral("透明标签1"), QRect(152, 128, 56, 24), this, SerifFont(12, true),
                           QColor(0xff, 0x80, 0xc0), false);
    saveLabel_->setText(QStringLiteral("保存位置:"));
    saveLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Mouse tracking sends MouseMove events to eventFilter even with no button held.
    saveLabel_->setMouseTracking(true);
    saveLabel_->installEventFilter(this);

    saveBox_ = new QLineEdit(this);
    saveBox_->setObjectName(QStringLiteral("编辑框_保存路径"));
    saveBox_->setGeometry(216, 128, 168, 24);
    // The folder changes only through Browse or generate's correction. StrongFocus still lets the
    // box take focus so its text can be selected.
    saveBox_->setReadOnly(true);
    saveBox_->setFocusPolicy(Qt::StrongFocus);
    {
        QPalette pal = saveBox_->palette();
        pal.setColor(QPalette::Base, Qt::white);
        pal.setColor(QPalette::Text, Qt::black);
        saveBox_->setPalette(pal);
    }

    // The recipient's computer, under the save label and left of Generate: the
    // program written is the show for that system (Windows unless changed).
    target_ = new QComboBox(this);
    // CoverageHint finds this box by its object name among the top-level windows' children, so
    // renaming it leaves the hint on the default target.
    target_->setObjectName(QStringLiteral("下拉框_对方电脑"));
    target_->setGeometry(154, 168, 98, 24);
    target_->setFont(SerifFont(11, false));
    // One entry per show the generator carries, the default first.
    for (const QString &target : CarriedTargets())
        target_->addItem(target == QLatin1String("windows") ? QStringLiteral("Windows 版")
                         : target == QLatin1String("linux") ? QStringLiteral("Linux 版")
                                                            : target,
                         target);
    target_->setToolTip(QStringLiteral("对方的电脑: Windows 还是 Linux"));

    auto *browse = MakePictureButton(win, QStringLiteral("图形按钮_浏览"), QRect(386, 128, 26, 24), this);
    auto *generate = MakePictureButton(win, QStringLiteral("图形按钮_生成表白软件"), QRect(256, 168, 87, 24),
                                       this);
    // Beside Generate: the show as a video for phones and chats.
    auto *exportVideo = new TextButton(QStringLiteral("按钮_导出视频"), QRect(349, 168, 64, 24), this);
    exportVideo->setText(QStringLiteral("导出视频"));
    exportVideo->setColours(QColor(0xff, 0x80, 0xc0), QColor(0xff, 0x00, 0xff), QColor(0xff, 0x80, 0xc0));
    connect(exportVideo, &QAbstractButton::clicked, this, [this] { OpenVideoWindow(context_); });
    auto *festivalLabel = MakeLabel(QStringLiteral("透明标签2"), QRect(112, 168, 40, 144), this,
                                    SerifFont(29, true), QColor(0xff, 0x50, 0x80), true, true);
    // The tight label fits four 34.8-pixel lines, 139.2 in all, into the 144-pixel box.
    festivalLabel->setText(QStringLiteral("七\n夕\n专\n版"));
    festivalLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto *festival = new TextButton(QStringLiteral("超级按钮2"), QRect(256, 208, 88, 24), this);
    festival->setText(QStringLiteral("关于七夕版"));
    festival->setColours(QColor(0xff, 0x80, 0xc0), QColor(0xff, 0x00, 0xff), QColor(0xff, 0x80, 0xc0));
    auto *custom = new TextButton(QStringLiteral("超级按钮1"), QRect(216, 280, 152, 24), this);
    custom->setText(QStringLiteral("关于修改背景音乐与图片"));
    custom->setColours(QColor(0xff, 0xa8, 0xff), QColor(0xff, 0x80, 0xc0), QColor(0xff, 0xa8, 0xff));

    // The sender's own backdrop picture and song, carried inside amor.exe: two small
    // buttons between the festival note and the customisation note, and a clear
    // button beside them.
    auto *pictureButton = new TextButton(QStringLiteral("按钮_背景照片"), QRect(206, 246, 80, 24), this);
    pictureButton->setColours(QColor(0xff, 0xd0, 0xe8), QColor(0xff, 0x80, 0xc0), QColor(0xff, 0xd0, 0xe8));
    auto *musicButton = new TextButton(QStringLiteral("按钮_背景歌曲"), QRect(290, 246, 80, 24), this);
    musicButton->setColours(QColor(0xff, 0xd0, 0xe8), QColor(0xff, 0x80, 0xc0), QColor(0xff, 0xd0, 0xe8));
    auto *clearOwn = new TextButton(QStringLiteral("按钮_清除照片歌曲"), QRect(374, 246, 24, 24), this);
    clearOwn->setText(QStringLiteral("×"));
    clearOwn->setColours(QColor(0xff, 0xd0, 0xe8), QColor(0xff, 0x80, 0xc0), QColor(0xff, 0xd0, 0xe8));
    clearOwn->setToolTip(QStringLiteral("不用自己的照片和歌曲 (用自带的)"));
    // The buttons are kept so that showOwnMedia can relabel them after every change.
    pictureButton_ = pictureButton;
    musicButton_ = musicButton;
    clearOwnButton_ = clearOwn;
    connect(pictureButton, &QAbstractButton::clicked, this, &MainWindow::choosePicture);
    connect(musicButton, &QAbstractButton::clicked, this, &MainWindow::chooseMusic);
    connect(clearOwn, &QAbstractButton::clicked, this, [this] {
        // An empty path skips the checks, so clearing always succeeds and is saved like any other
        // choice.
        setOwnPicture(QString());
        setOwnMusic(QString());
    });

    auto *configure = MakePictureButton(win, QStringLiteral("图形按钮_配置"), QRect(200, 312, 56, 25), this);
    auto *help = MakePictureButton(win, QStringLiteral("图形按钮_帮助"), QRect(264, 312, 56, 25), this);
    auto *about = MakePictureButton(win, QStringLiteral("图形按钮_关于"), QRect(328, 312, 56, 25), this);
    auto *minimise = MakePictureButton(win, QStringLiteral("图形按钮_最小化窗口"), QRect(368, 68, 23, 15),
                                       this);
    auto *close = MakePictureButton(win, QStringLiteral("图形按钮_关闭"), QRect(392, 68, 23, 15), this);

    auto *credit1 = MakeLabel(QStringLiteral("透明标签3"), QRect(228, 386, 126, 24), this,
                              SerifFont(12, true), QColor(0xff, 0x50, 0x80), false);
    credit1->setText(QStringLiteral("告白宝盒 · 七夕专版"));
    credit1->setAlignment(Qt::AlignCenter);
    auto *credit2 = MakeLabel(QStringLiteral("透明标签4"), QRect(223, 397, 129, 32), this,
                              SerifFont(12, true), QColor(0xff, 0x50, 0x80), false);
    credit2->setText(QStringLiteral("愿有情人终成眷属"));
    credit2->setAlignment(Qt::AlignCenter);

    connect(browse, &QAbstractButton::clicked, this, &MainWindow::browse);
    connect(generate, &QAbstractButton::clicked, this, &MainWindow::generate);
    connect(configure, &QAbstractButton::clicked, this, &MainWindow::openConfiguration);
    connect(festival, &QAbstractButton::clicked, this,
            [this] { ShowStandardMessage(context_, false, kFestivalTitle, kFestivalText); });
    connect(custom, &QAbstractButton::clicked, this,
            [this] { ShowStandardMessage(context_, false, kCustomTitle, kCustomText); });
    connect(help, &QAbstractButton::clicked, this, [this] {
        ShowMessageBox(context_, {.text = kHelpText, .title = QStringLiteral("帮助:"), .kind = MessageKind::Info,
                                  .firstButton = QStringLiteral("呵呵!")});
    });
    connect(about, &QAbstractButton::clicked, this, [this] {
        ShowMessageBox(context_, {.text = kAboutText, .title = QStringLiteral("关于本软件:"),
                                  .kind = MessageKind::Info, .firstButton = QStringLiteral("好的啦!")});
    });
    connect(minimise, &QAbstractButton::clicked, this, [this] { showMinimized(); });
    // Ends the program at once: nothing is saved or asked, and messages that a
    // running generation would still show are not opened.
    connect(close, &QAbstractButton::clicked, this, [this] { EndProgram(context_, 0); });
}

// The store must be open before the texts and the media choice are read, since both come from it.
// On false, LoadMainWindow deletes the window.
bool MainWindow::created()
{
    if (!OpenStoreForWindows(context_))
        return false;
    context_.loadTexts();
    // The outline comes from the loaded image, not the pixmap drawn in paintEvent.
    CutOutlineFromPicture(this, background_);
    saveBox_->setText(DesktopFolderText());
    saveBox_->setToolTip(kTipText);
    own_ = LoadOwnMediaChoice(context_.store().folder());
    showOwnMedia();
    return true;
}

void MainWindow::showOwnMedia()
{
    const auto name = [](const QString &path) { return QFileInfo(path).fileName(); };
    // Each button shows a check mark and the file's name in its tip once chosen, and the size and
    // format limits until then.
    pictureButton_->setText(own_.picture.isEmpty() ? QStringLiteral("选背景照片") : QStringLiteral("照片 ✓"));
    pictureButton_->setToolTip(own_.picture.isEmpty()
                                   ? QStringLiteral("选一张自己的照片 (JPEG 或 PNG, 最大 20 MB) 作为背景, 装进告白宝盒")
                                   : QStringLiteral("背景照片: %1").arg(name(own_.picture)));
    musicButton_->setText(own_.music.isEmpty() ? QStringLiteral("选背景歌曲") : QStringLiteral("歌曲 ✓"));
    musicButton_->setToolTip(own_.music.isEmpty()
                                 ? QStringLiteral("选一首自己的歌 (MP3, 最大 20 MB) 作为背景音乐, 装进告白宝盒")
                                 : QStringLiteral("背景歌曲: %1").arg(name(own_.music)));
    // The clear button only shows when a picture or song is chosen.
    clearOwnButton_->setVisible(!own_.empty());
}

namespace {

QString ChooseFile(GeneratorContext &context, const QString &prompt, const QString &filter, const QString &start)
{
    // The seam receives no start folder; only the real dialog opens at the previous choice's
    // folder.
    if (const auto &hook = WindowSeamsOf(context).standardDialog)
        return hook(StandardDialog{StandardDialog::File, prompt, filter});
    return QFileDialog::getOpenFileName(nullptr, prompt, start, filter);
}

} // namespace

void MainWindow::choosePicture()
{
    const QString path = ChooseFile(context_, QStringLiteral("请选择背景照片 (JPEG 或 PNG, 最大 20 MB):"),
                                    QStringLiteral("照片 (*.jpg *.jpeg *.png *.JPG *.JPEG *.PNG);;所有文件 (*)"),
                                    QFileInfo(own_.picture).absolutePath());
    // A cancelled dialog gives an empty path, which leaves the choice alone instead of clearing
    // it.
    if (!path.isEmpty())
        setOwnPicture(path);
}

void MainWindow::chooseMusic()
{
    const QString path = ChooseFile(context_, QStringLiteral("请选择背景歌曲 (MP3, 最大 20 MB):"),
                                    QStringLiteral("歌曲 (*.mp3 *.MP3);;所有文件 (*)"),
                                    QFileInfo(own_.music).absolutePath());
    if (!path.isEmpty())
        setOwnMusic(path);
}

bool MainWindow::setOwnPicture(const QString &path)
{
    if (!path.isEmpty()) {
        // A file that fails its checks is reported, and the earlier choice stays, both on screen
        // and in the store.
        if (const auto checked = PrepareOwnPicture(path); !checked) {
            ShowStandardMessage(context_, true, QStringLiteral("照片不能用:"), checked.error().zh);
            return false;
        }
    }
    // The path is stored absolute, so it stays valid whatever the working directory is later.
    own_.picture = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    SaveOwnMediaChoice(context_.store().folder(), own_);
    showOwnMedia();
    return true;
}

bool MainWindow::setOwnMusic(const QString &path)
{
    if (!path.isEmpty()) {
        if (const auto checked = PrepareOwnMusic(path); !checked) {
            ShowStandardMessage(context_, true, QStringLiteral("歌曲不能用:"), checked.error().zh);
            return false;
        }
    }
    own_.music = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    SaveOwnMediaChoice(context_.store().folder(), own_);
    showOwnMedia();
    return true;
}

// This is the box's text as shown, which may lack the correction generate applies.
QString MainWindow::saveFolderText() const { return saveBox_->text(); }

void MainWindow::browse()
{
    const QString prompt = QStringLiteral("请选择保存Amorbox的文件夹:");
    QString folder;
    if (const auto &hook = WindowSeamsOf(context_).standardDialog)
        folder = hook(StandardDialog{StandardDialog::Folder, prompt, QString()});
    else
        folder = QFileDialog::getExistingDirectory(nullptr, prompt, saveBox_->text(), QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return;
    // The chosen folder gets a trailing separator, matching DesktopFolderText: "/home/u/out"
    // becomes "/home/u/out/".
    saveBox_->setText(QDir::toNativeSeparators(folder) + QDir::separator());
}

void MainWindow::openConfiguration()
{
    LoadConfigWindow(context_);
    // This window is closed, and so deleted, once the configuration window is loaded.
    close();
}

void MainWindow::generate()
{
    // The pointer turns null if the window is destroyed while events are pumped during generation.
    QPointer<QLineEdit> box = saveBox_;
    // A folder given without its trailing separator gets one, visibly.
    const QString corrected = CorrectFolderText(box->text());
    if (corrected != box->text())
        box->setText(corrected);
    // The box is read again once the block is built: the window stays live
    // meanwhile, and may even be gone.
    // The context outlives every window; the window itself may be gone when the
    // generation ends.
    GeneratorContext &context = context_;
    // The target is read once, before generation, so changing the choice meanwhile has no effect
    // on this run.
    const QString target = target_->currentData().toString();
    // The own picture and song are read and checked again now: the files may have
    // changed since they were chosen.
    const auto own = PrepareOwnMedia(own_);
    // A file that no longer passes its checks stops generation before anything is written.
    if (!own) {
        ShowStandardMessage(context, true, QStringLiteral("照片或歌曲不能用:"), own.error().zh);
        return;
    }
    // The folder is asked for after the block is built. It is the live box text, or the corrected
    // text if the box is gone. The events callback keeps the windows responsive while generation
    // runs.
    const auto written = GenerateShow(
        context.currentTexts(), [box, corrected] { return box ? box->text() : corrected; },
        [] { QCoreApplication::processEvents(); }, target, OwnMediaArea(*own));
    // The message goes through the saved context reference, not through members, since the window
    // may be gone by now.
    if (written)
        ShowMessageBox(context, {.text = QStringLiteral("恭喜你,成功生成告白宝盒,祝你表白\\泡妞成功!!!,"
                                                        "发给你的表白对象时注意提醒她打开音响或戴上耳机哦!!"),
                                 .title = QStringLiteral("恭喜!"), .kind = MessageKind::Info,
                                 .firstButton = QStringLiteral("O(∩_∩)O~")});
    else
        // The fixed failure message, and under it why, in the sender's words.
        ShowMessageBox(context, {.text = QStringLiteral("不好意思,告白宝盒生成失败了,请你检查路径是否有效,对此我深感抱歉")
                                         + QLatin1Char('\n') + written.error().chinese,
                                 .title = QStringLiteral("失败!"), .kind = MessageKind::Info,
                                 .firstButton = QStringLiteral("o(╯□╰)o")});
}

void MainWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Tiling repeats the picture wherever the 598×497 window is larger than it.
    p.drawTiledPixmap(rect(), backgroundPixmap_);
}

void MainWindow::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        // Escape closes the window, which also deletes it.
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The label has no background of its own: repaint it so that it shows the
    // window's current background.
    if (watched == saveLabel_ && event->type() == QEvent::MouseMove)
        saveLabel_->update();
    return QWidget::eventFilter(watched, event);
}

MainWindow *LoadMainWindow(GeneratorContext &context)
{
    auto *w = new MainWindow(context);
    if (!w->created()) {
        delete w;
        return nullptr;
    }
    // The window is centred before it is first shown, so it never appears anywhere else.
    CentreOnScreen(w);
    w->show();
    return w;
}

} // namespace amor
