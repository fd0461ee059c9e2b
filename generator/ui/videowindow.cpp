// SPDX-License-Identifier: GPL-3.0-or-later
#include "videowindow.h"

#include "sendermedia.h"

#include "messagebox.h"
#include "videoexport.h"

#include "context.h"
#include "generation.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace amor {

namespace {

// Guards against a second export window; as a QPointer it turns null by itself once the window is
// deleted on close, so the next OpenVideoWindow makes a fresh one.
QPointer<VideoWindow> gOpen;

// Falls back to the home folder when DesktopFolder() is empty, so a target path is always filled
// in and shown with the platform's separators.
QString DefaultVideoPath()
{
    const QString folder = DesktopFolder();
    return QDir::toNativeSeparators(QDir(folder.isEmpty() ? QDir::homePath() : folder)
                                        .filePath(QStringLiteral("amor.mp4")));
}

} // namespace

VideoWindow::VideoWindow(GeneratorContext &context, QWidget *parent)
    : QDialog(parent), context_(context), export_(new VideoExport(this))
{
    setObjectName(QStringLiteral("导出视频窗口"));
    setWindowTitle(QStringLiteral("导出视频"));
    // Deleting on close is what lets gOpen go null after the window is shut.
    setAttribute(Qt::WA_DeleteOnClose);

    auto *grid = new QGridLayout(this);
    target_ = new QLineEdit(DefaultVideoPath(), this);
    target_->setObjectName(QStringLiteral("保存位置"));
    target_->setMinimumWidth(320);
    auto *browse = new QPushButton(QStringLiteral("浏览..."), this);
    size_ = new QComboBox(this);
    size_->setObjectName(QStringLiteral("清晰度"));
    // Each choice carries its frame size as item data, which startExport reads back with
    // currentData().toSize(); the order here fixes setSizeChoice's meaning, with 0 for 1080p and 1
    // for 720p.
    size_->addItem(QStringLiteral("1080p 高清 (1920×1080)"), QSize(1920, 1080));
    size_->addItem(QStringLiteral("720p (1280×720, 更快更小)"), QSize(1280, 720));
    music_ = new QLineEdit(this);
    music_->setObjectName(QStringLiteral("音乐"));
    // Read-only so the song can only come from the file dialog, setMusic or the clear button; an
    // empty box means the main window's own song, or the built-in music.
    music_->setReadOnly(true);
    music_->setPlaceholderText(QStringLiteral("表白程序自带的音乐"));
    auto *pickMusic = new QPushButton(QStringLiteral("选择歌曲..."), this);
    auto *clearMusic = new QPushButton(QStringLiteral("用自带音乐"), this);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("进度"));
    bar_->setRange(0, 100);
    bar_->setValue(0);
    left_ = new QLabel(QStringLiteral("把表白秀导出成 MP4 视频，手机和聊天软件里都能播放。"), this);
    left_->setObjectName(QStringLiteral("剩余时间"));
    start_ = new QPushButton(QStringLiteral("开始导出"), this);
    start_->setObjectName(QStringLiteral("开始导出"));
    start_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("取消"), this);
    cancel_->setObjectName(QStringLiteral("取消"));

    grid->addWidget(new QLabel(QStringLiteral("保存到:"), this), 0, 0);
    grid->addWidget(target_, 0, 1);
    grid->addWidget(browse, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("清晰度:"), this), 1, 0);
    grid->addWidget(size_, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("背景音乐:"), this), 2, 0);
    grid->addWidget(music_, 2, 1);
    auto *musicButtons = new QHBoxLayout;
    musicButtons->addWidget(pickMusic);
    musicButtons->addWidget(clearMusic);
    grid->addLayout(musicButtons, 2, 2);
    grid->addWidget(bar_, 3, 0, 1, 3);
    grid->addWidget(left_, 4, 0, 1, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(start_);
    buttons->addWidget(cancel_);
    grid->addLayout(buttons, 5, 0, 1, 3);
    // The controls locked while an export runs; Cancel is left out so it stays usable to stop the
    // export.
    settings_ = {target_, browse, size_, pickMusic, clearMusic};

    connect(browse, &QPushButton::clicked, this, &VideoWindow::chooseTarget);
    connect(pickMusic, &QPushButton::clicked, this, &VideoWindow::chooseMusic);
    connect(clearMusic, &QPushButton::clicked, this, [this] { music_->clear(); });
    connect(start_, &QPushButton::clicked, this, &VideoWindow::startExport);
    connect(cancel_, &QPushButton::clicked, this, &VideoWindow::reject);
    connect(export_, &VideoExport::progress, this, &VideoWindow::showProgress);
    connect(export_, &VideoExport::finished, this, &VideoWindow::exportEnded);
}

VideoWindow::~VideoWindow() = default;

// Shown with native separators; startExport turns them back with fromNativeSeparators before
// handing the paths on.
void VideoWindow::setTarget(const QString &path) { target_->setText(QDir::toNativeSeparators(path)); }
void VideoWindow::setMusic(const QString &path) { music_->setText(QDir::toNativeSeparators(path)); }
void VideoWindow::setSizeChoice(int index) { size_->setCurrentIndex(index); }

void VideoWindow::chooseTarget()
{
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("视频保存到哪里?"), target_->text(),
                                                QStringLiteral("MP4 视频 (*.mp4)"));
    // An empty answer means the dialog was cancelled, and the old target stays.
    if (path.isEmpty())
        return;
    // Only a name with no suffix gets one: "C:/show" becomes "C:/show.mp4", while "show.avi" is
    // kept as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".mp4");
    setTarget(path);
}

void VideoWindow::chooseMusic()
{
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("选择你自己的歌曲"), QDir::homePath(),
        QStringLiteral("音乐 (*.mp3 *.m4a *.aac *.ogg *.oga *.opus *.flac *.wav *.wma);;所有文件 (*)"));
    if (!path.isEmpty())
        setMusic(path);
}

void VideoWindow::setBusy(bool busy)
{
    for (QWidget *w : settings_)
        w->setEnabled(!busy);
    start_->setEnabled(!busy);
}

void VideoWindow::startExport()
{
    // A second press while an export runs is ignored.
    if (export_->running())
        return;
    VideoOptions options;
    options.texts = context_.currentTexts();
    options.out = QDir::fromNativeSeparators(target_->text().trimmed());
    options.size = size_->currentData().toSize();
    options.music = QDir::fromNativeSeparators(music_->text());
    // The own picture and song chosen in the main window, as the show carries them.
    const OwnMediaChoice own = LoadOwnMediaChoice(context_.store().folder());
    options.picture = own.picture;
    // A song picked here wins; the main window's song is used only when this box is empty.
    if (options.music.isEmpty())
        options.music = own.music;
    // The hook runs after every option is set, so tests can override any of them.
    if (optionsHook_)
        optionsHook_(options);
    bar_->setValue(0);
    left_->setText(QStringLiteral("正在准备..."));
    setBusy(true);
    export_->start(options);
}

void VideoWindow::showProgress(int done, int total, int secondsLeft)
{
    // A total of zero or less means the frame count is not known yet; returning here also avoids
    // dividing by zero.
    if (total <= 0) {
        left_->setText(QStringLiteral("正在准备..."));
        return;
    }
    // Widened to 64 bits so done * 100 cannot overflow; for example, 150 of 600 frames gives 25.
    bar_->setValue(int(qint64(done) * 100 / total));
    // A negative estimate means none is known; otherwise 125 seconds reads "2 分 05 秒", with the
    // seconds padded to two digits.
    left_->setText(secondsLeft < 0 ? QStringLiteral("正在导出...")
                                   : QStringLiteral("正在导出... 还剩约 %1 分 %2 秒")
                                         .arg(secondsLeft / 60)
                                         .arg(secondsLeft % 60, 2, 10, QLatin1Char('0')));
}

void VideoWindow::exportEnded(bool ok, const QString &path, const QString &message)
{
    // Unlocked first so the settings work again whether the export ended by success, failure or
    // cancellation.
    setBusy(false);
    // Cancellation is checked before ok, so a cancelled export only reports that it was cancelled.
    if (export_->cancelled()) {
        bar_->setValue(0);
        left_->setText(QStringLiteral("已取消，没有留下任何文件。"));
        return;
    }
    if (ok) {
        bar_->setValue(100);
        left_->setText(QStringLiteral("完成!"));
        ShowMessageBox(context_, {.text = QStringLiteral("视频已经导出好啦!\r\n它保存在: %1\r\n发到手机上或聊天里就能播放。")
                                              .arg(QDir::toNativeSeparators(path)),
                                  .title = QStringLiteral("导出成功!"),
                                  .kind = MessageKind::Info,
                                  .firstButton = QStringLiteral("O(∩_∩)O~")});
        // Only success closes the window; after a failure it stays open so the settings can be
        // changed and the export tried again.
        close();
    } else {
        left_->setText(QStringLiteral("导出失败。"));
        ShowMessageBox(context_, {.text = QStringLiteral("不好意思,视频导出失败了:\r\n%1").arg(message),
                                  .title = QStringLiteral("失败!"),
                                  .kind = MessageKind::Warning,
                                  .firstButton = QStringLiteral("o(╯□╰)o")});
    }
}

// Reached both from the Cancel button and from QDialog's Escape handling.
void VideoWindow::reject()
{
    // Cancel while exporting stops the export and keeps the window; otherwise it closes.
    if (export_->running()) {
        export_->cancel();
        return;
    }
    QDialog::reject();
}

void VideoWindow::closeEvent(QCloseEvent *e)
{
    // Closing mid-export cancels it first, before the window (and with it the exporter, its child)
    // is deleted.
    if (export_->running())
        export_->cancel();
    QDialog::closeEvent(e);
}

VideoWindow *OpenVideoWindow(GeneratorContext &context)
{
    // An open window is brought forward rather than a second one being made.
    if (gOpen) {
        gOpen->raise();
        gOpen->activateWindow();
        return gOpen;
    }
    gOpen = new VideoWindow(context);
    gOpen->show();
    return gOpen;
}

} // namespace amor
