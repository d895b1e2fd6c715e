#pragma once

#include <QString>

// The first `length` characters of `text`, never ending in half of a
// surrogate pair (which the database could not store).
QString cutText(const QString& text, qsizetype length);
