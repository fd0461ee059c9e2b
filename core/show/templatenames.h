// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Names of the show window's hidden templates (the units the segments copy).

namespace amor::show::tpl {

// Heart figure.
inline constexpr char kHeartDot[] = "动画物体1";
inline constexpr char kHeartWords[] = "动画物体_爱心内部语";
// Festival segments.
inline constexpr char kPinkHeart[] = "动画物体_粉色爱心";
inline constexpr char kFestivalText[] = "动画物体3";
inline constexpr char kQixi[] = "动画物体_七夕";
inline constexpr char kQixiDate[] = "动画物体_七夕约吗";
// Confession scroller.
inline constexpr char kConfession[] = "动画物体_表白的话1";
// Flower presentation.
inline constexpr char kMorningGlory[] = "动画物体_牵牛花";
inline constexpr char kFlower[] = "动画物体_花朵1";
inline constexpr char kBouquet[] = "动画物体_玫瑰花束";
inline constexpr char kAfterFlowers[] = "动画物体2";
inline constexpr char kHeartOfRoses[] = "动画物体_爱心玫瑰";
// Closing words.
inline constexpr char kClosing[] = "动画物体_结束语";
inline constexpr char kAmorPicture[] = "动画物体_Amor图片";

} // namespace amor::show::tpl
