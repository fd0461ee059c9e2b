// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How far apart two pictures are, for tests that compare a screenshot with the
// picture the show should put there.
#include <QImage>

#include <cstdlib>

namespace amor::test {

// Mean difference of two pictures per channel (0..255), compared at 64 x 48 so
// that the falling petals (small, and random in each run) hardly count.
inline double Difference(const QImage &x, const QImage &y)
{
    const QImage a = x.convertToFormat(QImage::Format_RGB32).scaled(64, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage b = y.convertToFormat(QImage::Format_RGB32).scaled(64, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double sum = 0;
    for (int j = 0; j < 48; ++j)
        for (int i = 0; i < 64; ++i) {
            const QRgb p = a.pixel(i, j), q = b.pixel(i, j);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (64.0 * 48 * 3);
}

} // namespace amor::test
