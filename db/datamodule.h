#pragma once

#include "db/database.h"
#include "db/localsettings.h"
#include "db/query.h"

#include <QObject>

// The data module: the one shared connection of the program. Every statement
// on it is a db::Query of its own, made where it runs.
class DataModule : public QObject
{
    Q_OBJECT

public:
    DataModule();
    ~DataModule() override;

    db::Database DB_Corvex;

    // Settings in memory after ReadLocalSettings.
    ConnectionSettings settings;

    // Fixed connection parameters of every connection to the program's database.
    static db::ConnectionParams connectionParams(const ConnectionSettings& s);

    // Reads the six connection values into `settings`.
    void ReadLocalSettings();
    // Closes and reopens DB_Corvex with `settings`. Returns false on failure and
    // leaves the text in lastError(); reports the state through the signals.
    bool open();
    QString lastError() const { return m_lastError; }
    // True once a connection has succeeded in this run (never cleared).
    bool connectedBefore() const { return m_connectedBefore; }

    // Opens the shared connection when it was closed (for example by the
    // schema engine), for code that runs statements on it next.
    void ensureOpen();

    static DataModule* instance();

signals:
    void connectionStateChanged(bool connected);

private:
    QString m_lastError;
    bool m_connectedBefore = false;
};

DataModule& DM();
