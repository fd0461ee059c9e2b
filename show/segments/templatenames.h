#pragma once
// Names of the show window's hidden templates (the units the segments copy).
#include <QString>

namespace amor::show::tpl {

// Heart figure.
inline const QString kHeartDot = QStringLiteral("动画物体1");
inline const QString kHeartWords = QStringLiteral("动画物体_爱心内部语");
// Festival segments.
inline const QString kPinkHeart = QStringLiteral("动画物体_粉色爱心");
inline const QString kFestivalText = QStringLiteral("动画物体3");
inline const QString kQixi = QStringLiteral("动画物体_七夕");
inline const QString kQixiDate = QStringLiteral("动画物体_七夕约吗");
// Confession scroller.
inline const QString kConfession = QStringLiteral("动画物体_表白的话1");
// Flower presentation.
inline const QString kMorningGlory = QStringLiteral("动画物体_牵牛花");
inline const QString kFlower = QStringLiteral("动画物体_花朵1");
inline const QString kBouquet = QStringLiteral("动画物体_玫瑰花束");
inline const QString kAfterFlowers = QStringLiteral("动画物体2");
inline const QString kHeartOfRoses = QStringLiteral("动画物体_爱心玫瑰");
// Closing words.
inline const QString kClosing = QStringLiteral("动画物体_结束语");
inline const QString kAmorPicture = QStringLiteral("动画物体_Amor图片");

} // namespace amor::show::tpl
