/*
 * Attaches fixed Polish texts to the shared message boxes, and pairs the permission check with the
 * refusal box so that a command needs only one call.
 */
#include "services/confirmations.h"

#include "services/permissions.h"
#include "ui/messages.h"

void ShowNoPermission()
{
    Msg::error(QStringLiteral("Nie masz uprawnień do tej funkcji / operacji"));
}

bool ConfirmDelete()
{
    return Msg::question(QStringLiteral("Czy na pewno chcesz usunąć te dane?"));
}

bool ConfirmDiscard()
{
    return Msg::question(QStringLiteral("Czy na pewno chcesz odrzucic zmiany??"));
}

bool MayConfigure(const QString& code)
{
    // Before any login, HasPermission is never consulted.
    if (NobodyLoggedIn() || HasPermission(code))
        return true;
    ShowNoPermission();
    return false;
}
