#include "core/text.h"

QString cutText(const QString& text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    QString cut = text.left(length);
    if (!cut.isEmpty() && cut.back().isHighSurrogate())
        cut.chop(1);
    return cut;
}

QString SafeFileName(const QString& text)
{
    static const QString unsafe = QStringLiteral("/\\?:*\"<>|., ");
    QString safe = text;
    for (QChar& c : safe)
        if (unsafe.contains(c))
            c = u'_';
    return safe;
}
