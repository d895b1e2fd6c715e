#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>
#include <compare>
#include <optional>
#include <type_traits>

class QLocale;

namespace db {

// Exact fixed-point amount with four decimals, the DECIMAL(10,4) of the
// database. The value is kept as a scaled 64-bit integer so that amounts never
// pass through floating point.
class Decimal
{
public:
    static constexpr int Scale = 4;
    static constexpr qint64 Factor = 10000;

    constexpr Decimal() = default;
    static constexpr Decimal fromRaw(qint64 raw)
    {
        Decimal d;
        d.m_raw = raw;
        return d;
    }
    // Whole units; throws DbError when the amount is out of range.
    static constexpr Decimal fromInt(qint64 units)
    {
        return fromRaw(checked(__builtin_mul_overflow(units, Factor, &units), &units));
    }
    // A value with `scale` decimals (raw × 10^-scale), rounded half away from
    // zero when it has more than four; throws DbError when out of range.
    static Decimal fromScaled(qint64 value, int scale);
    // Accepts "-1234.5", "1 234,56", "1234" with '.' or ',' as decimal point
    // and blanks (also non-breaking) as group separators. Returns nothing when
    // the text is not a number, has more than four decimals or is out of range.
    static std::optional<Decimal> parse(QStringView text);

    constexpr qint64 raw() const { return m_raw; }
    constexpr bool isZero() const { return m_raw == 0; }

    // Plain text with '.' and `decimals` decimals (0..4), rounded half away from zero.
    QString toString(int decimals = Scale) const;
    // Grouped as "# ### ##0.00": blank every three digits, the locale's decimal point.
    QString toDisplay(const QLocale& locale, int decimals = 2) const;
    QString toDisplay(int decimals = 2) const;
    // The shortest plain text: no grouping, only the decimals needed, the
    // locale's decimal point ("1500", "1500,5", "-200").
    QString toShortest(const QLocale& locale) const;
    Decimal rounded(int decimals) const;

    // Arithmetic throws DbError instead of wrapping around.
    constexpr Decimal operator-() const
    {
        qint64 r = 0;
        return fromRaw(checked(__builtin_sub_overflow(qint64(0), m_raw, &r), &r));
    }
    constexpr Decimal operator+(Decimal o) const
    {
        qint64 r = 0;
        return fromRaw(checked(__builtin_add_overflow(m_raw, o.m_raw, &r), &r));
    }
    constexpr Decimal operator-(Decimal o) const
    {
        qint64 r = 0;
        return fromRaw(checked(__builtin_sub_overflow(m_raw, o.m_raw, &r), &r));
    }
    constexpr Decimal operator*(qint64 n) const
    {
        qint64 r = 0;
        return fromRaw(checked(__builtin_mul_overflow(m_raw, n, &r), &r));
    }
    Decimal& operator+=(Decimal o) { return *this = *this + o; }
    Decimal& operator-=(Decimal o) { return *this = *this - o; }
    constexpr auto operator<=>(const Decimal&) const = default;

private:
    // The result of a checked operation (read after the operation wrote it).
    static constexpr qint64 checked(bool overflow, const qint64* result)
    {
        if (overflow)
            outOfRange();
        return *result;
    }
    [[noreturn]] static void outOfRange();

    qint64 m_raw = 0;
};

// Amounts never pass through floating point: binding a float or double to a
// statement parameter does not compile.
template <class T>
concept FloatingPoint = std::is_floating_point_v<T>;

} // namespace db

Q_DECLARE_METATYPE(db::Decimal)
