#include "app/connection.h"

#include "app/menu.h"
#include "db/datamodule.h"
#include "db/dberror.h"
#include "db/servicemanager.h"
#include "ui/messages.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <atomic>
#include <memory>
#include <optional>

namespace {

// Set while an attachment runs on its worker thread.
std::atomic<bool> s_attempt{false};
// Set while ConnectDatabase runs, its error box included.
bool s_connecting = false;

// Opens the shared connection on a worker thread while this thread goes on
// painting windows and serving timers and the end signals (user input waits).
// Empty when the program was told to end before the attachment finished: it
// is then left to the client library, and the program ends without waiting
// for it (see ConnectionAttemptPending).
std::optional<bool> openKeepingWindowAlive(DataModule& dm)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return dm.open();
    auto connected = std::make_shared<std::atomic<bool>>(false);
    QThread* worker = QThread::create([&dm, connected] { connected->store(dm.open()); });
    QEventLoop loop;
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    s_attempt = true;
    worker->start();
    // An attachment that a server takes at once runs as if on this thread;
    // only a slow one lets the events in meanwhile.
    if (!worker->wait(QDeadlineTimer(1000)))
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!worker->isFinished())
        return std::nullopt; // the worker is never deleted: it may still be inside the client
    worker->wait();
    delete worker;
    s_attempt = false;
    return connected->load();
}

} // namespace

bool ConnectionAttemptPending()
{
    return s_attempt;
}

bool ConnectDatabase()
{
    DataModule& dm = DM();
    const bool firstFailureUnseen = !dm.connectedBefore();
    s_connecting = true;
    const std::optional<bool> opened = openKeepingWindowAlive(dm);
    if (!opened) {
        s_connecting = false;
        return false; // the program ends
    }
    if (*opened) {
        if (Menu* menu = Menu::instance())
            menu->setStatusText(0, QStringLiteral("DB OK"));
        s_connecting = false;
        return true;
    }
    if (Menu* menu = Menu::instance())
        menu->setStatusText(0, QStringLiteral("DB error"));
    if (firstFailureUnseen)
        Msg::error(QStringLiteral("Błąd połączenia z bazą danych! Ustaw poprawne parametry połączenia lub utwórz "
                                  "nową bazę danych."));
    s_connecting = false;
    return false;
}

void KeepAliveTick()
{
    // A backup or restore holds the database; the probe waits for it. So does
    // a tick that comes while a connection is being made or its error is on
    // screen: one failure, one box.
    if (db::ServiceManager::busy() || s_connecting)
        return;
    DataModule& dm = DM();
    // A closed connection counts as a failed probe (no silent re-attach here,
    // so that the status panel follows the reconnect).
    if (!dm.DB_Corvex.isOpen()) {
        ConnectDatabase();
        return;
    }
    try {
        db::Query q(&dm.DB_Corvex);
        q.setSql(QStringLiteral("Select Null From Log Where ID_Log=0"));
        q.open();
        q.close();
    } catch (const db::DbError&) {
        ConnectDatabase();
    }
}
