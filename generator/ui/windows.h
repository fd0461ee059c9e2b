// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The generator's three kinds of top-level window: the splash with its title
// animation, the main window cut to its heart-shaped picture, and the
// configuration window where the four texts are edited.
#include "messagebox.h"
#include "sendermedia.h"
#include "settingsstore.h"
#include "showtexts.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QLabel;
class QPlainTextEdit;
class QTabWidget;

namespace amor {

class GeneratorContext;
class SpriteBox;

// The notice the windows show for a store that did not open.
Notice StoreNotice(StoreProblem problem);

// Takes the store's folder at start-up; when another generator holds it (or it
// cannot be taken), its notice, then the end of the program. True when taken.
bool ClaimStoreForWindows(GeneratorContext &context);
// Opens the store for the windows: the first time after a wait of 2,000 ms during
// which the windows keep painting; when it does not open, its notice, then the
// end of the program. True when open.
bool OpenStoreForWindows(GeneratorContext &context);

class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(GeneratorContext &context);
    // Reads the texts, cuts the outline, puts the desktop folder into the save
    // box and attaches the balloon tip. Runs at every load. False when the store
    // did not open (the program is then ending).
    bool created();

    QString saveFolderText() const;

    void browse();
    void openConfiguration();
    void generate();
    // The sender's own picture and song: chosen through a file dialog, checked at
    // once (a refusal says why in a message box), remembered beside the store.
    void choosePicture();
    void chooseMusic();
    // Takes path as the own picture or song (empty: none); false, and the choice
    // as it was, when the file is refused (after the message).
    bool setOwnPicture(const QString &path);
    bool setOwnMusic(const QString &path);
    const OwnMediaChoice &ownMedia() const { return own_; }

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    GeneratorContext &context_;
    QImage background_;
    QPixmap backgroundPixmap_;
    QLabel *saveLabel_;
    QLineEdit *saveBox_;
    QComboBox *target_; // the recipient's computer: Windows (first) or Linux
    QAbstractButton *pictureButton_;
    QAbstractButton *musicButton_;
    QAbstractButton *clearOwnButton_;
    OwnMediaChoice own_;
    void showOwnMedia();
};

// Loads (creates, runs the creation handler, shows at the screen centre) a new
// main window; null when the program is ending instead.
MainWindow *LoadMainWindow(GeneratorContext &context);

// The desktop folder with a trailing separator, or empty when there is none.
QString DesktopFolderText();

class ConfigWindow : public QWidget {
    Q_OBJECT
public:
    explicit ConfigWindow(GeneratorContext &context);
    // Opens the store when needed, cuts the outline, switches the themed drawing
    // on and fills the four boxes. False when the store did not open.
    bool created();

    void resetToDefaults();
    // Checks the four boxes, saves and brings the main window back; false when a
    // box was refused (the window then stays as it is).
    bool checkSaveAndReturn();

    ShowTexts boxTexts() const;
    void setBoxTexts(const ShowTexts &texts);

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *) override;

private:
    GeneratorContext &context_;
    QImage background_;
    QPixmap backgroundPixmap_;
    QTabWidget *tabs_;
    // The edit box of each text, by TextId.
    std::array<QPlainTextEdit *, kTextCount> boxes_{};
};

ConfigWindow *LoadConfigWindow(GeneratorContext &context);

class SplashWindow : public QWidget {
    Q_OBJECT
public:
    explicit SplashWindow(GeneratorContext &context);
    ~SplashWindow() override;
    // Covers the screen, keys out the box colour and starts the one-shot timer.
    void created();
    SpriteBox &box() { return *box_; }
    // The title animation; ends by loading the main window and closing the splash.
    void animate();

protected:
    void keyPressEvent(QKeyEvent *) override;

private:
    GeneratorContext &context_;
    std::unique_ptr<SpriteBox> box_;
    QWidget *view_;
    int timer_ = 0;
};

SplashWindow *LoadSplashWindow(GeneratorContext &context);

} // namespace amor
