// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The generator's one way of saying how something went: a value, or a typed
// error. Nothing in the generator's libraries shows a message or ends the program;
// the caller looks at the error and decides (a window, a notice, an exit code).
#include <utility>
#include <variant>

namespace amor {

// An error on its way out: `return Unexpected{why};` converts into any
// Expected<T, E> whose E can be made from it.
template <typename E>
struct Unexpected {
    E error;
};
template <typename E>
Unexpected(E) -> Unexpected<E>;

template <typename T, typename E>
class [[nodiscard]] Expected {
public:
    Expected(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    template <typename F>
    Expected(Unexpected<F> failure) : v_(std::in_place_index<1>, E(std::move(failure.error)))
    {
    }

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T &value() { return std::get<0>(v_); }
    const T &value() const { return std::get<0>(v_); }
    T &operator*() { return value(); }
    const T &operator*() const { return value(); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }
    const E &error() const { return std::get<1>(v_); }

private:
    std::variant<T, E> v_;
};

template <typename E>
class [[nodiscard]] Expected<void, E> {
public:
    Expected() = default;
    template <typename F>
    Expected(Unexpected<F> failure) : error_(E(std::move(failure.error))), ok_(false)
    {
    }

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const E &error() const { return error_; }

private:
    E error_{};
    bool ok_ = true;
};

} // namespace amor
