// SPDX-License-Identifier: GPL-3.0-or-later
// The four texts a new store starts with. "XXX" stands where the sender's name goes.
#include "showtexts.h"

#include "placeholder.h"

#include <QStringList>

namespace amor {

using namespace Qt::StringLiterals;

namespace {

QString Lines(const QStringList &lines) { return lines.join(u"\r\n"_s); }

ShowTexts MakeDefaults()
{
    ShowTexts t;
    // The confession ends with the same lines as the show's placeholder, so a show
    // written from the defaults reads like the one that was built.
    t.confession = Lines(QStringList{
                             u"我愿是黑夜里的一盏明灯"_s,
                             u"照亮你回家的路"_s,
                             u"我愿是清晨的第一缕阳光"_s,
                             u"温暖你醒来的每一天"_s,
                             u"我愿是你窗前的一朵小花"_s,
                             u"静静地陪在你的身边"_s,
                             u"我愿把我的一切都给你"_s,
                             u"只要你能天天开心"_s,
                             u"七夕将临"_s,
                             u"邀你共度，可行？"_s,
                             u"呵呵"_s,
                         }
                         + PlaceholderLines());
    t.closing = Lines({
        u"你愿意让我成为第一幸福的人吗?"_s,
        u"我会用我的一生来好好地疼你爱你"_s,
        u"不管以后的路有多远有多难"_s,
        u"我都会紧紧地牵着你的手"_s,
        u"陪你走过以后每一个春夏秋冬"_s,
        u"因为你是我这辈子最想守护的人"_s,
        u"我爱你,不只是今天,而是一生一世永远!"_s,
        u"爱你的XXX"_s,
    });
    t.heartWords = Lines({
        u"牵你的手"_s,
        u"陪你走过春夏秋冬"_s,
        u"看你甜甜地微笑"_s,
        u"是我最大的幸福"_s,
        u"我不要你的承诺"_s,
        u"也不要你的誓言"_s,
        u"只要你在我身边"_s,
        u"我愿意为你付出一切"_s,
        u"从来不求任何回报"_s,
        u"只因为爱你"_s,
        u"但是我却要你给我回报——让我在有生之年把我的爱全部送给你！"_s,
    });
    t.afterFlowers = Lines({
        u"玫瑰花好看吗?O(∩_∩)O~"_s,
        u"每一朵都是我精心为你挑选的"_s,
        u"就像我对你的心"_s,
        u"满满的都是爱"_s,
        u"闭上眼睛,深深地吸一口气"_s,
        u"你闻到幸福的味道了吗?"_s,
        u"甜甜的,暖暖的,像春天的阳光~"_s,
        u"就是这种感觉...."_s,
    });
    return t;
}

} // namespace

const ShowTexts &DefaultTexts()
{
    static const ShowTexts defaults = MakeDefaults();
    return defaults;
}

} // namespace amor
