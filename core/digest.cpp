/*
 * Hashes text with MD5 after turning each non-ASCII UTF-16 unit into '?', returning upper-case
 * hex.
 */
#include "core/digest.h"

#include <QCryptographicHash>

QString Md5Hex(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text)
        bytes.append(c.unicode() < 128 ? char(c.unicode()) : '?');
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}
