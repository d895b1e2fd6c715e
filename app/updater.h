#pragma once

#include "app/download.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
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

    // Looks for a newer program version in the background (the window stays
    // usable, the check ends within `backgroundLimits.totalMs`); shows the
    // update button when there is one and says in the status bar when the
    // version file cannot be had. checkFinished() follows.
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

    // True while a background download (version check, news) runs.
    bool busyInBackground() const { return m_versionCheck || m_newsFetch; }

    DownloadLimits limits;           // downloads the user asked for; tests shorten them
    DownloadLimits backgroundLimits; // the checks on their own: one deadline for the whole check

    // The most a text file from the server may have (the version file, the
    // update information, the news); a larger one is not what it claims to be.
    static constexpr qint64 TextFileLimit = 16 * 1024;

signals:
    void checkFinished();
    void newsFetched();

private:
    bool fetch(const UpdateSite::File& file);
    std::optional<QStringList> fetchLines(const UpdateSite::File& file);
    // Starts `file` downloading without waiting; `done` gets the outcome.
    // A download already running in `slot` is dropped unheard.
    void fetchInBackground(const UpdateSite::File& file, QPointer<Download>& slot,
                           const std::function<void(bool)>& done);
    void drop(QPointer<Download>& slot);
    void takeVersion(const std::optional<QStringList>& lines);
    bool start(const QString& path);

    Menu* m_menu;
    int m_newest = 0; // the newest version the server has named so far
    QPointer<Download> m_versionCheck;
    QPointer<Download> m_newsFetch;
};
