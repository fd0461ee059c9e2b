// SPDX-License-Identifier: GPL-3.0-or-later
#include "contentblock.h"

#include "textcodec.h"

namespace amor {

namespace {

// Both helpers copy by explicit length, so zero bytes inside the data survive the conversion in
// either direction.
std::string Std(const QByteArray &b) { return std::string(b.constData(), size_t(b.size())); }
QByteArray Qt(const std::string &s) { return QByteArray(s.data(), qsizetype(s.size())); }

QList<QByteArray> QtList(const std::vector<std::string> &v)
{
    QList<QByteArray> out;
    out.reserve(qsizetype(v.size()));
    for (const std::string &s : v)
        out.append(Qt(s));
    return out;
}

std::vector<std::string> StdList(const QList<QByteArray> &l)
{
    std::vector<std::string> out;
    out.reserve(size_t(l.size()));
    for (const QByteArray &b : l)
        out.push_back(Std(b));
    return out;
}

} // namespace

// The string views point into the QByteArrays' data and are used only during the call.
QList<QByteArray> SplitText(const QByteArray &text, const QByteArray &separator)
{
    return QtList(block::Split(std::string_view(text.constData(), size_t(text.size())),
                               std::string_view(separator.constData(), size_t(separator.size()))));
}

QByteArray EncodeBlockLines(const QByteArray &text)
{
    return Qt(block::EncodeLines(std::string_view(text.constData(), size_t(text.size()))));
}

// BlockTexts is filled by position, so this order (confession, closing, heart words, after
// flowers) must match its members.
BlockTexts EncodeTexts(const ShowTexts &texts)
{
    return BlockTexts{Std(EncodeText(texts.confession)), Std(EncodeText(texts.closing)),
                      Std(EncodeText(texts.heartWords)), Std(EncodeText(texts.afterFlowers))};
}

// Each of these three functions encodes the texts anew; calling BlockFits and then
// BuildContentBlock encodes twice.
QByteArray BuildPayload(const ShowTexts &texts) { return Qt(block::BuildPayload(EncodeTexts(texts))); }

QByteArray BuildContentBlock(const ShowTexts &texts) { return Qt(block::Build(EncodeTexts(texts))); }

bool BlockFits(const ShowTexts &texts) { return block::Fits(EncodeTexts(texts)); }

QList<QByteArray> ParseContentBlock(const QByteArray &b)
{
    return QtList(block::Parse(std::string_view(b.constData(), size_t(b.size()))));
}

QList<QByteArray> SplitBlockLines(const QByteArray &field)
{
    return QtList(block::SplitLines(std::string_view(field.constData(), size_t(field.size()))));
}

// A field index past the end of the list reads as an empty text. Each field's lines are decoded
// one by one and joined with CR LF, so a field holding two lines reads back as "line1\r\nline2".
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
    // The check runs on the encoded bytes, since the separator and the marker word are matched in
    // codec bytes, not in UTF-16.
    const QByteArray bytes = EncodeText(text);
    return block::ContainsControl(std::string_view(bytes.constData(), size_t(bytes.size())));
}

// The fields are copied into std::string for the core, which names them in block order.
BlockTexts FieldsByName(const QList<QByteArray> &fields) { return block::FieldsByName(StdList(fields)); }

} // namespace amor
