// SPDX-License-Identifier: GPL-3.0-or-later
#include "trace.h"

#include "scheduler.h"

#include <algorithm>
#include <cmath>

namespace amor {

std::string JsonQuote(const std::string &utf8)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (const char ch : utf8) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += ch; // UTF-8 passes through as it is
            }
        }
    }
    out += '"';
    return out;
}

std::string TraceValue::json() const
{
    switch (kind_) {
    case Kind::Int:
        return std::to_string(int_);
    case Kind::Bool:
        return bool_ ? "true" : "false";
    case Kind::String:
        return JsonQuote(string_);
    case Kind::Double:
        break;
    }
    // 9007199254740992 is 2^53. Below it, a finite whole double prints as an integer, so 3.0
    // becomes "3". Other values get 17 significant digits, so that reading the text back gives the
    // same double.
    if (std::isfinite(double_) && std::trunc(double_) == double_ && std::fabs(double_) < 9007199254740992.0)
        return std::to_string(static_cast<long long>(double_));
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", double_);
    return buf;
}

// A linear scan that returns the first match; event() leaves at most one field per name.
const TraceValue *TraceEvent::find(const std::string &key) const
{
    for (const auto &[k, v] : fields)
        if (k == key)
            return &v;
    return nullptr;
}

std::string TraceEvent::line() const
{
    // "t" and "ev" lead every line so that the file reads in time order at a glance.
    std::string s = "{\"t\":" + std::to_string(t) + ",\"ev\":" + JsonQuote(ev);
    for (const auto &[k, v] : fields) {
        // A field named "t" or "ev" is dropped so that those keys never appear twice in a line.
        if (k == "t" || k == "ev")
            continue;
        s += ',';
        s += JsonQuote(k);
        s += ':';
        s += v.json();
    }
    s += '}';
    return s;
}

Trace::~Trace() { close(); }

bool Trace::openFile(const std::string &path)
{
    // Closing first also fcloses a stream handed over by openStream, because the Trace owns it.
    close();
    file_ = std::fopen(path.c_str(), "wb");
    return file_ != nullptr;
}

void Trace::openStream(std::FILE *stream)
{
    close();
    file_ = stream;
}

void Trace::close()
{
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

void Trace::event(const std::string &ev, TraceFields fields)
{
    if (!enabled())
        return;
    TraceEvent e;
    // Without a clock set, CurrentScheduler() is used, which creates the fallback scheduler if
    // none is installed yet.
    e.t = clock_ ? clock_->nowMs() : CurrentScheduler().nowMs();
    e.ev = ev;
    // Fields in the order of their names; a later field of the same name wins.
    std::stable_sort(fields.begin(), fields.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    // The sort is stable, so fields with the same name keep their call order and the last one
    // overwrites the others. For example, b=1, a=2, b=3 becomes a=2, b=3.
    for (auto &f : fields) {
        if (!e.fields.empty() && e.fields.back().first == f.first)
            e.fields.back().second = std::move(f.second);
        else
            e.fields.push_back(std::move(f));
    }
    // File output and capture are independent: each is done when its switch is on.
    if (file_) {
        const std::string line = e.line() + '\n';
        std::fwrite(line.data(), 1, line.size(), file_);
    }
    if (capture_)
        events_.push_back(std::move(e));
}

// Returns copies, so the result stays valid after clear() or further events.
std::vector<TraceEvent> Trace::eventsOf(const std::string &ev) const
{
    std::vector<TraceEvent> out;
    for (const TraceEvent &e : events_)
        if (e.ev == ev)
            out.push_back(e);
    return out;
}

Trace &CurrentTrace()
{
    // Created on first call; its destructor at program exit closes any open file.
    static Trace trace;
    return trace;
}

} // namespace amor
