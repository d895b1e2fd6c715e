#pragma once

#include <QString>

// The standard refusal and confirmation boxes shared by every command.

// Error box "Nie masz uprawnień do tej funkcji / operacji".
void ShowNoPermission();
// Question "Czy na pewno chcesz usunąć te dane?"; true on Yes.
bool ConfirmDelete();
// Question "Czy na pewno chcesz odrzucic zmiany??"; true on Yes.
bool ConfirmDiscard();

// The guard of a settings page: true before any login (the first start must
// reach the database page) or when the logged-in user holds `code`;
// otherwise shows the refusal box and returns false. Database errors are
// thrown.
bool MayConfigure(const QString& code);
