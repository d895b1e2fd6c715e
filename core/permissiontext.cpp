/*
 * Builds the text a permission is stored from and hashes it with Md5Hex; the marker tells a
 * granted permission from a refused one.
 */
#include "core/permissiontext.h"

#include "core/digest.h"

namespace PermissionText {

QString text(const QString& marker, int userId, const QString& loginName)
{
    // Positions are 1-based; the login "ab" gives 'a' for position 1 and code 0 for positions 3
    // and 5.
    const auto at = [&](int pos) { return pos <= loginName.size() ? loginName.at(pos - 1) : QChar(0); };
    return marker + QString::number(userId) + at(1) + F1 + at(3) + F2 + at(5) + F3;
}

QString value(bool granted, int userId, const QString& loginName)
{
    return Md5Hex(text(granted ? Granted : Refused, userId, loginName));
}

} // namespace PermissionText
