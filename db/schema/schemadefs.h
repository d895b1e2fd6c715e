#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace db {
class Query;
}

// The database schema as data: tables, triggers, the probes that create
// missing tables and the steps that re-create generators, triggers and
// indexes on every run. SchemaEngine executes it.
namespace schema {

// What a failing statement does to the run.
enum class OnFailure {
    Fatal,          // ends the run with the server's text
    Tolerated,      // ignored without a word
    ShowServerText, // a plain message with the server's text, then go on
    ShowFixedText,  // a plain message with the action's own text, then go on
};

struct Column
{
    QString name;
    QString type;         // normalised: INTEGER, VARCHAR(250), DECIMAL(10,4), DATE, TIME, TIMESTAMP
    QString defaultValue; // as written after DEFAULT, empty when none
    bool notNull = false;
};

// One column definition as written ("ID_COMPANY INTEGER DEFAULT 1 NOT NULL").
Column parseColumn(const QString& definition);

struct TableDef
{
    QString name;
    QStringList primaryKey; // empty: the table has none
    QStringList columns;    // one definition per column, in table order

    QList<Column> parsedColumns() const;
    // CREATE TABLE with every VARCHAR declared CHARACTER SET UTF8.
    QString createSql() const;
};

struct TriggerDef
{
    QString name;
    QString table;
    QString event; // "ACTIVE BEFORE INSERT"
    QString position = QStringLiteral("POSITION 0");
    QStringList declarations;
    QStringList body;

    QString createSql() const;
};

struct Action
{
    enum class Kind {
        Exec,          // sql
        CreateTable,   // table
        CreateTrigger, // trigger
        SyncGenerator, // sql = the MAX query; generator = offset + max (0 for an empty table)
        Pause,         // milliseconds
        Memo,          // text
        IfFails,       // sql is a probe; when it fails, run `then`
        Insert,        // sql with parameters bound by `bind`
        CreateIndex,   // index on table(text), descending when `descending`; skipped when the
                       // table already has an active index on that one column in that direction
    };

    Kind kind = Kind::Exec;
    OnFailure onFailure = OnFailure::Fatal;
    QString sql;
    QString table;   // CreateTable
    QString trigger; // CreateTrigger
    QString generator;
    QString index; // CreateIndex
    bool descending = false;
    int offset = 0;
    bool clampAtZero = false;             // SyncGenerator: a maximum that is not positive gives 0
    bool semicolon = false;               // SyncGenerator: the SET GENERATOR text ends in ";"
    int milliseconds = 0;                 // Pause
    QString text;                         // Memo, or the fixed message of ShowFixedText
    QList<Action> then;                   // IfFails
    std::function<void(db::Query&)> bind; // Insert

    QString setGeneratorSql(qint64 maximum) const;
};

struct Probe
{
    int number = 0;
    QString query;
    QList<Action> create;
    QString memo; // appended after the creation step; empty for none
};

struct Step
{
    QString name; // "T0", "T1" ... "T19"
    QString memoBefore;
    QList<Action> actions;
    QString memoAfter;
};

const QList<TableDef>& tables();
const TableDef* table(const QString& name);
const QList<TriggerDef>& triggers();
const TriggerDef* trigger(const QString& name);

const QList<Probe>& probes();
const Step& stepT0();
const QList<Step>& alwaysSteps();

// Names as the catalogue stores them (upper case), for checks.
QStringList generatorNames();
QStringList indexNames();

// The indexes of the relation and sort columns, created when missing by the
// last always-run step; every name starts with this prefix.
inline const QString RelationIndexPrefix = QStringLiteral("ORV_IX_");
struct RelationIndex
{
    QString name;
    QString table;
    QString column; // several columns separated by commas, in the index's order
    bool descending = false;
};
const QList<RelationIndex>& relationIndexes();

// Orvento's own tables and the steps that add them, run after the steps
// above. A step creates what is missing and tolerates what exists (it never
// changes or drops anything), so older workstations keep working on the
// database; every name starts with "ORV_". table() finds these tables too.
const QList<TableDef>& extensionTables();
const QList<Step>& extensionSteps();
// Attendance per class and participant.
inline const QString AttendanceTable = QStringLiteral("ORV_ATTENDANCE");
inline const QString AttendanceGenerator = QStringLiteral("ORV_ATTENDANCE_GEN");
inline const QStringList AttendanceIndexes = {QStringLiteral("ORV_IX_ATTENDANCE_ID_TR"),
                                              QStringLiteral("ORV_IX_ATTENDANCE_ID_PERSONS")};

// The default administrator seeded into a new CONFIG.
inline const QString DefaultLogin = QStringLiteral("kestr");
inline const QString DefaultPassword = QStringLiteral("elowl");
inline const QString UserNameKey = QStringLiteral("4rmb7!&%2");

} // namespace schema
