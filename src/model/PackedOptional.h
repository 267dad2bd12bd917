#pragma once

#include <QColor>

#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>
#include <optional>

namespace qs {

// An optional number kept in the space of the number itself: one value that the facts it
// holds never take stands for "none". File records are held by the hundred thousand for a
// large folder, and std::optional doubles the size of each number in them. Reads like
// std::optional (has_value, *, value_or, comparison with nullopt) and converts to and from it.
template <typename T, typename Absent>
class PackedOptional {
public:
    constexpr PackedOptional() = default;
    constexpr PackedOptional(std::nullopt_t) { }
    constexpr PackedOptional(T value) : m_value(value) { }
    constexpr PackedOptional(const std::optional<T>& value) : m_value(value ? *value : Absent::value()) { }

    constexpr bool has_value() const { return !Absent::is(m_value); }
    constexpr explicit operator bool() const { return has_value(); }
    constexpr T operator*() const { return m_value; }
    T value() const
    {
        if (!has_value())
            throw std::bad_optional_access();
        return m_value;
    }
    constexpr T value_or(T fallback) const { return has_value() ? m_value : fallback; }
    constexpr void reset() { m_value = Absent::value(); }
    constexpr operator std::optional<T>() const { return has_value() ? std::optional<T>(m_value) : std::nullopt; }

    friend constexpr bool operator==(const PackedOptional& a, const PackedOptional& b)
    {
        return a.has_value() == b.has_value() && (!a.has_value() || a.m_value == b.m_value);
    }
    friend constexpr bool operator==(const PackedOptional& a, std::nullopt_t) { return !a.has_value(); }
    friend constexpr bool operator==(const PackedOptional& a, T b) { return a.has_value() && a.m_value == b; }

private:
    T m_value = Absent::value();
};

// A date (seconds since 2001) never is NaN.
struct AbsentDate {
    static constexpr double value() { return std::numeric_limits<double>::quiet_NaN(); }
    static bool is(double date) { return std::isnan(date); }
};
using OptionalDate = PackedOptional<double, AbsentDate>;

// A size in bytes never is negative.
struct AbsentByteCount {
    static constexpr int64_t value() { return std::numeric_limits<int64_t>::min(); }
    static constexpr bool is(int64_t size) { return size == value(); }
};
using OptionalByteCount = PackedOptional<int64_t, AbsentByteCount>;

// A tag's colour: tag colours are opaque, so a transparent value stands for none. Kept as its
// 32-bit value; read back as a QColor.
class OptionalTagColor {
public:
    OptionalTagColor() = default;
    OptionalTagColor(std::nullopt_t) { }
    OptionalTagColor(const QColor& color) : m_rgba(opaque(color)) { }
    OptionalTagColor(const std::optional<QColor>& color) : m_rgba(color ? opaque(*color) : none) { }

    bool has_value() const { return m_rgba != none; }
    explicit operator bool() const { return has_value(); }
    QColor operator*() const { return QColor::fromRgba(m_rgba); }
    QColor value_or(const QColor& fallback) const { return has_value() ? **this : fallback; }
    void reset() { m_rgba = none; }
    operator std::optional<QColor>() const { return has_value() ? std::optional<QColor>(**this) : std::nullopt; }

    friend bool operator==(const OptionalTagColor&, const OptionalTagColor&) = default;
    friend bool operator==(const OptionalTagColor& a, std::nullopt_t) { return !a.has_value(); }

private:
    static constexpr QRgb none = 0;
    static QRgb opaque(const QColor& color) { return color.rgba() | 0xFF000000u; }
    QRgb m_rgba = none;
};

} // namespace qs
