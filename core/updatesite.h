#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

// The files that keep the program current, where they lie on the maker's
// download server and under which names they are kept in the user's folder.
namespace UpdateSite {

// The download server and the maker's web site when the settings name no
// other (settings "UpdateServer" and "WebSite").
inline const QString DefaultServer = QStringLiteral("https://www.taldrin.pl");
inline const QString DefaultWebSite = QStringLiteral("https://www.taldrin.pl");
inline const QString NewsPagePath = QStringLiteral("/category/aktualnosci/");

struct File
{
    QString serverPath;
    QString localName;
};

inline const File VersionFile{QStringLiteral("/download/orvento/orvento.ver"), QStringLiteral("orvento.ver")};
inline const File UpdateInfo{QStringLiteral("/download/orvento/upgrade/update.ver"), QStringLiteral("update.ver")};
inline const File Starter{QStringLiteral("/download/orvento/upgrade/upgrade_starter.exe"),
                          QStringLiteral("upgrade_starter.exe")};
inline const File UpdaterApp{QStringLiteral("/download/orvento/upgrade/upgrade_app.exe"),
                             QStringLiteral("upgrade_app.exe")};
inline const File News{QStringLiteral("/download/orvento/UpInfo.txt"), QStringLiteral("UpInfo.txt")};
inline const File RemoteHelp{QStringLiteral("/download/Corvex_help_AnyDesk.exe"),
                             QStringLiteral("Corvex_help_AnyDesk.exe")};

// The date and time in the workstation's short date and long time format
// (without a time zone), appended to every request so that no cache answers.
QString cacheBreaker(const QDateTime& when);

// base + path + "?" + cacheBreaker(when); a trailing separator of `base` is
// not doubled.
QUrl downloadUrl(const QString& base, const QString& serverPath, const QDateTime& when);

// The maker's news page on its web site.
QUrl newsPage(const QString& webSite);

} // namespace UpdateSite
