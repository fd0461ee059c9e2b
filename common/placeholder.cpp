// SPDX-License-Identifier: GPL-3.0-or-later
#include "placeholder.h"

#include "contentblock.h"
#include "textcodec.h"

namespace amor {

using namespace Qt::StringLiterals;

// The list is a function-local static, built on the first call and then shared by reference with
// every caller, including the default confession text.
const QStringList &PlaceholderLines()
{
    static const QStringList lines = {
    u"XXX"_s,
    u"能够遇见你"_s,
    u"对我来说是最大的幸福"_s,
    u"有了你"_s,
    u"我的生活变得五彩缤纷"_s,
    u"每一个清晨醒来"_s,
    u"第一个想到的人就是你"_s,
    u"每一个夜晚入睡前"_s,
    u"最后一个想念的人也是你"_s,
    u"你的笑容像春天的阳光"_s,
    u"温暖了我的整个世界"_s,
    u"你的声音像山间的清泉"_s,
    u"抚平了我所有的疲惫"_s,
    u"我想牵着你的手"_s,
    u"走过春夏秋冬"_s,
    u"看遍世间所有的风景"_s,
    u"我想陪你看日出"_s,
    u"也想陪你等日落"_s,
    u"下雨的时候为你撑伞"_s,
    u"天冷的时候为你添衣"_s,
    u"你开心的时候陪你笑"_s,
    u"你难过的时候陪你哭"_s,
    u"我不会说甜言蜜语"_s,
    u"但我会用一生去证明"_s,
    u"我对你的爱永远不变"_s,
    u"无论未来有多少风雨"_s,
    u"我都会守护在你身边"_s,
    u"你是我心里最柔软的地方"_s,
    u"也是我最想珍惜的人"_s,
    u"今天我鼓起勇气"_s,
    u"想对你说一句藏了很久的话"_s,
    u"我真的好喜欢好喜欢你"_s,
    u"不只是一点点的喜欢"_s,
    u"而是深深地爱着你的全部"_s,
    u"你愿意做我的女朋友吗"_s,
    u"让我们一起慢慢变老"_s,
    u"把这份小小的心意送给你"_s,
    u"最美丽的玫瑰花送给最美的你"_s,
    };
    return lines;
}

namespace {

// Filler text after the line list: numbered CR LF separated lines, cut to the
// exact length so the placeholder is kBlockSize bytes.
QByteArray Filler(qsizetype size)
{
    QByteArray filler;
    filler.reserve(size + 64);
    for (int n = 1; filler.size() < size; ++n) {
        if (!filler.isEmpty())
            filler += "\r\n";
        filler += EncodeText(u"这里将写入你的心里话，第"_s) + QByteArray::number(n).rightJustified(4, '0')
                  + EncodeText(u"行。"_s);
    }
    // Cut at a character boundary and pad with dots to the exact size.
    qsizetype end = 0;
    while (end < filler.size()) {
        // A byte of 0x80 or above is taken as the first of a two-byte character and any other byte
        // as one character, so the cut never splits a pair. The loop stops before any character
        // that would pass size.
        const qsizetype step = static_cast<unsigned char>(filler[end]) >= 0x80 ? 2 : 1;
        if (end + step > size)
            break;
        end += step;
    }
    filler.truncate(end);
    // A cut that falls between the CR and the LF of a line break leaves a lone CR, which is
    // dropped. For example, a cut at 10 bytes ending in CR becomes 9 bytes, and one dot then
    // restores the 10.
    if (filler.endsWith('\r'))
        filler.chop(1);
    while (filler.size() < size)
        filler += '.';
    return filler;
}

QByteArray BuildPlaceholder()
{
    // The block is laid out as the confession key, a separator, the line list joined by '|',
    // another separator, then filler sized to kBlockSize minus everything before it.
    QByteArray block = EncodeText(KeyOf(TextId::Confession));
    block += kFieldSeparator;
    block += EncodeText(PlaceholderLines().join(u'|'));
    block += kFieldSeparator;
    block += Filler(kBlockSize - block.size());
    return block;
}

} // namespace

// Built once on first use. The generator searches for this exact byte sequence, so every caller
// must see the same bytes.
const QByteArray &PlaceholderBytes()
{
    static const QByteArray bytes = BuildPlaceholder();
    return bytes;
}

} // namespace amor
