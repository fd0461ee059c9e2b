#include "contentblock.h"

#include "textcodec.h"

#include <cstring>

namespace amor {

QList<QByteArray> SplitText(const QByteArray &text, const QByteArray &separator)
{
    QList<QByteArray> pieces;
    const qsizetype n = text.size();
    const qsizetype sepLen = separator.size();
    if (n == 0)
        return pieces;
    const auto *p = reinterpret_cast<const unsigned char *>(text.constData());
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < n) {
        if (sepLen > 0 && i + sepLen <= n
            && std::memcmp(p + i, separator.constData(), size_t(sepLen)) == 0) {
            pieces.append(text.mid(start, i - start));
            i += sepLen;
            start = i;
            continue;
        }
        // A byte >= 0x80 followed by a non-zero byte is one double-byte character:
        // a separator never starts at its trail byte.
        if (p[i] >= 0x80 && i + 1 < n && p[i + 1] != 0)
            i += 2;
        else
            i += 1;
    }
    if (start < n)
        pieces.append(text.mid(start));
    return pieces;
}

QByteArray EncodeBlockLines(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size() + 1);
    for (const QByteArray &line : SplitText(text, QByteArrayLiteral("\r\n"))) {
        out += line;
        out += kLineSeparator;
    }
    return out;
}

QByteArray BuildPayload(const ShowTexts &texts)
{
    QByteArray payload;
    payload += EncodeBlockLines(EncodeText(texts.confession));
    payload += kFieldSeparator;
    payload += EncodeBlockLines(EncodeText(texts.closing));
    payload += kFieldSeparator;
    payload += EncodeBlockLines(EncodeText(texts.heartWords));
    payload += kFieldSeparator;
    payload += EncodeBlockLines(EncodeText(texts.afterFlowers));
    payload += kEndMarker;
    return payload;
}

QByteArray BuildContentBlock(const ShowTexts &texts)
{
    QByteArray block = BuildPayload(texts);
    if (block.size() < kBlockSize)
        block.append(kBlockSize - block.size(), kFillByte);
    return block;
}

bool BlockFits(const ShowTexts &texts)
{
    return BuildPayload(texts).size() <= kBlockSize;
}

QList<QByteArray> ParseContentBlock(const QByteArray &block)
{
    // The block is read as a zero-terminated text.
    const qsizetype zero = block.indexOf('\0');
    const QByteArray text = zero < 0 ? block : block.left(zero);
    const QList<QByteArray> beforeMarker = SplitText(text, QByteArray(kMarkerWord));
    if (beforeMarker.isEmpty())
        return {};
    return SplitText(beforeMarker.first(), QByteArray(kFieldSeparator));
}

QList<QByteArray> SplitBlockLines(const QByteArray &field)
{
    return SplitText(field, QByteArray(1, kLineSeparator));
}

ShowTexts TextsFromFields(const QList<QByteArray> &fields)
{
    auto text = [&](int i) {
        if (i >= fields.size())
            return QString();
        QStringList lines;
        for (const QByteArray &line : SplitBlockLines(fields[i]))
            lines << DecodeText(line);
        return lines.join(QStringLiteral("\r\n"));
    };
    return ShowTexts{text(0), text(1), text(2), text(3)};
}

bool ContainsBlockControl(const QString &text)
{
    // Found exactly where the reader would cut: the split rule gives more than one
    // piece, or a first piece shorter than the text.
    const QByteArray bytes = EncodeText(text);
    for (const QByteArray sep : {QByteArray(kFieldSeparator), QByteArray(kMarkerWord)}) {
        const QList<QByteArray> pieces = SplitText(bytes, sep);
        if (pieces.size() > 1 || (pieces.size() == 1 && pieces.first().size() != bytes.size()))
            return true;
    }
    return false;
}

} // namespace amor
