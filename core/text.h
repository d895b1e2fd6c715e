#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The first `length` characters of `text`, never ending in half of a
// surrogate pair (which the database could not store).
QString cutText(const QString& text, qsizetype length);

// A text usable as a file name: each slash, backslash, question mark, colon,
// asterisk, double quote, less-than and greater-than sign, vertical bar, full
// stop, comma and blank replaced by "_".
QString SafeFileName(const QString& text);

// The text of a file that may come from a Windows workstation: UTF-8 or
// UTF-16 by its byte-order mark, otherwise UTF-8 when the bytes are valid
// UTF-8, otherwise the Central European code page Windows-1250.
QString decodeTextFile(const QByteArray& bytes);

// The lines of a text; a line break at the very end starts no further line.
QStringList textLines(const QString& text);
