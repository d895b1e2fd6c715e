/*
 * Fixed-point amounts kept as a 64-bit integer scaled by 10^Scale. Values come in by rescaling a
 * scaled integer or by parsing user text. They go out as plain text with a chosen number of
 * decimals, rounded, or grouped for display. Every rounding goes through divRound, half away from
 * zero; overflow throws DbError or makes parse return nothing.
 */
#include "db/decimal.h"

#include "db/dberror.h"

#include <QLocale>

namespace db {

namespace {

qint64 pow10(int n)
{
    qint64 r = 1;
    // There is no overflow check; fromScaled keeps n at most 18, and 10^18 is the largest power of
    // ten a qint64 holds.
    while (n-- > 0)
        r *= 10;
    return r;
}

// Divides rounding half away from zero.
qint64 divRound(qint64 value, qint64 divisor)
{
    const qint64 q = value / divisor;
    const qint64 r = value % divisor;
    // divRound(-25, 10): q = -2, r = -5, and 2 × 5 >= 10 gives -3; divRound(24, 10) gives 2.
    if (2 * (r < 0 ? -r : r) >= divisor)
        return value < 0 ? q - 1 : q + 1;
    return q;
}

} // namespace

void Decimal::outOfRange()
{
    throw DbError(QStringLiteral("Kwota poza zakresem"));
}

Decimal Decimal::fromScaled(qint64 value, int scale)
{
    if (scale == Scale)
        return fromRaw(value);
    if (scale < Scale) {
        // A gap of more than 18 places cannot be multiplied in, so only zero is accepted and any
        // other value is out of range.
        if (Scale - scale > 18) {
            if (value != 0)
                outOfRange();
            return Decimal();
        }
        qint64 r = 0;
        return fromRaw(checked(__builtin_mul_overflow(value, pow10(Scale - scale), &r), &r));
    }
    if (scale - Scale > 18)
        return Decimal();
    // Dropping places rounds half away from zero.
    return fromRaw(divRound(value, pow10(scale - Scale)));
}

std::optional<Decimal> Decimal::parse(QStringView text)
{
    bool negative = false;
    bool seenDigit = false;
    bool seenPoint = false;
    int decimals = 0;
    qint64 raw = 0;
    int i = 0;
    const auto s = text.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    if (s[0] == u'-' || s[0] == u'+') {
        negative = s[0] == u'-';
        ++i;
    }
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.isDigit()) {
            // A text with more decimals than Scale is rejected, not rounded.
            if (seenPoint && ++decimals > Scale)
                return std::nullopt;
            if (__builtin_mul_overflow(raw, 10, &raw) || __builtin_add_overflow(raw, c.digitValue(), &raw))
                return std::nullopt;
            seenDigit = true;
        } else if ((c == u'.' || c == u',') && !seenPoint) {
            seenPoint = true;
        } else if ((c == u' ' || c == QChar(0x00A0) || c == QChar(0x202F)) && !seenPoint) {
            continue;
        } else {
            return std::nullopt;
        }
    }
    if (!seenDigit)
        return std::nullopt;
    // The digits are gathered as an integer and then shifted to Scale: "12.5" gives 125, then
    // multiplies by 10^(Scale−1).
    if (__builtin_mul_overflow(raw, pow10(Scale - decimals), &raw))
        return std::nullopt;
    return fromRaw(negative ? -raw : raw);
}

Decimal Decimal::rounded(int decimals) const
{
    decimals = qBound(0, decimals, Scale);
    const qint64 f = pow10(Scale - decimals);
    return fromRaw(divRound(m_raw, f) * f);
}

QString Decimal::toString(int decimals) const
{
    decimals = qBound(0, decimals, Scale);
    const qint64 scaled = divRound(m_raw, pow10(Scale - decimals));
    // The absolute value is formed without negating the minimum qint64 directly, which would
    // overflow.
    const quint64 abs = scaled < 0 ? quint64(-(scaled + 1)) + 1 : quint64(scaled);
    const quint64 f = quint64(pow10(decimals));
    QString out = QString::number(abs / f);
    if (decimals > 0)
        out += u'.' + QString::number(abs % f).rightJustified(decimals, u'0');
    if (scaled < 0)
        out.prepend(u'-');
    return out;
}

QString Decimal::toDisplay(const QLocale& locale, int decimals) const
{
    QString plain = toString(decimals);
    const bool negative = plain.startsWith(u'-');
    if (negative)
        plain.remove(0, 1);
    const qsizetype point = plain.indexOf(u'.');
    QString whole = point < 0 ? plain : plain.left(point);
    const QString frac = point < 0 ? QString() : plain.mid(point + 1);
    // Digits are grouped in threes from the right with a plain space whatever the locale, so
    // 1234567 becomes "1 234 567"; only the decimal point follows the locale.
    for (qsizetype pos = whole.size() - 3; pos > 0; pos -= 3)
        whole.insert(pos, u' ');
    QString out = negative ? u'-' + whole : whole;
    if (!frac.isEmpty())
        out += locale.decimalPoint() + frac;
    return out;
}

QString Decimal::toShortest(const QLocale& locale) const
{
    QString plain = toString(Scale);
    // Trailing fractional zeros go, so 1.500 becomes 1.5 and 2.000 becomes 2.
    while (plain.endsWith(u'0') && plain.contains(u'.'))
        plain.chop(1);
    if (plain.endsWith(u'.'))
        plain.chop(1);
    if (plain == u"-0")
        plain = QStringLiteral("0");
    return plain.replace(u'.', locale.decimalPoint());
}

QString Decimal::toDisplay(int decimals) const
{
    return toDisplay(QLocale(), decimals);
}

} // namespace db
