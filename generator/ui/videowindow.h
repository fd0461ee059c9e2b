// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The video export window: where to save, 1080p or 720p, an optional own song,
// then a progress bar with the time left and a Cancel button. The export runs in
// child processes, so every window stays responsive meanwhile.
#include <QDialog>
#include <QPointer>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace amor {

class GeneratorContext;
class VideoExport;
struct VideoOptions;

class VideoWindow : public QDialog {
    Q_OBJECT
public:
    explicit VideoWindow(GeneratorContext &context, QWidget *parent = nullptr);
    ~VideoWindow() override;

    void setTarget(const QString &path);
    void setMusic(const QString &path);
    // 0: 1920x1080, 1: 1280x720.
    void setSizeChoice(int index);
    // Adjusts the options of every export from here (tests).
    void setOptionsHook(std::function<void(VideoOptions &)> hook) { optionsHook_ = std::move(hook); }
    VideoExport *exporter() const { return export_; }

    void startExport();

protected:
    void closeEvent(QCloseEvent *e) override;
    void reject() override;

private:
    void chooseTarget();
    void chooseMusic();
    void showProgress(int done, int total, int secondsLeft);
    void exportEnded(bool ok, const QString &path, const QString &message);
    void setBusy(bool busy);

    GeneratorContext &context_;
    QLineEdit *target_;
    QComboBox *size_;
    QLineEdit *music_;
    QProgressBar *bar_;
    QLabel *left_;
    QPushButton *start_, *cancel_;
    QList<QWidget *> settings_;
    VideoExport *export_;
    std::function<void(VideoOptions &)> optionsHook_;
};

// Opens the export window (one at a time).
VideoWindow *OpenVideoWindow(GeneratorContext &context);

} // namespace amor
