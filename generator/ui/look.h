// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Building blocks of the generator's windows: fonts, pictures (with drawn
// sounds, picture buttons, text buttons,
// shape boxes, window dragging and outlines cut from pictures.
#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;

namespace amor {

// Sans face for the default font and "雅黑" faces; serif face for the Chinese
// character set's default face of the decorative labels.
inline constexpr char kSansFamily[] = "Noto Sans CJK SC";
inline constexpr char kSerifFamily[] = "Noto Serif CJK SC";

QFont SansFont(int pixelSize, bool bold = false);
QFont SerifFont(int pixelSize, bool bold = false);

// Registers the embedded fonts (when built in) and makes the sans face the
// application's default font.
void SetUpFonts();

// The first of the resource names that loads as a picture; otherwise (a picture
// missing from the build) a transparent picture of the given size, with a warning.
QImage LoadPicture(const QStringList &names, QSize size);

class GeneratorContext;

// Plays one of the stored sounds ("notice", "warning", "error") once, without
// waiting for it to end.
void PlaySound(GeneratorContext &context, const QString &name);

// Ends the program with code: hides every window, opens no message window from
// then on, and leaves the event loop (or calls the context's test seam).
void EndProgram(GeneratorContext &context, int code);

// A button drawn only from four pictures of its own size.
class PictureButton : public QAbstractButton {
    Q_OBJECT
public:
    enum State { Normal, Hover, Pressed, Disabled };
    PictureButton(const QString &name, QRect geometry, QWidget *parent);
    void setPicture(State state, const QPixmap &picture);
    QPixmap picture(State state) const { return pictures_[state]; }

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    QPixmap pictures_[4];
};

// Loads the four pictures of a picture button from /generator/<window>/<name>/<state>
// or /generator/<name>/<state>.
PictureButton *MakePictureButton(const QString &window, const QString &name, QRect geometry,
                                 QWidget *parent);

// A caption button whose background colour follows its state, or which is drawn
// from face pictures when it has them.
class TextButton : public QAbstractButton {
    Q_OBJECT
public:
    TextButton(const QString &name, QRect geometry, QWidget *parent);
    void setColours(QColor normal, QColor hover, QColor pressed);
    void setTextColour(QColor c) { textColour_ = c; update(); }
    void setFaces(const QPixmap &normal, const QPixmap &hover);

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    QColor normal_{Qt::lightGray}, hover_{Qt::lightGray}, pressed_{Qt::lightGray};
    QColor textColour_{Qt::black};
    QPixmap faceNormal_, faceHover_;
};

// A filled rectangle with an optional one-pixel border; a shape box that holds
// other shapes is simply its parent.
class ShapeBox : public QWidget {
    Q_OBJECT
public:
    ShapeBox(const QString &name, QRect geometry, QWidget *parent, QColor fill,
             QColor border = QColor());
    void setFill(QColor c) { fill_ = c; update(); }
    QColor fill() const { return fill_; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor fill_, border_;
};

// A label that draws its text as plain text, never as markup.
// With tight set, lines follow each other at 1.2 times the character height (the
// CJK faces' own line height is far larger), so that large decorative captions
// fit the boxes they were laid out for.
QLabel *MakeLabel(const QString &name, QRect geometry, QWidget *parent, const QFont &font,
                  QColor colour, bool wordWrap, bool tight = false);

// Moves the window when the left button goes down on any of the given widgets
// (the window itself included): through the window manager when it can, by
// following the mouse otherwise.
class WindowDragger : public QObject {
    Q_OBJECT
public:
    WindowDragger(QWidget *window, const QList<QWidget *> &handles);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *window_;
    QList<QWidget *> handles_;
    bool following_ = false;
    QPoint grabOffset_;
};

// Cuts the window's outline from a picture: pure white pixels become holes, and
// clicks there go to whatever lies behind.
void CutOutlineFromPicture(QWidget *window, const QImage &picture);

// Places the window at the centre of the screen it will appear on.
void CentreOnScreen(QWidget *window);

} // namespace amor
