/*
 * Text helpers that shorten a text without splitting a surrogate pair, replace characters that
 * cannot stand in a file name, decode file bytes and split text into lines. Decoding tries, in
 * order, a byte-order mark, strict UTF-8, Windows-1250 and finally Latin-1.
 */
#include "core/text.h"

#include <QRegularExpression>
#include <QStringDecoder>

QString cutText(const QString& text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    QString cut = text.left(length);
    // If the cut falls between the two halves of a pair, the high half is dropped: cutting "ab"
    // plus an emoji (four code units) to 3 gives "ab".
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

QString decodeTextFile(const QByteArray& bytes)
{
    if (const auto bom = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*bom);
        return decoder(bytes);
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    // With no byte-order mark, UTF-8 wins only when the whole buffer decodes without error; any
    // invalid sequence falls through to the code page.
    if (!utf8.hasError())
        return text;
    QStringDecoder cp1250("windows-1250");
    // isValid() is false when this Qt build cannot convert the named encoding; Latin-1 then maps
    // each byte to one character and cannot fail.
    if (cp1250.isValid())
        return cp1250(bytes);
    return QString::fromLatin1(bytes);
}

QStringList textLines(const QString& text)
{
    // "\r\n" comes first in the alternation so a Windows break counts as one break, not two with
    // an empty line between.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(lineBreak);
    // "a\nb\n" splits to "a", "b", "" and the trailing empty entry goes; an empty text gives [""]
    // and so no lines at all.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
