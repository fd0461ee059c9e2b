// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Event trace of a run: JSON Lines, one event per line, "t" = milliseconds since
// program start (the scheduler's clock), "ev" = event kind, then the event's fields
// in the order of their names. Strings are UTF-8.
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace amor {

class Scheduler;

// One field value: a whole number, a number with a fraction, a truth value or text.
class TraceValue {
public:
    enum class Kind { Int, Double, Bool, String };
    TraceValue(int v) : kind_(Kind::Int), int_(v) {}
    TraceValue(long v) : kind_(Kind::Int), int_(v) {}
    TraceValue(long long v) : kind_(Kind::Int), int_(v) {}
    TraceValue(double v) : kind_(Kind::Double), double_(v) {}
    TraceValue(bool v) : kind_(Kind::Bool), bool_(v) {}
    TraceValue(const char *v) : kind_(Kind::String), string_(v) {}
    TraceValue(std::string v) : kind_(Kind::String), string_(std::move(v)) {}

    Kind kind() const { return kind_; }
    std::int64_t toInt() const { return kind_ == Kind::Double ? std::int64_t(double_) : int_; }
    double toDouble() const { return kind_ == Kind::Double ? double_ : double(int_); }
    bool toBool() const { return bool_; }
    const std::string &toString() const { return string_; }
    // The value as JSON text.
    std::string json() const;

private:
    Kind kind_;
    std::int64_t int_ = 0;
    double double_ = 0;
    bool bool_ = false;
    std::string string_;
};

using TraceFields = std::vector<std::pair<std::string, TraceValue>>;

struct TraceEvent {
    std::int64_t t = 0;
    std::string ev;
    TraceFields fields; // sorted by name
    // The field's value, or nullptr.
    const TraceValue *find(const std::string &key) const;
    std::int64_t num(const std::string &key) const { auto *v = find(key); return v ? v->toInt() : 0; }
    std::string str(const std::string &key) const { auto *v = find(key); return v ? v->toString() : std::string(); }
    bool flag(const std::string &key) const { auto *v = find(key); return v && v->toBool(); }
    // The whole line as written to the file (without the line break).
    std::string line() const;
};

class Trace {
public:
    Trace() = default;
    ~Trace();
    Trace(const Trace &) = delete;
    Trace &operator=(const Trace &) = delete;

    // Opens (truncates) a file for writing; false when it cannot. The path is
    // UTF-8; the platform layer may open the file itself and hand over the stream.
    bool openFile(const std::string &path);
    void openStream(std::FILE *stream); // takes ownership
    void close();
    // Keeps events in memory as well (tests read them back with events()).
    void setCapture(bool on) { capture_ = on; }
    bool enabled() const { return file_ != nullptr || capture_; }
    void setClock(const Scheduler *clock) { clock_ = clock; }

    // Writes {"t":now,"ev":ev, ...fields}.
    void event(const std::string &ev, TraceFields fields = {});

    const std::vector<TraceEvent> &events() const { return events_; }
    // Captured events of one kind, in order.
    std::vector<TraceEvent> eventsOf(const std::string &ev) const;
    void clear() { events_.clear(); }

private:
    std::FILE *file_ = nullptr;
    bool capture_ = false;
    const Scheduler *clock_ = nullptr;
    std::vector<TraceEvent> events_;
};

// The program-wide trace (disabled unless a tool or test turns it on).
Trace &CurrentTrace();

// JSON text of a UTF-8 string, quotes included.
std::string JsonQuote(const std::string &utf8);

} // namespace amor
