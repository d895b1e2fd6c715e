/*
 * Functions behind the user administration, all working on table Config. There, UserName holds the
 * scrambled login name and Password holds Md5Hex of login name followed by password. Each
 * permission column P1 to P(LastWrittenCode) holds a PermissionText::value bound to the row's id
 * and login name, so a grant is recognised only by recomputing that value for the row and
 * comparing. refusal and keepsPassword check a request before saveAccount, which inserts a row
 * when id is 0 and then rewrites the row in one transaction.
 */
#include "admin/useraccounts.h"

#include "core/digest.h"
#include "core/permissioncodes.h"
#include "core/permissiontext.h"
#include "core/scramble.h"
#include "db/database.h"
#include "db/dberror.h"
#include "db/query.h"

#include <QThread>

namespace useraccounts {

namespace {

// Applied to trimmed text: "  abcd " trims to four characters and is refused.
constexpr int MinimumLength = 5;

QString loginNameOf(const db::Query& q)
{
    return UnscrambleText(q.asString(QStringLiteral("UserName")), ScrambleKeys::UserName);
}

// Steps of a new user: the next id, a row holding the plain login name in
// Username and Password (which matches no login), and that row read back.
int insertNewUser(db::Database& base, const QString& loginName)
{
    db::Query q(&base);
    q.setSql(QStringLiteral("Select Max(id_config) From Config"));
    q.open();
    q.next();
    // The new id is one above the highest in the table: with ids 3 and 7 present the new row gets
    // 8.
    const int id = q.asInt(QStringLiteral("max")) + 1;
    q.close();

    q.setSql(QStringLiteral("Insert into Config (ID_Config,Username,Password) Values (:id,:usr,:usr)"));
    q.bind(QStringLiteral("id"), id);
    q.bind(QStringLiteral("usr"), loginName);
    q.exec();
    QThread::msleep(250);

    // The fresh row is found by both columns holding the plain name; its id is what writeAccount
    // then updates. A missing row throws DbError, so the caller's transaction does not commit.
    q.setSql(QStringLiteral("Select id_config From Config"));
    q.addLine(QStringLiteral("Where Username=:usr and Password=:usr"));
    q.bind(QStringLiteral("usr"), loginName);
    q.open();
    if (!q.next())
        throw db::DbError(QStringLiteral("Nie odnaleziono zapisanego użytkownika."));
    const int written = q.asInt(QStringLiteral("id_config"));
    q.close();
    return written;
}

void writeAccount(db::Database& base, int id, const Account& account, const QString& password)
{
    db::Query q(&base);
    // Every line first: adding a line forgets the values bound so far.
    q.setSql(QStringLiteral("Update Config Set"));
    // Builds one UPDATE. With a LastWrittenCode of 3 the lines are "P1=:p1,", "P2=:p2,", "P3=:p3".
    // The optional password line therefore carries its own leading comma.
    q.addLine(QStringLiteral("Username=:usr, FullName=:fusr, EMAIL=:mail,"));
    for (int i = 1; i <= Permissions::LastWrittenCode; ++i) {
        QString line = QStringLiteral("P%1=:p%1").arg(i);
        if (i < Permissions::LastWrittenCode)
            line += u',';
        q.addLine(line);
    }
    if (!password.isEmpty())
        q.addLine(QStringLiteral(",Password=:pwd"));
    q.addLine(QStringLiteral("Where id_config=:id"));

    // The login name is scrambled on the way in; loginNameOf undoes it on the way out.
    q.bind(QStringLiteral("usr"), ScrambleText(account.loginName, ScrambleKeys::UserName));
    q.bind(QStringLiteral("fusr"), account.fullName);
    q.bind(QStringLiteral("mail"), account.email);
    for (int i = 1; i <= Permissions::LastWrittenCode; ++i) {
        const QString code = QStringLiteral("P%1").arg(i);
        // Codes with a check box get the granted or not-granted value for this id and login name;
        // others are written as NULL. Because the values are bound to the login name, a rename
        // keeps its grants only because every column is rewritten here.
        if (Permissions::hasCaption(code))
            q.bind(code, PermissionText::value(account.granted.contains(code), id, account.loginName));
        else
            q.bind(code, QVariant());
    }
    if (!password.isEmpty())
        q.bind(QStringLiteral("pwd"), Md5Hex(account.loginName + password));
    q.bind(QStringLiteral("id"), id);
    q.exec();
    // Exactly one row must change. A row deleted elsewhere between load and save gives 0, and the
    // DbError stops the commit.
    if (q.rowsAffected() != 1)
        throw db::DbError(QStringLiteral("Nie odnaleziono zapisywanego użytkownika (być może został usunięty)."));
}

} // namespace

QList<ListedUser> listUsers(db::Database& base)
{
    db::Query q(&base);
    q.setSql(QStringLiteral("Select * From Config"));
    q.open();
    QList<ListedUser> users;
    while (q.next())
        users.append({q.asInt(QStringLiteral("id_config")), loginNameOf(q)});
    return users;
}

bool loadAccount(db::Database& base, int id, Account* account)
{
    db::Query q(&base);
    // One row by id; false when no row has it, and the account is then left unchanged.
    q.setSql(QStringLiteral("Select * From Config Where ID_Config=") + QString::number(id));
    q.open();
    if (!q.next())
        return false;
    account->loginName = loginNameOf(q);
    account->fullName = q.asString(QStringLiteral("FullName"));
    account->email = q.asString(QStringLiteral("Email"));
    account->granted.clear();
    // The granted value is recomputed for the row's own id and unscrambled name. Any other column
    // text, whether the not-granted value, NULL, or a value bound to another id or name, leaves
    // the code out of granted.
    const QString granted = PermissionText::value(true, q.asInt(QStringLiteral("ID_Config")), account->loginName);
    for (const Permissions::Code& c : Permissions::allCodes()) {
        if (q.asString(c.code) == granted)
            account->granted.insert(c.code);
    }
    return true;
}

QString refusal(const SaveRequest& r)
{
    // Checks run in a fixed order: login length, then the two password fields when either was
    // typed, then rules for a new user or a rename. If only the repeated field holds text, the
    // empty first field fails the length test.
    if (r.loginName.trimmed().size() < MinimumLength)
        return TooShort;
    if (!keepsPassword(r)) {
        if (r.password.trimmed().size() < MinimumLength)
            return TooShort;
        if (r.password != r.repeatedPassword)
            return PasswordsDiffer;
    }
    // A new user (id 0) must be given a password: with both fields empty the answer is TooShort.
    // Name comparisons are exact and case-sensitive.
    if (r.id == 0) {
        if (r.otherNames.contains(r.loginName))
            return AlreadyExists;
        if (keepsPassword(r))
            return TooShort;
    } else if (r.loginName != r.storedLoginName) {
        // Two users of one name and password could never be told apart at
        // the login; the one listed first would always win.
        if (r.otherNames.contains(r.loginName))
            return AlreadyExists;
        // An existing user renamed from "anna1" to "anna2" with both password fields empty gets
        // RenameNeedsPassword; keeping the old name needs no password.
        if (keepsPassword(r))
            return RenameNeedsPassword;
    }
    return {};
}

bool keepsPassword(const SaveRequest& r)
{
    return r.password.isEmpty() && r.repeatedPassword.isEmpty();
}

int saveAccount(db::Database& base, int id, const Account& account, const QString& password)
{
    // The guard covers both the insert and the update, so a failure in either leaves no row
    // holding a plain name. The returned id is the new row's for a new user.
    db::Transaction transaction(base);
    if (id == 0)
        id = insertNewUser(base, account.loginName);
    writeAccount(base, id, account, password);
    transaction.commit();
    return id;
}

QList<int> holdersOf(db::Database& base, const QString& code)
{
    db::Query q(&base);
    q.setSql(QStringLiteral("Select * From Config"));
    q.open();
    QList<int> holders;
    while (q.next()) {
        const int id = q.asInt(QStringLiteral("id_config"));
        // Each row is compared with the value recomputed for its own id and name. The ids come in
        // server order; callers compare the result with a one-element list.
        if (q.asString(code) == PermissionText::value(true, id, loginNameOf(q)))
            holders.append(id);
    }
    return holders;
}

void deleteAccount(db::Database& base, int id)
{
    db::Query q(&base);
    q.setSql(QStringLiteral("Delete from Config Where id_Config=") + QString::number(id));
    // The number of deleted rows is not checked; an id with no row simply deletes nothing.
    q.exec();
}

} // namespace useraccounts
