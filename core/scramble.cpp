/*
 * Implements the reversible scrambling. Each character of the text is shifted by numbers derived
 * from the key, or kept as it is behind a marker, and one noise character follows each output
 * character; runs of noise are also added at both ends. UnscrambleText strips the end noise using
 * the same key numbers, then reads the body as coded characters each followed by noise, where a
 * marker of 2, 3, 4 or 7 tells how the next character was coded. Noise consists only of letters
 * and digits, so it never matches a marker.
 */
#include "core/scramble.h"

#include <QRandomGenerator>
#include <optional>

namespace {

constexpr char16_t LineBreakMarker = 4;
constexpr char16_t PolishMarker = 2;
constexpr char16_t BelowMarker = 3; // the character was shifted up instead of down
constexpr char16_t AboveMarker = 7; // the character was shifted down instead of up
constexpr char16_t CarriageReturn = 13;

const QString& polishLetters()
{
    static const QString letters = QStringLiteral("ąĄćĆęĘłŁńŃóÓśŚźŹżŻ");
    return letters;
}

// The numbers every step derives from the key (character codes, 1-based).
struct KeyNumbers
{
    int a = 0; // shift of even positions
    int b = 0; // shift of odd positions
    int front1 = 0, back1 = 0, front2 = 0, back2 = 0;

    // With the key "abcdef" (n = 6): a = 97/6 = 16, b = 102/6 = 17, front1 = 98/7 = 14, back1 =
    // 100/5 = 20, front2 = 102/3 = 34 and back2 = 102.
    static std::optional<KeyNumbers> of(const QString& key)
    {
        const int n = int(key.size());
        if (n < 6)
            return std::nullopt;
        const auto k = [&](int i) { return int(key.at(i - 1).unicode()); };
        KeyNumbers r;
        r.a = k(1) / n;
        r.b = k(n) / n;
        r.front1 = k(2) / 7;
        r.back1 = k(4) / 5;
        r.front2 = k(6) / 3;
        r.back2 = k(n);
        return r;
    }
};

} // namespace

QChar randomNoiseCharacter()
{
    QRandomGenerator* g = QRandomGenerator::global();
    switch (g->bounded(9)) {
    case 0:
    case 3:
    case 7:
        // Each of the three kinds is drawn with probability 3/9.
        return QChar(char16_t(u'0' + g->bounded(9)));
    case 1:
    case 4:
    case 8:
        return QChar(char16_t(u'A' + g->bounded(25)));
    default:
        return QChar(char16_t(u'a' + g->bounded(26)));
    }
}

QString ScrambleText(const QString& text, const QString& key)
{
    return ScrambleText(text, key, randomNoiseCharacter);
}

QString ScrambleText(const QString& text, const QString& key, const NoiseSource& noise)
{
    const auto kn = KeyNumbers::of(key);
    if (!kn)
        return {};
    QString p;
    // At most three characters per text character (marker, character and noise), plus the noise at
    // both ends.
    p.reserve(text.size() * 3 + kn->front1 + kn->back1 + kn->front2 + kn->back2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        const int c = ch.unicode();
        const bool odd = i % 2 == 0; // positions count from 1
        if (c == CarriageReturn) {
            p += QChar(LineBreakMarker);
        } else if (polishLetters().contains(ch)) {
            p += QChar(PolishMarker);
            p += ch;
        } else if (odd) {
            // Odd positions go up by b while the result stays at most 125, and otherwise go down
            // behind AboveMarker; with b = 17, "A" (65) becomes "R" (82).
            if (c + kn->b <= 125) {
                p += QChar(char16_t(c + kn->b));
            } else {
                p += QChar(AboveMarker);
                p += QChar(char16_t(c - kn->b));
            }
        } else {
            // Even positions go down by a while the result stays at least 33, and otherwise go up
            // behind BelowMarker; with a = 16, a space (32) becomes marker 3 followed by "0" (48).
            if (c - kn->a >= 33) {
                p += QChar(char16_t(c - kn->a));
            } else {
                p += QChar(BelowMarker);
                p += QChar(char16_t(c + kn->a));
            }
        }
        p += noise();
    }
    // The front noise totals front1 + front2 characters and the back noise back1 + back2, which
    // are the lengths UnscrambleText strips.
    for (int i = 0; i < kn->front1; ++i)
        p.prepend(noise());
    for (int i = 0; i < kn->back1; ++i)
        p.append(noise());
    for (int i = 0; i < kn->front2; ++i)
        p.prepend(noise());
    for (int i = 0; i < kn->back2; ++i)
        p.append(noise());
    return p;
}

QString UnscrambleText(const QString& scrambled, const QString& key)
{
    const auto kn = KeyNumbers::of(key);
    if (scrambled.isEmpty() || !kn)
        return {};
    const qsizetype front = kn->front1 + kn->front2;
    const qsizetype back = kn->back1 + kn->back2;
    if (scrambled.size() < front + back)
        return {};
    const QStringView body = QStringView(scrambled).mid(front, scrambled.size() - front - back);

    QString s;
    s.reserve(body.size() / 2);
    int position = 1;
    char16_t marker = 0;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const int r = body.at(i).unicode();
        if (r == LineBreakMarker) {
            s += QChar(CarriageReturn);
            ++position;
            ++i; // noise
            continue;
        }
        // A marker only decides how the following character is decoded; no noise follows a marker,
        // because the scrambler adds noise only after the coded character.
        if (r == AboveMarker || r == BelowMarker || r == PolishMarker) {
            marker = char16_t(r);
            continue;
        }
        // After a Polish marker the character is kept as it is; with no marker, the position picks
        // the direction, mirroring the scrambler.
        int c = r;
        if (marker == AboveMarker)
            c = r + kn->b;
        else if (marker == BelowMarker)
            c = r - kn->a;
        else if (marker == 0)
            c = position % 2 == 1 ? r - kn->b : r + kn->a;
        // Only a damaged text decodes outside the character range.
        if (c >= 0 && c <= 0xFFFF)
            s += QChar(char16_t(c));
        marker = 0;
        // Each decoded character and each line break counts as one position, just as each source
        // character did when scrambling.
        ++position;
        ++i; // noise
    }
    return s;
}
