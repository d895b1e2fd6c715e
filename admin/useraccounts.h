#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace db {
class Database;
}

// Rules of the user administration, apart from its widgets: the user list,
// loading and saving one user (login name scrambled, password and
// permissions as digests bound to the user) and deleting one.
namespace useraccounts {

inline const QString TooShort = QStringLiteral("Nazwa użytkownika lub hasła sa za krótkie");
inline const QString PasswordsDiffer = QStringLiteral("Podane hasła nie pasuja do siebie!");
inline const QString AlreadyExists = QStringLiteral("Taki użytkownik już istnieje!");
// The stored password is a digest of login name and password together, so a
// new login name needs the password typed again.
inline const QString RenameNeedsPassword =
    QStringLiteral("Po zmianie nazwy logowania podaj hasło użytkownika (5-50 znaków).");
inline const QString CannotDeleteSelf = QStringLiteral("Nie możesz usunąć użytkownika, na którego jesteś zalogowany.");
inline const QString LastAdministrator =
    QStringLiteral("Co najmniej jeden użytkownik musi zachować uprawnienie \"Zarządzanie użytkownikami programu\".");

struct ListedUser
{
    int id = 0;
    QString loginName; // unscrambled
};

struct Account
{
    QString loginName;
    QString fullName;
    QString email;
    QSet<QString> granted; // codes whose stored value grants them
};

// "Select * From Config": every user in the order the server returns them.
QList<ListedUser> listUsers(db::Database& base);

// "Select * From Config Where ID_Config=" + id; false when the row is gone.
bool loadAccount(db::Database& base, int id, Account* account);

// What the page holds when "Zapisz" is pressed.
struct SaveRequest
{
    int id = 0;              // 0 for a new user
    QString storedLoginName; // the name loaded for an existing user
    QStringList otherNames;  // the listed login names of every other user
    QString loginName;       // exactly as typed
    QString password;        // empty: keep the stored one
    QString repeatedPassword;
};

// The message that refuses the save, or an empty text. A password counts as
// typed when either password field holds text.
QString refusal(const SaveRequest& request);

// The stored password is kept when no password was typed.
bool keepsPassword(const SaveRequest& request);

// Writes the user: a new user (id 0) first gets the row "maximum + 1";
// every permission with a check box is rewritten for the user's id and login
// name, the codes without one are cleared. One transaction: a failure leaves
// no half-written user. Returns the user's id.
int saveAccount(db::Database& base, int id, const Account& account, const QString& password);

// The users whose stored value grants `code` (bound to their stored id and
// login name).
QList<int> holdersOf(db::Database& base, const QString& code);

// "Delete from Config Where id_Config=" + id.
void deleteAccount(db::Database& base, int id);

} // namespace useraccounts
