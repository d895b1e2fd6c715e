#pragma once

#include "app/download.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class Menu;
namespace UpdateSite {
struct File;
}

// The update check, the program update, the news after an update and the
// remote-help tool. Every file comes from the download server (setting
// "UpdateServer") into the user's data folder and is run from there.
class Updater : public QObject
{
    Q_OBJECT

public:
    explicit Updater(Menu* menu);

    // Looks for a newer program version; shows the update button when there
    // is one and says in the status bar when the version file cannot be had.
    void CheckForUpdate();
    // The same, answered with a message (menu "Sprawdź aktualizacje").
    void CheckForUpdateWithAnswer();
    // Fetches the updater programs that are newer than the local ones and
    // starts the updater; true when it started and the main window closes.
    bool RunProgramUpdate();
    // The news timer: fetches the news and shows them.
    void UpInfoTimerFired();
    // The news window on the last fetched news.
    void ShowNews();
    void RunRemoteHelp();

    int newestVersion() const { return m_newest; }
    QString localPath(const UpdateSite::File& file) const;
    static QString serverBase();
    static QString webSite();

    DownloadLimits limits; // tests shorten them

private:
    bool fetch(const UpdateSite::File& file);
    std::optional<QStringList> fetchLines(const UpdateSite::File& file);
    bool start(const QString& path);

    Menu* m_menu;
    int m_newest = 0; // the newest version the server has named so far
};
