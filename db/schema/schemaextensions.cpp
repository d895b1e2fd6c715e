// Orvento's own tables. Each is added by a step that creates only what is
// missing and never changes or drops what exists, so that workstations of an
// older version keep working on a database that already has them.
#include "db/schema/schemadefs.h"

namespace schema {

namespace {

Action tolerant(Action::Kind kind)
{
    Action a;
    a.kind = kind;
    a.onFailure = OnFailure::Tolerated;
    return a;
}

Action statement(const QString& sql)
{
    Action a = tolerant(Action::Kind::Exec);
    a.sql = sql;
    return a;
}

Action index(const QString& name, const QString& table, const QString& column)
{
    Action a = tolerant(Action::Kind::CreateIndex);
    a.index = name;
    a.table = table;
    a.text = column;
    return a;
}

} // namespace

const QList<TableDef>& extensionTables()
{
    static const QList<TableDef> all = [] {
        // Attendance of one participant at one class: present or not, the
        // minutes attended, a note, and who changed it last and when.
        TableDef attendance;
        attendance.name = AttendanceTable;
        attendance.primaryKey = {QStringLiteral("ID_ATT")};
        attendance.columns = {
            QStringLiteral("ID_ATT INTEGER"),
            QStringLiteral("ID_TR INTEGER NOT NULL"),
            QStringLiteral("ID_TRSUB INTEGER NOT NULL"),
            QStringLiteral("ID_PERSONS INTEGER NOT NULL"),
            QStringLiteral("PRESENT INTEGER"),
            QStringLiteral("MINUTES INTEGER"),
            QStringLiteral("NOTE VARCHAR(250)"),
            QStringLiteral("CHANGED_BY VARCHAR(200)"),
            QStringLiteral("CHANGED_AT TIMESTAMP"),
        };
        return QList<TableDef>{attendance};
    }();
    return all;
}

const QList<Step>& extensionSteps()
{
    static const QList<Step> all = [] {
        Step attendance;
        attendance.name = QStringLiteral("ORV1");
        attendance.memoBefore = QStringLiteral("Obecność na zajęciach");
        Action create = tolerant(Action::Kind::IfFails);
        create.sql = QStringLiteral("Select First 0 ID_ATT From ORV_ATTENDANCE");
        Action table = tolerant(Action::Kind::CreateTable);
        table.table = AttendanceTable;
        create.then = {table,
                       statement(QStringLiteral("ALTER TABLE ORV_ATTENDANCE ADD CONSTRAINT ORV_ATTENDANCE_CLASS_PERSON "
                                                "UNIQUE (ID_TRSUB, ID_PERSONS)"))};
        attendance.actions = {create, statement(QStringLiteral("CREATE SEQUENCE ") + AttendanceGenerator),
                              index(AttendanceIndexes.at(0), AttendanceTable, QStringLiteral("ID_TR")),
                              index(AttendanceIndexes.at(1), AttendanceTable, QStringLiteral("ID_PERSONS"))};
        attendance.memoAfter = QStringLiteral("+ Sprawdzono");
        return QList<Step>{attendance};
    }();
    return all;
}

} // namespace schema
