#pragma once

#include <QString>

// MD5 of a text taken as US-ASCII (characters outside 7-bit ASCII become
// '?'), as 32 upper-case hexadecimal digits.
QString Md5Hex(const QString& text);
