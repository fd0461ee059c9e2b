#pragma once
// The picture interludes: a small window with an animated picture that fades in
// from alpha 1 to 255 in 10 ms steps, then starts its animation, holds it and goes.
// This is the model; the windows (or the frame renderer) show its alpha and frame.
#include <QImage>
#include <QImageReader>
#include <QObject>
#include <QString>

#include <memory>

namespace amor {
class Scheduler;
class Trace;
}

namespace amor::show {

inline constexpr int kInterludeWidth = 400;
inline constexpr int kInterludeHeight = 372;
inline constexpr int kOpeningHoldMs = 6000;
inline constexpr int kClosingHoldMs = 10000;

class PictureInterlude : public QObject {
    Q_OBJECT
public:
    // win: "opening" or "closing" (trace name); gif: path of the animated picture.
    PictureInterlude(QString win, QString gif, Scheduler &scheduler, Trace *trace);
    ~PictureInterlude() override;

    QString name() const { return win_; }
    // Fade-in, animation start, hold. Returns when the window is due to go.
    void run(int holdMs);

    int alpha() const { return alpha_; }
    bool playing() const { return timer_ != 0; }
    int frameIndex() const { return frameIndex_; }
    const QImage &frame() const { return frame_; }
    // Paints the window's face (white, the black picture box, the frame) at 0,0.
    void paintFace(QPainter &p) const;

signals:
    void alphaChanged(int alpha);
    void frameChanged();

private:
    void nextFrame();
    void startAnimation();
    void advance();

    QString win_;
    QString gif_;
    Scheduler &scheduler_;
    Trace *trace_;
    std::unique_ptr<QImageReader> reader_;
    QImage frame_;
    int frameIndex_ = 0;
    int delayMs_ = 100;
    int alpha_ = 0;
    int timer_ = 0;
    bool standIn_ = false;
};

} // namespace amor::show
