// SPDX-License-Identifier: GPL-3.0-or-later
#include "textsjson.h"

#include "gb18030.h"

#include <array>
#include <cstdio>
#include <optional>

namespace amor::gen {

namespace {

// Deeper nesting than any texts file has is refused rather than followed.
constexpr int kMaxDepth = 256;

// Surrogate values are not rejected, so a lone surrogate gets its three-byte form starting with
// ED.
void AppendUtf8(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Walks s_ once with the cursor i_ and never backtracks beyond one surrogate escape. Every failure
// goes through fail, which records the message and byte position in `error`.
class Parser {
public:
    explicit Parser(std::string_view s) : s_(s) {}

    std::string error;

    // The top-level object, its string values by key; nothing with `error` set.
    bool parseObject(std::array<std::optional<std::string>, kTextCount> *values,
                     std::array<bool, kTextCount> *notString)
    {
        // A leading UTF-8 byte-order mark is skipped.
        if (s_.substr(0, 3) == "\xEF\xBB\xBF")
            i_ = 3;
        ws();
        if (i_ >= s_.size())
            return fail("the document is empty");
        // A top-level value that is not an object is still parsed in full, so broken JSON reports
        // its syntax error and well-formed JSON reports that it is not an object.
        if (s_[i_] != '{') {
            if (!skipValue(0))
                return false;
            ws();
            if (i_ < s_.size())
                return fail("garbage at the end of the document");
            error = "the texts must be a JSON object";
            return false;
        }
        ++i_;
        ws();
        if (peek('}')) {
            ++i_;
        } else {
            for (;;) {
                std::string key;
                ws();
                if (!peek('"'))
                    return fail("a key (a string) is expected");
                if (!string(&key))
                    return false;
                ws();
                if (!peek(':'))
                    return fail("a colon is expected after a key");
                ++i_;
                ws();
                // If a key repeats, the row is matched again, so the last occurrence decides both
                // the value and the not-a-string flag.
                std::optional<std::size_t> row;
                for (const TextRow &r : kTextRows)
                    if (key == r.json)
                        row = std::size_t(r.id);
                // A known key with a string value is stored. Any other value, or any unknown key,
                // is skipped at depth 1, and a known key with a non-string value has its earlier
                // value dropped and is flagged.
                if (row && peek('"')) {
                    std::string value;
                    if (!string(&value))
                        return false;
                    (*values)[*row] = std::move(value);
                    (*notString)[*row] = false;
                } else {
                    if (!skipValue(1))
                        return false;
                    if (row) {
                        (*values)[*row].reset();
                        (*notString)[*row] = true;
                    }
                }
                ws();
                if (peek(',')) {
                    ++i_;
                    continue;
                }
                if (peek('}')) {
                    ++i_;
                    break;
                }
                // The message tells the end of input apart from an unexpected character.
                return fail(i_ >= s_.size() ? "unterminated object" : "a comma or the object's end is expected");
            }
        }
        ws();
        if (i_ < s_.size())
            return fail("garbage at the end of the document");
        return true;
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;

    bool peek(char c) const { return i_ < s_.size() && s_[i_] == c; }

    bool fail(const char *what)
    {
        // The position is the cursor at the time of failure, counted in bytes from the start,
        // including any byte-order mark.
        error = std::string("not valid JSON: ") + what + " (at byte " + std::to_string(i_) + ")";
        return false;
    }

    void ws()
    {
        // Only the four JSON whitespace characters are skipped.
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
            ++i_;
    }

    bool hex4(unsigned *v)
    {
        // The subtraction cannot wrap, because the cursor never passes the end.
        if (s_.size() - i_ < 4)
            return fail("a \\u escape needs four hex digits");
        unsigned r = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s_[i_ + std::size_t(k)];
            r <<= 4;
            if (c >= '0' && c <= '9')
                r |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                r |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                r |= unsigned(c - 'A' + 10);
            else
                return fail("a \\u escape needs four hex digits");
        }
        // The cursor moves only when all four digits are valid.
        i_ += 4;
        *v = r;
        return true;
    }

    // A string at i_ (its opening quote); its UTF-8 into *out.
    bool string(std::string *out)
    {
        // Unescaped runs are copied whole and checked as UTF-8 at each quote or backslash. Both
        // are ASCII, so they never fall inside a multi-byte character.
        ++i_;
        std::size_t runStart = i_;
        for (;;) {
            if (i_ >= s_.size())
                return fail("unterminated string");
            const unsigned char c = static_cast<unsigned char>(s_[i_]);
            if (c == '"' || c == '\\') {
                const std::string_view run = s_.substr(runStart, i_ - runStart);
                if (!IsValidUtf8(run)) {
                    // The error position points at the start of the run that holds the bad bytes.
                    i_ = runStart;
                    return fail("invalid UTF-8 in a string");
                }
                out->append(run);
                ++i_;
                if (c == '"')
                    return true;
                if (!escape(out))
                    return false;
                runStart = i_;
                continue;
            }
            ++i_;
        }
    }

    bool escape(std::string *out)
    {
        if (i_ >= s_.size())
            return fail("unterminated string");
        const char e = s_[i_++];
        switch (e) {
        case 'n': *out += '\n'; return true;
        case 'r': *out += '\r'; return true;
        case 't': *out += '\t'; return true;
        case 'b': *out += '\b'; return true;
        case 'f': *out += '\f'; return true;
        case 'u': break;
        default:
            // '"', '\\', '/' and any other character stand for themselves.
            if (static_cast<unsigned char>(e) >= 0x80) {
                --i_;
                return fail("invalid UTF-8 in a string");
            }
            *out += e;
            return true;
        }
        unsigned cp = 0;
        if (!hex4(&cp))
            return false;
        if (cp >= 0xD800 && cp <= 0xDBFF && s_.substr(i_, 2) == "\\u") {
            const std::size_t at = i_;
            i_ += 2;
            unsigned lo = 0;
            if (!hex4(&lo))
                return false;
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                AppendUtf8(*out, 0x10000 + ((char32_t(cp) - 0xD800) << 10) + (char32_t(lo) - 0xDC00));
                return true;
            }
            i_ = at; // not a pair: the high half stands alone, the next escape is read on its own
        }
        AppendUtf8(*out, char32_t(cp)); // a lone surrogate in its three-byte form
        return true;
    }

    bool literal(std::string_view word)
    {
        if (s_.substr(i_, word.size()) != word)
            return fail("illegal value");
        i_ += word.size();
        return true;
    }

    bool number()
    {
        const std::size_t start = i_;
        // Only checks that at least one number character is there. The value is skipped and never
        // examined.
        while (i_ < s_.size() && (std::string_view("+-.eE0123456789").find(s_[i_]) != std::string_view::npos))
            ++i_;
        if (i_ == start)
            return fail("illegal value");
        return true;
    }

    bool skipValue(int depth)
    {
        // The depth limit bounds recursion, so deep nesting cannot exhaust the stack.
        if (depth > kMaxDepth)
            return fail("too deeply nested");
        ws();
        if (i_ >= s_.size())
            return fail("a value is expected");
        switch (s_[i_]) {
        case '"': {
            std::string ignored;
            return string(&ignored);
        }
        case 't': return literal("true");
        case 'f': return literal("false");
        case 'n': return literal("null");
        case '{':
        case '[': {
            // Objects and arrays share one loop. For objects, a key and a colon are read before
            // each value.
            const char close = s_[i_] == '{' ? '}' : ']';
            const bool object = close == '}';
            ++i_;
            ws();
            if (peek(close)) {
                ++i_;
                return true;
            }
            for (;;) {
                ws();
                if (object) {
                    std::string key;
                    if (!peek('"'))
                        return fail("a key (a string) is expected");
                    if (!string(&key))
                        return false;
                    ws();
                    if (!peek(':'))
                        return fail("a colon is expected after a key");
                    ++i_;
                }
                if (!skipValue(depth + 1))
                    return false;
                ws();
                if (peek(',')) {
                    ++i_;
                    continue;
                }
                if (peek(close)) {
                    ++i_;
                    return true;
                }
                return fail(i_ >= s_.size() ? "unterminated object or array" : "a comma or the end is expected");
            }
        }
        // Any other start is treated as a number, which fails when not even one number character
        // is there.
        default: return number();
        }
    }
};

// A CR LF pair is kept, a lone LF becomes CR LF, and a lone CR stays: "a\nb\r\nc" becomes
// "a\r\nb\r\nc".
std::string ToCrLf(const std::string &s)
{
    std::string out;
    out.reserve(s.size() + s.size() / 16);
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
            out += "\r\n";
            ++i;
        } else if (s[i] == '\n') {
            out += "\r\n";
        } else {
            out += s[i];
        }
    }
    return out;
}

void AppendQuoted(std::string &out, const std::string &text)
{
    out += '"';
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t n = text.size();
    auto escaped = [&](unsigned v) {
        char u[8];
        std::snprintf(u, sizeof u, "\\u%04x", v);
        out += u;
    };
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        // CR LF is written as \n, so reading back through ToCrLf restores the pair. A lone LF also
        // becomes \n, and a lone CR becomes \r.
        if (c == '\r' && i + 1 < n && s[i + 1] == '\n') {
            out += "\\n";
            i += 2;
            continue;
        }
        if (c < 0x80) {
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20)
                    escaped(c);
                else
                    out += char(c);
            }
            ++i;
            continue;
        }
        // A whole character as it is; a lone surrogate as its escape, so that the
        // file stays valid UTF-8 and reads back the same; other broken bytes as
        // U+FFFD.
        std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        // The length comes from the lead byte, and the whole sequence must be valid UTF-8 to be
        // copied as it is.
        if (i + len <= n && IsValidUtf8(text.substr(i, len))) {
            out.append(text, i, len);
            i += len;
        } else if (c == 0xED && i + 3 <= n && (s[i + 1] & 0xE0) == 0xA0 && (s[i + 2] & 0xC0) == 0x80) {
            escaped(0xD000u | unsigned(s[i + 1] & 0x3F) << 6 | unsigned(s[i + 2] & 0x3F));
            i += 3;
        } else {
            // Each byte that fits neither case becomes one U+FFFD.
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    out += '"';
}

} // namespace

bool ParseTextsJson(std::string_view json, Texts *texts, std::string *error)
{
    Parser parser(json);
    std::array<std::optional<std::string>, kTextCount> values;
    std::array<bool, kTextCount> notString{};
    if (!parser.parseObject(&values, &notString)) {
        if (error)
            *error = parser.error;
        return false;
    }
    Texts result;
    // Rows are checked in table order, and the first non-string or missing key is reported. Keys
    // not in the table are ignored.
    for (const TextRow &row : kTextRows) {
        const std::size_t i = std::size_t(row.id);
        if (notString[i]) {
            if (error)
                *error = "\"" + std::string(row.json) + "\" must be a string";
            return false;
        }
        if (!values[i]) {
            if (error)
                *error = "missing key \"" + std::string(row.json) + "\"";
            return false;
        }
        // Line ends are normalised to CR LF, the form the texts are kept in.
        result[row.id] = ToCrLf(*values[i]);
    }
    *texts = std::move(result);
    return true;
}

std::string TextsToJson(const Texts &texts)
{
    // Keys in the order of the show.
    std::string out = "{\n";
    for (const TextRow &row : kTextRows) {
        out += "    \"";
        out += row.json;
        out += "\": ";
        AppendQuoted(out, texts[row.id]);
        // Comparing addresses finds the last row, which takes no trailing comma.
        out += &row == &kTextRows.back() ? "\n" : ",\n";
    }
    out += "}\n";
    return out;
}

} // namespace amor::gen
