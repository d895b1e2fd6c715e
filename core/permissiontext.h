#pragma once

#include <QString>

// The stored form of a permission: Md5Hex of marker, user id and pieces of
// the login name interleaved with three fixed pieces. The same pieces are
// used by the permission check, the user administration and the default
// administrator seeded into a new database.
namespace PermissionText {

inline const QString F1 = QStringLiteral("k!");
inline const QString F2 = QStringLiteral("m#");
inline const QString F3 = QStringLiteral("q%");
inline const QString Granted = QStringLiteral("OK");
inline const QString Refused = QStringLiteral("NO");

// marker + id + L[1] + F1 + L[3] + F2 + L[5] + F3 (a missing character is code 0)
QString text(const QString& marker, int userId, const QString& loginName);
// Md5Hex of text(...)
QString value(bool granted, int userId, const QString& loginName);

} // namespace PermissionText
