// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The generator's own modal message windows: ShowMessageBox (dark window, icon
// area, sound, up to two buttons, tells which button was pressed) and ShowNotice
// (light window with a green title strip, an icon and an OK button).
#include <QByteArray>
#include <QString>

namespace amor {

class GeneratorContext;

enum class MessageKind {
    Plain,    // no icon area: the text takes the whole width
    Info,     // notice glyph and the notice sound
    Warning,  // warning glyph and the warning sound
    Error,    // dark red box and the error sound
    Picture,  // the message's picture in the icon area
    Bare,     // an empty icon area, no sound
};

struct Message {
    QString text;
    QString title;
    MessageKind kind = MessageKind::Plain;
    QString firstButton;   // the right-hand button; empty shows "确认"
    QString secondButton;  // the left-hand button; empty hides it
    bool minimiseButton = false;
    QByteArray picture;    // for MessageKind::Picture
};

enum class MessageOutcome {
    Closed,  // closed otherwise (close button, Esc), or not shown as the program ends
    First,   // the first (right-hand) button
    Second,  // the second (left-hand) button
};

MessageOutcome ShowMessageBox(GeneratorContext &context, const Message &message);

enum class NoticeKind { Info, Error }; // green notice icon, red error icon

struct Notice {
    NoticeKind kind = NoticeKind::Info;
    QString title;  // empty shows "提示"
    QString text;
};

// Returns when the notice has been closed.
void ShowNotice(GeneratorContext &context, const Notice &notice);

// Shows one of the operating system's standard message boxes, task-modal and
// without an owner, with an OK button: error icon or none.
void ShowStandardMessage(GeneratorContext &context, bool error, const QString &title, const QString &text);

} // namespace amor
