#pragma once

#include <QString>

// The first `length` characters of `text`, never ending in half of a
// surrogate pair (which the database could not store).
QString cutText(const QString& text, qsizetype length);

// A text usable as a file name: each slash, backslash, question mark, colon,
// asterisk, double quote, less-than and greater-than sign, vertical bar, full
// stop, comma and blank replaced by "_".
QString SafeFileName(const QString& text);
