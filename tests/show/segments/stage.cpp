// SPDX-License-Identifier: GPL-3.0-or-later
#include "stage.h"

#include "textcodec.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>

namespace amor::test {

namespace {

struct PictureSize {
    const char16_t *name;
    int w, h;
};

// The sizes of the shipped pictures.
constexpr PictureSize kPictures[] = {
    {u"动画物体1", 100, 85},        {u"动画物体_粉色爱心", 3543, 3318},
    {u"动画物体_七夕", 1748, 1240}, {u"动画物体_七夕约吗", 1754, 1285},
    {u"动画物体_牵牛花", 150, 500}, {u"动画物体_花朵1", 300, 450},
    {u"动画物体_玫瑰花束", 595, 482}, {u"动画物体_爱心玫瑰", 1000, 750},
    {u"动画物体_Amor图片", 300, 120},
};

// Writes every listed picture once, as a solid-colour PNG of its listed size, into one temporary
// folder kept for the whole process, so the paths handed out by TestTemplates stay valid after any
// Stage is gone.
const QTemporaryDir &PictureDir()
{
    static QTemporaryDir dir;
    static bool written = false;
    if (!written) {
        written = true;
        for (const PictureSize &p : kPictures) {
            QImage img(p.w, p.h, QImage::Format_ARGB32);
            img.fill(QColor(200, 40, 90));
            img.save(dir.filePath(QString::fromUtf16(p.name) + ".png"));
        }
    }
    return dir;
}

} // namespace

// Each template that names a picture is pointed at the generated file named after the template;
// templates without a picture are left unchanged.
std::vector<SpriteTemplate> TestTemplates()
{
    std::vector<SpriteTemplate> templates = show::ShowWindowTemplates();
    for (SpriteTemplate &t : templates) {
        if (!t.picture.empty())
            t.picture = PictureDir().filePath(QString::fromStdString(t.name) + ".png").toStdString();
    }
    return templates;
}

// The trace captures and uses the virtual clock before the box is built, so the box's operations
// are recorded with virtual times from its first one; box is declared after trace and clock, so it
// is destroyed before them.
Stage::Stage(QSize screenSize, const ShowTexts &texts)
    : screen(screenSize), clock(MakeVirtualScheduler())
{
    trace.setCapture(true);
    trace.setClock(clock.get());
    box = std::make_unique<SpriteBox>("show", TestTemplates(), *clock, DefaultMetrics(), &trace);
    box->setSize(FromQt(screen));
    ctx.scheduler = clock.get();
    ctx.box = box.get();
    // The lambda reads screen through this on every call, so a later change to screen is seen.
    ctx.screenSize = [this] { return FromQt(screen); };
    ctx.texts = FieldsByName(ParseContentBlock(BuildContentBlock(texts)));
    ctx.decode = [](const std::string &bytes) {
        return DecodeText(QByteArray(bytes.data(), qsizetype(bytes.size()))).toStdString();
    };
}

Stage::~Stage() = default;

QList<QJsonObject> Stage::eventsFor(int id) const
{
    QList<QJsonObject> out;
    for (const QJsonObject &e : Events(trace)) {
        if (e.value("box").toString() == "show" && e.value("id").toInt() == id)
            out << e;
    }
    return out;
}

QList<int> Stage::created(const QString &templateName) const
{
    QList<int> ids;
    for (const QJsonObject &e : EventsOf(trace, "create")) {
        if (e.value("tpl").toString() == templateName)
            ids << e.value("id").toInt();
    }
    return ids;
}

// A fresh untraced box on its own clock does the measuring, so neither the stage's trace nor its
// clock moves.
QSize Stage::sizeAt(const std::string &templateName, int perMille) const
{
    auto scratchClock = MakeVirtualScheduler();
    SpriteBox scratch("scratch", TestTemplates(), *scratchClock, DefaultMetrics());
    scratch.setSize(FromQt(screen));
    const int id = scratch.create(templateName, 0, 0);
    scratch.setZoom(id, perMille);
    return QSize(scratch.width(id), scratch.height(id));
}

QString Lines(std::initializer_list<const char16_t *> lines)
{
    QStringList l;
    for (const char16_t *s : lines)
        l << QString::fromUtf16(s);
    return l.join("\r\n");
}

// Truncates toward zero: Half(1024, 595) = trunc(214.5) = 214, and Half(1024, 1101) = trunc(-38.5)
// = -38, not -39.
int Half(int outer, int inner)
{
    return static_cast<int>(std::trunc(outer / 2.0 - inner / 2.0));
}

} // namespace amor::test
