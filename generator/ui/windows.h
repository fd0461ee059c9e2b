#pragma once
// The generator's three kinds of top-level window: the splash with its title
// animation, the main window cut to its heart-shaped picture, and the
// configuration window where the four texts are edited.
#include "showtexts.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLineEdit;
class QLabel;
class QPlainTextEdit;
class QTabWidget;

namespace amor {

class SpriteBox;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    MainWindow();
    // Reads the texts, cuts the outline, puts the desktop folder into the save
    // box and attaches the balloon tip. Runs at every load.
    void created();

    QString saveFolderText() const;

    void browse();
    void openConfiguration();
    void generate();

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QImage background_;
    QPixmap backgroundPixmap_;
    QLabel *saveLabel_;
    QLineEdit *saveBox_;
};

// Loads (creates, runs the creation handler, shows at the screen centre) a new main window.
MainWindow *LoadMainWindow();

// The desktop folder with a trailing separator, or empty when there is none.
QString DesktopFolderText();

class ConfigWindow : public QWidget {
    Q_OBJECT
public:
    ConfigWindow();
    // Opens the store when needed, cuts the outline, switches the themed drawing
    // on and fills the four boxes.
    void created();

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
    QImage background_;
    QPixmap backgroundPixmap_;
    QTabWidget *tabs_;
    QPlainTextEdit *confession_, *afterFlowers_, *heartWords_, *closing_;
};

ConfigWindow *LoadConfigWindow();

class SplashWindow : public QWidget {
    Q_OBJECT
public:
    SplashWindow();
    ~SplashWindow() override;
    // Covers the screen, keys out the box colour and starts the one-shot timer.
    void created();
    SpriteBox &box() { return *box_; }
    // The title animation; ends by loading the main window and closing the splash.
    void animate();

protected:
    void keyPressEvent(QKeyEvent *) override;

private:
    std::unique_ptr<SpriteBox> box_;
    QWidget *view_;
    int timer_ = 0;
};

SplashWindow *LoadSplashWindow();

} // namespace amor
