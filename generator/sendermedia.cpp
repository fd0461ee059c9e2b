// SPDX-License-Identifier: GPL-3.0-or-later
#include "sendermedia.h"

#include "core/base/mediacheck.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSettings>

namespace amor {

namespace {

// Whole megabytes by integer division, so a limit that is not a whole number of megabytes is shown
// rounded down; for example, 20971520 bytes shows as "20".
const QString kLimitMb = QString::number(mediacheck::kMaxFileBytes / (1024 * 1024));

// The file's bytes when it is a readable file of at most 20 MB, else why not.
Expected<QByteArray, MediaRefusal> ReadSmallFile(const QString &path, const QString &what, const QString &whatEn)
{
    // The checks run in a fixed order: exists, is a plain file, not over the limit, not empty, can
    // be opened, and read within the limit. Only the first failure is reported. The size and
    // emptiness checks use the file's recorded size before anything is read.
    const QFileInfo info(path);
    if (!info.exists())
        return Unexpected{MediaRefusal{QStringLiteral("no %1 file %2").arg(whatEn, path), QStringLiteral("找不到%1文件: %2").arg(what, path)}};
    if (!info.isFile())
        return Unexpected{MediaRefusal{QStringLiteral("the %1 must be a file: %2").arg(whatEn, path), QStringLiteral("%1必须是一个文件: %2").arg(what, path)}};
    if (info.size() > qint64(mediacheck::kMaxFileBytes))
        return Unexpected{MediaRefusal{QStringLiteral("the %1 %2 is too large (%3 MB; at most %4 MB)")
                                           .arg(whatEn, path, QString::number(double(info.size()) / (1024 * 1024), 'f', 1), kLimitMb),
                                       QStringLiteral("%1文件太大了 (%2 MB), 最大 %3 MB: %4")
                                           .arg(what, QString::number(double(info.size()) / (1024 * 1024), 'f', 1), kLimitMb, path)}};
    if (info.size() == 0)
        return Unexpected{MediaRefusal{QStringLiteral("the %1 %2 is empty").arg(whatEn, path), QStringLiteral("%1文件是空的: %2").arg(what, path)}};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Unexpected{MediaRefusal{QStringLiteral("cannot read %1: %2").arg(path, f.errorString()), QStringLiteral("无法读取%1文件 %2: %3").arg(what, path, f.errorString())}};
    // Reading at most one byte past the limit catches a file that grew after the size check,
    // without ever holding more than limit+1 bytes.
    QByteArray bytes = f.read(qint64(mediacheck::kMaxFileBytes) + 1);
    if (bytes.size() > qsizetype(mediacheck::kMaxFileBytes))
        return Unexpected{MediaRefusal{QStringLiteral("the %1 %2 is too large (at most %3 MB)").arg(whatEn, path, kLimitMb), QStringLiteral("%1文件太大了, 最大 %2 MB: %3").arg(what, kLimitMb, path)}};
    return bytes;
}

// The length is passed explicitly, so bytes after an embedded zero are kept.
std::string Std(const QByteArray &b) { return std::string(b.constData(), size_t(b.size())); }

} // namespace

Expected<carried::Entry, MediaRefusal> PrepareOwnPicture(const QString &path)
{
    // This refusal is shared by the two places that find the bytes are not JPEG or PNG: the probe
    // of the raw bytes and the reader's content sniffing.
    const MediaRefusal refused{
        QStringLiteral("the picture %1 is not a JPEG or PNG (a JPEG or PNG of at most %2 MB is needed)").arg(path, kLimitMb),
        QStringLiteral("图片必须是 JPEG 或 PNG 格式, 最大 %1 MB: %2").arg(kLimitMb, path)};
    auto read = ReadSmallFile(path, QStringLiteral("图片"), QStringLiteral("picture"));
    if (!read)
        return Unexpected{read.error()};
    QByteArray bytes = *read;
    // The raw bytes are probed before any decoding, so a truncated or unknown file is refused
    // before a decoder sees it.
    const mediacheck::PictureInfo info = mediacheck::ProbePicture(Std(bytes));
    if (info.format == mediacheck::PictureFormat::None)
        return Unexpected{refused};
    if (!info.complete || info.width <= 0 || info.height <= 0)
        return Unexpected{MediaRefusal{
            QStringLiteral("the picture %1 is cut short or damaged (a whole JPEG or PNG of at most %2 MB is needed)").arg(path, kLimitMb),
            QStringLiteral("图片文件不完整或已损坏 (JPEG 或 PNG, 最大 %1 MB): %2").arg(kLimitMb, path)}};

    // The reader works over the local bytes, which outlive it in this scope; with no file name,
    // the format comes from the content alone.
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QByteArray format = reader.format();
    if (format != "jpeg" && format != "png")
        return Unexpected{refused};
    const QSize natural = reader.size();
    // Turned as the camera says (the show's decoders do not), and scaled down
    // while decoding when it is wider than the show needs.
    const bool turned = reader.transformation() != QImageIOHandler::TransformationNone;
    // For example, a 4000x3000 picture decodes at 2560x1920 (3000*2560/4000). The 64-bit product
    // avoids overflow, and qMax keeps a very thin strip at least one pixel high.
    const bool wide = natural.width() > kOwnPictureMaxWidth;
    if (wide)
        reader.setScaledSize(QSize(kOwnPictureMaxWidth,
                                   qMax(1, int(qint64(natural.height()) * kOwnPictureMaxWidth / natural.width()))));
    // Qt reads this limit in megabytes, so a picture whose decoded image would need more fails to
    // read and is refused below.
    reader.setAllocationLimit(1024);
    QImage img;
    if (!reader.read(&img) || img.isNull())
        return Unexpected{MediaRefusal{
            QStringLiteral("the picture %1 does not decode (a JPEG or PNG of at most %2 MB is needed)").arg(path, kLimitMb),
            QStringLiteral("图片无法解码 (必须是 JPEG 或 PNG, 最大 %1 MB): %2").arg(kLimitMb, path)}};

    carried::Entry e;
    e.kind = carried::Kind::Picture;
    e.format = format == "png" ? carried::Format::Png : carried::Format::Jpeg;
    // The file's own bytes are carried unchanged only when nothing was scaled or turned and
    // mediacheck accepts the probed picture. Otherwise the decoded image is re-encoded.
    if (!wide && !turned && mediacheck::PictureAcceptable(info)) {
        e.bytes = Std(bytes);
        return e;
    }
    // The decoded image is checked again because it is what gets written; an image already
    // narrowed while decoding passes through untouched.
    if (img.width() > kOwnPictureMaxWidth)
        img = img.scaledToWidth(kOwnPictureMaxWidth, Qt::SmoothTransformation);
    QByteArray out;
    QBuffer outBuffer(&out);
    outBuffer.open(QIODevice::WriteOnly);
    // The re-encoded picture keeps the source's format: a PNG stays PNG and a JPEG stays JPEG.
    QImageWriter writer(&outBuffer, e.format == carried::Format::Png ? "png" : "jpeg");
    if (e.format == carried::Format::Jpeg) {
        writer.setQuality(90);
        // JPEG has no alpha, so the image is made opaque RGB32 before it is written.
        if (img.hasAlphaChannel())
            img = img.convertToFormat(QImage::Format_RGB32);
    }
    // The re-encoded bytes must also fit within the same file limit, or the picture is refused.
    if (!writer.write(img) || out.size() > qsizetype(mediacheck::kMaxFileBytes))
        return Unexpected{MediaRefusal{QStringLiteral("the picture %1 cannot be scaled down and saved").arg(path),
                                       QStringLiteral("图片无法缩小保存 (最大 %1 MB): %2").arg(kLimitMb, path)}};
    e.bytes = Std(out);
    return e;
}

Expected<carried::Entry, MediaRefusal> PrepareOwnMusic(const QString &path)
{
    auto read = ReadSmallFile(path, QStringLiteral("歌曲"), QStringLiteral("song"));
    if (!read)
        return Unexpected{read.error()};
    const std::string bytes = Std(*read);
    const mediacheck::Mp3Info info = mediacheck::ProbeMp3(bytes);
    if (!info.ok)
        return Unexpected{MediaRefusal{
            QStringLiteral("the song %1 is not an MP3 the show can play (MPEG audio Layer III, at most %2 MB)").arg(path, kLimitMb),
            QStringLiteral("歌曲必须是 MP3 格式 (MPEG 音频第三层), 最大 %1 MB: %2").arg(kLimitMb, path)}};
    carried::Entry e;
    e.kind = carried::Kind::Music;
    e.format = carried::Format::Mp3;
    // The song is carried byte for byte; only ProbeMp3's verdict decides whether it is accepted,
    // and it is never re-encoded.
    e.bytes = bytes;
    return e;
}

Expected<carried::Media, MediaRefusal> PrepareOwnMedia(const OwnMediaChoice &choice)
{
    // The picture comes before the music in the entries. A refused picture returns at once, so the
    // song is not checked. A choice with both paths empty gives media with no entries.
    carried::Media media;
    if (!choice.picture.isEmpty()) {
        auto picture = PrepareOwnPicture(choice.picture);
        if (!picture)
            return Unexpected{picture.error()};
        media.entries.push_back(std::move(*picture));
    }
    if (!choice.music.isEmpty()) {
        auto music = PrepareOwnMusic(choice.music);
        if (!music)
            return Unexpected{music.error()};
        media.entries.push_back(std::move(*music));
    }
    return media;
}

QByteArray OwnMediaArea(const carried::Media &media)
{
    // carried::Build produces the area; it is copied into a QByteArray of exactly its size.
    const std::string area = carried::Build(media);
    return QByteArray(area.data(), qsizetype(area.size()));
}

namespace {
QString ChoiceFile(const QString &storeFolder) { return QDir(storeFolder).filePath(QStringLiteral("ownmedia.ini")); }
} // namespace

OwnMediaChoice LoadOwnMediaChoice(const QString &storeFolder)
{
    // An empty folder gives an empty choice without touching the disk.
    if (storeFolder.isEmpty())
        return {};
    const QSettings s(ChoiceFile(storeFolder), QSettings::IniFormat);
    // Missing keys read as empty strings, which mean "none" for that medium.
    return {s.value(QStringLiteral("own/picture")).toString(), s.value(QStringLiteral("own/music")).toString()};
}

bool SaveOwnMediaChoice(const QString &storeFolder, const OwnMediaChoice &choice)
{
    // With no folder, nothing is written and the save reports failure.
    if (storeFolder.isEmpty())
        return false;
    QSettings s(ChoiceFile(storeFolder), QSettings::IniFormat);
    s.setValue(QStringLiteral("own/picture"), choice.picture);
    s.setValue(QStringLiteral("own/music"), choice.music);
    // Flushing first means the status also reflects errors hit while writing the file.
    s.sync();
    return s.status() == QSettings::NoError;
}

} // namespace amor
