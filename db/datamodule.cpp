/*
 * Holds the program's one shared connection, DB_Corvex, with its settings; the most recently
 * constructed DataModule is reachable through instance() and DM(). open() rebuilds the connection
 * parameters from the settings each time, keeping only the route already set on DB_Corvex. It
 * reports the outcome through lastError and connectionStateChanged.
 */
#include "db/datamodule.h"

#include "core/runtime.h"
#include "db/dberror.h"

namespace {
DataModule* s_instance = nullptr;
}

DataModule::DataModule()
{
    s_instance = this;
    DB_Corvex.setAutoOpen(true);
}

DataModule::~DataModule()
{
    // The pointer is cleared only while it still points here, so a newer DataModule stays
    // reachable.
    if (s_instance == this)
        s_instance = nullptr;
}

DataModule* DataModule::instance()
{
    return s_instance;
}

DataModule& DM()
{
    Q_ASSERT(s_instance);
    return *s_instance;
}

db::ConnectionParams DataModule::connectionParams(const ConnectionSettings& s)
{
    db::ConnectionParams p;
    p.host = s.host;
    p.database = s.databaseName();
    // user SYSDBA, password, UTF8: the defaults of ConnectionParams
    return p;
}

void DataModule::ReadLocalSettings()
{
    settings = readConnectionSettings(rt::values().UserDataDir);
}

bool DataModule::open()
{
    DB_Corvex.close();
    db::ConnectionParams p = connectionParams(settings);
    // The settings hold no route, so the route of the previous parameters is carried over.
    p.route = DB_Corvex.params().route;
    try {
        DB_Corvex.open(p);
    } catch (const db::DbError& e) {
        m_lastError = e.text();
        emit connectionStateChanged(false);
        return false;
    }
    m_lastError.clear();
    m_connectedBefore = true;
    emit connectionStateChanged(true);
    return true;
}

void DataModule::ensureOpen()
{
    // Unlike open(), this lets a DbError propagate and emits no signal.
    if (!DB_Corvex.isOpen())
        DB_Corvex.open();
}
