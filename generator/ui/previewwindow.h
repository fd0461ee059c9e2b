// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The preview window beside the configuration window: the screen as the show
// draws it at four moments, kept up to date as the texts are edited, and the
// whole show played in it in real time, silent (Esc stops it).
#include "preview.h"

#include <QImage>
#include <QMargins>
#include <QRect>
#include <QWidget>

#include <array>
#include <functional>

class QButtonGroup;
class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;

namespace amor {

// Paints one picture scaled to fit, centred, on black.
class PreviewPicture : public QWidget {
    Q_OBJECT
public:
    explicit PreviewPicture(QWidget *parent);
    void setPicture(const QImage &image);
    const QImage &picture() const { return image_; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QImage image_;
    QPixmap scaled_;
};

class PreviewWindow : public QWidget {
    Q_OBJECT
public:
    // texts: the texts as they stand in the editor, read at every update.
    PreviewWindow(std::function<ShowTexts()> texts, QWidget *parent = nullptr);
    ~PreviewWindow() override;

    // The texts changed: the stills that depend on them are rendered afresh,
    // 100 ms after the last change (stale renders are ended).
    void textsEdited();
    void setMoment(PreviewMoment moment);
    PreviewMoment moment() const { return moment_; }
    void setScreenSize(QSize size);
    // Adjusts every render request from here (tests: the program, the date).
    void setRequestHook(std::function<void(PreviewRequest &)> hook) { requestHook_ = std::move(hook); }
    // The sender's own backdrop picture (a file path, empty for none), read at
    // every update.
    void setOwnPicture(std::function<QString()> picture) { ownPicture_ = std::move(picture); }

    // The still of a moment for the current texts; null while it is being made.
    QImage still(PreviewMoment moment) const;
    PreviewRenderer *renderer() const { return renderer_; }
    PreviewPlayer *player() const { return player_; }

    void play();
    void stopPlaying();

    // Narrow layout: the buttons in three rows above the picture.
    void setCompact(bool compact);
    bool compact() const { return compact_; }
    // Height of everything but the picture, in the wide or the narrow layout.
    int chromeHeight(bool compact);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    std::function<QString()> ownPicture_;
    PreviewRequest request() const;
    QString key(PreviewMoment moment, const PreviewRequest &request) const;
    void updateStills();
    void refresh();
    void received(PreviewMoment moment, const QImage &image);

    std::function<ShowTexts()> texts_;
    std::function<void(PreviewRequest &)> requestHook_;
    PreviewRenderer *renderer_;
    PreviewPlayer *player_;
    PreviewPicture *picture_;
    QLabel *status_;
    QComboBox *size_;
    QButtonGroup *moments_;
    QPushButton *play_;
    QGridLayout *top_;
    bool compact_ = false;
    PreviewMoment moment_ = PreviewMoment::Confession;
    int debounce_ = 0;
    QString problem_; // why the texts cannot be drawn, or empty
    // Each moment's still and the texts and size it was made for.
    std::array<QImage, kPreviewMoments> stills_;
    std::array<QString, kPreviewMoments> keys_;
    // What the running render is making (keys for its request).
    std::array<QString, kPreviewMoments> pending_;
};

// Opens the preview beside the configuration window `editor` (one at a time; it
// goes with the editor), showing the texts of its four boxes.
PreviewWindow *OpenPreviewWindow(QWidget *editor, std::function<ShowTexts()> texts,
                                 std::function<QString()> ownPicture = {});

// The preview window's place (without its frame) in the screen's free area
// `avail` so that neither it nor its frame covers `controls`: the largest room
// beside, below or above them. `compact` tells which layout the size is for.
// Null when no room is large enough.
QRect PlacePreviewWindow(const QRect &avail, const QRect &controls, const QMargins &frame, int chromeWide,
                         int chromeCompact, bool *compact);

} // namespace amor
