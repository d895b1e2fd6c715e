#pragma once

#include "db/database.h"

#include <QString>
#include <functional>

class QTextStream;

// Demo data for a working office: places, persons (participants, workers,
// instructors), subjects, devices, training cycles with their classes, device
// assignments, enrolments (some resigned), installments and payments, tasks
// and a full operation log. Scale 1 is the size of an office after some
// years: 100,000 persons, 5,000 cycles with 50,000 classes, 100,000
// enrolments, 25,000 installments and 200,000 payments; smaller scales shrink
// every table alike. The same scale always gives the same data.
namespace demodata {

struct Counts
{
    int places = 0;
    int subjects = 0;
    int instructors = 0;
    int workers = 0;
    int participants = 0;
    int devices = 0;
    int cycles = 0;
    int classesPerCycle = 10;
    int enrolmentsPerCycle = 20;
    int installmentsPerCycle = 5;
    int payments = 0;
    int deviceAssignments = 0;
    int tasks = 0;
    int logRows = 0;

    int persons() const { return instructors + workers + participants; }
    int classes() const { return cycles * classesPerCycle; }
    int enrolments() const { return cycles * enrolmentsPerCycle; }
    int installments() const { return cycles * installmentsPerCycle; }
};

Counts countsForScale(double scale);

// Fills the database (which has the current schema and holds no persons and
// no cycles yet) in one transaction. `progress` gets one line per table.
// Throws db::DbError.
void generate(db::Database& base, const Counts& counts, const std::function<void(const QString&)>& progress = {});

} // namespace demodata

// --generate-demo-data DATABASE [--scale N]: creates the database with its
// schema when the file does not exist, refuses a database that already holds
// persons or cycles, and fills it. Returns an exit code.
int runDemoDataCommand(const QString& database, double scale, QTextStream& out, QTextStream& err);
