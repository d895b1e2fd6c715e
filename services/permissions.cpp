#include "services/permissions.h"

#include "core/permissioncodes.h"
#include "core/permissiontext.h"
#include "core/runtime.h"
#include "db/datamodule.h"
#include "db/query.h"

bool HasPermission(const QString& code)
{
    // The code becomes part of the statement, so only a real column name may
    // pass; anything else grants nothing.
    if (!Permissions::isValidCode(code))
        return false;
    const rt::Values& v = rt::values();
    // The administration refuses login names shorter than five characters, so
    // such a name can only come from a login that matched another user's
    // digest; it holds no permission at all.
    if (v.CurrentUserName.size() < 5)
        return false;

    db::Query q(&DM().DB_Corvex);
    q.setSql(QStringLiteral("Select ") + code + QStringLiteral(" From Config Where ID_Config=:idusr"));
    q.bind(QStringLiteral("idusr"), v.CurrentUserId);
    q.open();
    if (!q.next())
        return false;
    const QVariant stored = q.value(0);
    if (stored.isNull())
        return false;
    return stored.toString() == PermissionText::value(true, v.CurrentUserId, v.CurrentUserName);
}

bool NobodyLoggedIn()
{
    const rt::Values& v = rt::values();
    return v.CurrentUserId == 0 && v.CurrentUserName.isEmpty();
}
