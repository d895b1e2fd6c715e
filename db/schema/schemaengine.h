#pragma once

#include "db/database.h"
#include "db/query.h"
#include "db/schema/schemadefs.h"

#include <QDate>
#include <QObject>
#include <QStringList>
#include <functional>

// Creates or upgrades the program's database to the current schema and stamps
// it with the database version. It works on a connection of its own, reports
// its progress as memo lines and a step counter, and knows nothing of windows:
// the schema window, the command line and the tests all drive it.
class SchemaEngine : public QObject
{
    Q_OBJECT

public:
    enum class Result {
        Completed, // stamped with the current version
        Blocked,   // other sessions are active or another run is going on; nothing was changed
        Failed,    // a statement that may not fail did; see errorText()
    };

    explicit SchemaEngine(QObject* parent = nullptr);
    ~SchemaEngine() override;

    // The engine's own connection.
    db::Database DB_Chk;

    // One whole run. `params` are those of the main connection; `mainConnection`,
    // when given, is closed first (it opens again on its next statement).
    Result run(const db::ConnectionParams& params, db::Database* mainConnection = nullptr);

    QString errorText() const { return m_errorText; }
    // Why a blocked run did not start.
    QString blockReason() const { return m_blockReason; }
    // "0", "1", ... while running, "100%" after a completed run.
    QString stepText() const { return m_stepText; }
    // The lines that the run appended to the memo (all runs of this engine).
    QStringList memo() const { return m_memo; }

    // Inputs from the running program (defaults: the run-time values).
    QString currentUserName;
    QString appTitle;
    int appVersion;
    int dbVersion;

    // Waits the given milliseconds; the pauses between some steps go through
    // here (a blocking sleep unless replaced).
    std::function<void(int)> pause;

    // Set while an upgrade has started and not reached its completion; it
    // outlives the engine and its window, for the rest of the program's run.
    static bool upgradeIncomplete();
    static void setUpgradeIncomplete(bool on);

    // Start of the window in which the logged-in check looks for active
    // sessions: (YYMMDD, minutes since midnight) for the given server clock.
    struct SessionWindow
    {
        int day;
        int minute;
    };
    static SessionWindow sessionWindow(const QDate& serverDate, int minutesSinceMidnight);

    // True when a run started on this database and never completed (it was
    // cut off, or failed): the database says so until a run completes.
    static bool interruptedRunRecorded(db::Database& base);

    // The first line of the database's description while a run is going on
    // or after one was cut off; the triggers that the run switched off follow,
    // one name a line.
    static const QString RunMark;
    // The attachment variable by which a run shows itself to other runs.
    static const QString RunVariable;
    // The memo line of a run that found another run going on.
    static const QString AnotherRunText;

signals:
    void memoLine(const QString& line);
    void memoCleared();
    void stepChanged(const QString& text);
    // A problem that the run shows as a plain message and then goes on.
    void message(const QString& text);
    // Sessions were found: the listing is in the memo.
    void blocked();
    // The run reached its completion point (countdown, "Zamknij").
    void completedStep();
    // A fatal failure with the server's text; the run has ended.
    void failed(const QString& serverText);

private:
    void append(const QString& line);
    void countStep();
    bool sessionsActive();
    bool anotherRunActive();
    QStringList userTriggers(bool active);
    QStringList triggersOfInterruptedRun();
    void markRun(const QStringList& switchedOff);
    void switchTriggers(const QStringList& names, bool active);
    void restoreTriggers() noexcept;
    bool tryStatement(const QString& sql);
    bool probe(const QString& sql);
    bool indexPresent(const QString& table, const QString& columns, bool descending);
    void runActions(const QList<schema::Action>& actions);
    void runAction(const schema::Action& action);
    void execStatement(const QString& sql);

    // The engine's own statements on DB_Chk: one that reads, one that writes.
    db::Query m_read{&DB_Chk};
    db::Query m_save{&DB_Chk};
    QString m_errorText;
    QString m_blockReason;
    // Every trigger that this run switched off or found switched off by a run
    // that was cut off: the only ones it switches on again.
    QStringList m_switchedOff;
    QString m_stepText = QStringLiteral("0");
    QStringList m_memo;
};
