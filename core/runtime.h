#pragma once

#include <QString>

// Values set once during start-up and login and read everywhere.
namespace rt {

inline const QString AppTitle = QStringLiteral("Orvento");
constexpr int AppVersion = 20210903;
constexpr int DbVersion = 20210903;
// AppVersion as the package and --version show it: "2021.9.3".
inline QString versionText()
{
    return QStringLiteral("%1.%2.%3").arg(AppVersion / 10000).arg(AppVersion / 100 % 100).arg(AppVersion % 100);
}
inline const QString MailPasswordKey = QStringLiteral("brindle");
inline const QString FailedLogin = QStringLiteral("!Err!");

struct Values
{
    QString ExeDir;      // folder of the executable, ending with a separator
    QString UserDataDir; // APPDATA (or the user's data folder) + "/Orvento", no trailing separator
    QString ComputerName;
    int CurrentUserId = 0;
    QString CurrentUserName;
    int CompanyId = 0;
};

Values& values();

// Start-up: ExeDir, UserDataDir (created when missing) and ComputerName.
void initRunTimeValues();
QString computeUserDataDir();
QString computeComputerName();

} // namespace rt
