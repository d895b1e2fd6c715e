// "Eksportuj do pliku…" of the lists: every grid of the program offers it;
// the file holds every row of the grid's statement (beyond what the grid has
// loaded) in the grid's order and columns, read back by openpyxl and Python's
// csv; a long export shows its progress, leaves the window answering and can
// be cancelled without touching an existing file.
#include "admin/sql_edytor.h"
#include "documents/edit_prints.h"
#include "documents/prints.h"
#include "mail/email_select.h"
#include "payments/edit_payment.h"
#include "payments/payments.h"
#include "people/students.h"
#include "people/workers.h"
#include "registers/deviceget.h"
#include "registers/devices.h"
#include "registers/edit_trplaces.h"
#include "registers/subjects.h"
#include "services/gridexport.h"
#include "services/logview.h"
#include "tasks/statuses.h"
#include "tasks/tasks.h"
#include "tests/services/readtable.h"
#include "tests/support/fulldisk.h"
#include "tests/support/listwait.h"
#include "tests/training/trainingdb.h"
#include "training/edit_trsub.h"
#include "training/trainingget.h"
#include "training/trainings.h"
#include "ui/filedialogs.h"
#include "ui/messages.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace testsupport;

namespace {

// The pop-up menu of a grid: a ListGrid's own, or the one added to a plain view.
QMenu* menuOf(QTableView* view)
{
    // A ListGrid parent has its own pop-up menu, so the view's children are searched only when the
    // view sits in some other widget.
    if (auto* grid = qobject_cast<ListGrid*>(view->parentWidget()))
        return grid->popupMenu();
    // Only a direct QMenu child of the view is taken, the first one found; menus held deeper
    // inside the view are not, and a plain view without one gives null.
    return view->findChild<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
}

// Finds the command by its object name rather than by its caption, so the caption check in
// everyGridOffersTheExport stays a separate assertion; null when the view has no menu or the menu
// lacks the item.
QAction* exportItem(QTableView* view)
{
    QMenu* menu = menuOf(view);
    if (!menu)
        return nullptr;
    for (QAction* a : menu->actions())
        if (a->objectName() == u"ExportListItem")
            return a;
    return nullptr;
}

// Runs the export command of `view` to `target` and waits for its outcome.
TableWriteResult exportTo(QTableView* view, const QString& target)
{
    // The script is set up before the trigger so that the file dialog the command asks for is
    // answered with `target` and needs no user.
    FileDialog::Script files;
    files.next(target);
    exportItem(view)->trigger();
    TableWriteResult result;
    // The run is looked up as a direct child of the application object; when none exists the
    // default-constructed result comes back at once.
    GridExport* run = qApp->findChild<GridExport*>(QString(), Qt::FindDirectChildrenOnly);
    if (!run)
        return result;
    bool finished = false;
    // finished is connected only after trigger has returned, so a run that finished inside trigger
    // would leave `finished` false and the wait below would time out.
    QObject::connect(run, &GridExport::finished, [&](const TableWriteResult& r) {
        result = r;
        finished = true;
    });
    // qWaitFor keeps the event loop turning for up to 60 s; on timeout only a warning is logged
    // and whatever `result` holds is returned.
    if (!QTest::qWaitFor([&] { return finished; }, 60000))
        qWarning("the export did not finish");
    return result;
}

} // namespace

class TestListExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initTestEnvironment(); }

    void everyGridOffersTheExport_data();
    void everyGridOffersTheExport();
    void fileHoldsEveryRowAsTheGridShowsIt_data();
    void fileHoldsEveryRowAsTheGridShowsIt();
    void longExportAnswersAndCancels();
    void statementIsReadForItsExportedColumns_data();
    void statementIsReadForItsExportedColumns();
};

void TestListExport::everyGridOffersTheExport_data()
{
    QTest::addColumn<int>("window");
    const char* names[] = {"Students",   "Workers",  "Subjects",    "Devices",  "Tasks",        "Statuses",
                           "Trainings",  "Payments", "Prints",      "TrPlaces", "DeviceGet",    "TrainingGet",
                           "Edit_TrSub", "Payment",  "Edit_Prints", "LogView",  "EMail_Select", "SQL_Edytor"};
    // The row's index picks the factory at the same position in `make`, so both arrays must keep
    // the same order and the same length of 18.
    for (int i = 0; i < int(std::size(names)); ++i)
        QTest::newRow(names[i]) << i;
}

void TestListExport::everyGridOffersTheExport()
{
    QFETCH(int, window);
    // A new database for each data row, dropped when the row ends, along with the window.
    TrainingDb db({u"P40"_qs, u"P41"_qs, u"P42"_qs, u"P46"_qs, u"P50"_qs, u"P51"_qs, u"P80"_qs, u"P81"_qs, u"P86"_qs});
    const std::function<QWidget*()> make[] = {
        [] { return new Students; },
        [] { return new Workers; },
        [] { return new Subjects; },
        [] { return new Devices; },
        [] { return new Tasks; },
        [] { return new Statuses; },
        [] { return new Trainings; },
        [] { return new Payments; },
        [] { return new Prints; },
        [] { return new Edit_TrPlaces; },
        [] { return new DeviceGet; },
        [] { return new TrainingGet; },
        [] { return new Edit_TrSub; },
        [] { return new Edit_Payment; },
        [] { return new Edit_Prints; },
        [] { return new LogView; },
        [] { return new EMail_Select(0, 0); },
        [] { return new SQL_Edytor; },
    };
    // unique_ptr deletes the window and its grids when the row returns, pass or fail.
    std::unique_ptr<QWidget> w(make[window]());
    int grids = 0;
    for (QTableView* view : w->findChildren<QTableView*>()) {
        if (view->objectName().startsWith(u"qt_"))
            continue; // a calendar's own table
        // Counting matters because a window with no grid at all would pass the loop unchecked; the
        // check after the loop makes it fail instead.
        ++grids;
        QAction* item = exportItem(view);
        // The view's object name is the failure text, naming the grid that lacks the command.
        QVERIFY2(item, qPrintable(view->objectName()));
        QCOMPARE(item->text(), u"Eksportuj do pliku…"_qs);
    }
    QVERIFY(grids > 0);
}

void TestListExport::fileHoldsEveryRowAsTheGridShowsIt_data()
{
    QTest::addColumn<QString>("file");
    // The two rows differ only in the target's suffix, and the comparison below tells the kinds
    // apart by that same suffix.
    QTest::newRow("xlsx") << u"wpłaty.xlsx"_qs;
    QTest::newRow("csv") << u"wpłaty.csv"_qs;
}

// 250 payments of one cycle (more than the grid's first batch) and one of
// another cycle that the search leaves out; the list shows the newest first.
void TestListExport::fileHoldsEveryRowAsTheGridShowsIt()
{
    QFETCH(QString, file);
    TrainingDb db({u"P80"_qs});
    db.addPlace(1, u"Sala Źródło"_qs, u"Łódź"_qs);
    db.addCycle(10, u"Kurs księgowości"_qs, QDate(2024, 1, 15), QDate(2024, 6, 30), 1);
    db.addCycle(11, u"Obsługa komputera"_qs, QDate(2024, 1, 2), QDate(2024, 2, 28), 1);
    const int person = db.addPerson(u"Żaneta"_qs, u"Gęślak"_qs);
    // Raw amounts step by 10000 from 700, so i = 0 gives 0.07 and i = 249 gives 700 + 2490000,
    // that is 249.07; dates run from 2023-01-01 to 2023-09-07.
    for (int i = 0; i < 250; ++i)
        db.exec(u"Insert Into RePayment (ID_TR,ID_PERSONS,TOTAL_IN,DATE_PAYM) Values (10,:p,:a,:d)"_qs,
                {{u"p"_qs, person},
                 {u"a"_qs, QVariant::fromValue(db::Decimal::fromRaw(700 + i * 10000LL))}, // 0.07, 1.07, ...
                 {u"d"_qs, QDate(2023, 1, 1).addDays(i)}});
    // A single payment of cycle 11, which the search for "księg" drops, so exactly 250 rows are
    // expected.
    db.exec(u"Insert Into RePayment (ID_TR,ID_PERSONS,TOTAL_IN,DATE_PAYM) Values (11,:p,100,'2024-01-05')"_qs,
            {{u"p"_qs, person}});

    Payments list;
    list.setWindowTitle(u"Płatności"_qs);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QVERIFY(settled(list));
    setText(list, "FindTraining", u"księg"_qs);
    QVERIFY(settled(list));
    // Fewer loaded rows than 250 proves the export has to read the statement past what the grid
    // holds.
    QVERIFY(list.model()->rowCount() < 250); // the grid has not read them all

    QTemporaryDir dir;
    const QString target = dir.filePath(file);
    Msg::Script msgs;
    const TableWriteResult result = exportTo(list.grid(), target);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.rows, 250);
    QCOMPARE(msgs.texts(), QStringList{u"Zapisano 250 wierszy do pliku %1."_qs.arg(target)});

    const QJsonArray rows = readTable(target).value(u"rows"_qs).toArray();
    // 251 rows are the caption row plus the 250 payments.
    QCOMPARE(rows.size(), 251);
    const bool xlsx = file.endsWith(u".xlsx");
    const QStringList captions{u"Osoba"_qs, u"Data płatności"_qs, u"Kwota"_qs, u"Zajęcia"_qs, u"Miesce szkolenia"_qs};
    QStringList header = tableTexts(rows.at(0));
    // Each xlsx cell text starts with a two-character kind such as "s:", so it is cut from the
    // captions before they are compared.
    if (xlsx)
        for (QString& h : header)
            h.remove(0, 2);
    QCOMPARE(header, captions);
    for (int r = 0; r < 250; ++r) {
        // r = 0 maps to i = 249: the first data row is 2023-09-07 with 249.07.
        const int i = 249 - r; // newest first
        const QDate date = QDate(2023, 1, 1).addDays(i);
        // Two decimals; the CSV form swaps the point for a comma, so 249.07 is expected as
        // "249,07".
        const QString sum = db::Decimal::fromRaw(700 + i * 10000LL).toString(2);
        const QStringList expected =
            xlsx ? QStringList{u"s:Żaneta Gęślak"_qs, u"d:"_qs + date.toString(Qt::ISODate) + u"T00:00:00"_qs,
                               u"n:"_qs + sum, u"s:Kurs księgowości"_qs, u"s:Sala Źródło - Łódź"_qs}
                 : QStringList{u"Żaneta Gęślak"_qs, date.toString(Qt::ISODate), QString(sum).replace(u'.', u','),
                               u"Kurs księgowości"_qs, u"Sala Źródło - Łódź"_qs};
        QCOMPARE(tableTexts(rows.at(r + 1)), expected);
    }
}

// A statement without a practical end: the progress dialog comes after a
// second, the window's event loop keeps running, and "Anuluj" stops it with
// the old file untouched.
void TestListExport::longExportAnswersAndCancels()
{
    TrainingDb db;
    QTemporaryDir dir;
    const QString target = dir.filePath(u"lista.xlsx"_qs);
    // These bytes must survive the cancelled run unchanged.
    const QByteArray old("poprzedni eksport");
    QVERIFY(putFileBytes(target, old));

    QWidget window;
    window.show();
    GridExport::Job job;
    job.connection = db.base().paramsOfThisRoute();
    // A threefold cross join of RDB$FIELDS gives the cube of its row count, far more than can be
    // written before the cancel.
    job.sql = u"Select A.RDB$FIELD_NAME as F From RDB$FIELDS A, RDB$FIELDS B, RDB$FIELDS C"_qs;
    job.columns = {{u"F"_qs, ColumnSpec::Format::Text, {u"Pole"_qs, TableColumn::Kind::Text, 20}}};
    job.target = target;
    Msg::Script msgs;
    // No start call follows; the run proceeds from construction, parented to a shown window.
    auto* run = new GridExport(job, &window);
    std::optional<TableWriteResult> result;
    connect(run, &GridExport::finished, this, [&](const TableWriteResult& r) { result = r; });

    // A 20 ms timer counts turns of the event loop; with the dialog coming after about a second,
    // at least 25 ticks (500 ms) show the loop was not blocked while rows were written.
    int ticks = 0;
    QTimer heartbeat;
    connect(&heartbeat, &QTimer::timeout, this, [&] { ++ticks; });
    heartbeat.start(20);
    QTRY_VERIFY_WITH_TIMEOUT(run->progressDialog() && run->progressDialog()->isVisible(), 5000);
    // Rows had already been written before the cancel, so the cancel cuts a run in progress.
    QVERIFY(run->rowsWritten() > 0);
    QVERIFY2(ticks >= 25, qPrintable(QString::number(ticks))); // the loop ran all along
    // The first push button found in the progress dialog is taken as "Anuluj".
    QTest::mouseClick(run->progressDialog()->findChild<QPushButton*>(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 15000);
    QVERIFY(result->cancelled);
    QVERIFY(!result->ok);
    QCOMPARE(fileBytes(target), old);
    // Hidden files are listed too, so a partial or temporary file left beside the target would
    // fail the check.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"lista.xlsx"_qs});
    QCOMPARE(msgs.texts(), QStringList{u"Eksport przerwano, plik %1 nie został zapisany."_qs.arg(target)});
}

void TestListExport::statementIsReadForItsExportedColumns_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("fields");
    // Each expected row is its exported cells joined with '|'; a name starting with '=' is
    // expected with an apostrophe before it.
    QTest::addColumn<QStringList>("rows");
    // Whole rows selected, two columns exported, in the statement's order.
    QTest::newRow("whole rows") << u"Select P.* From PERSONS P Where P.ID_PERSONS>0 Order By P.PSURNAME Desc"_qs
                                << QStringList{u"PSURNAME"_qs, u"PNAME"_qs}
                                << QStringList{u"Ćma|Łucja"_qs, u"Bąk|'=Ewa"_qs, u"Abacki|Jan"_qs};
    // Columns of the same name and an unnamed expression do not make a
    // derived table: the statement is read as it stands.
    QTest::newRow("same names") << u"Select PNAME as N, PSURNAME as N From PERSONS Where ID_PERSONS>0 Order By 2"_qs
                                << QStringList{u"N_1"_qs, u"N"_qs}
                                << QStringList{u"Abacki|Jan"_qs, u"Bąk|'=Ewa"_qs, u"Ćma|Łucja"_qs};
    // The expression's column is named CONCATENATION and is the only one exported; ID_PERSONS is
    // selected only to order by.
    QTest::newRow("unnamed") << u"Select PSURNAME||'!', ID_PERSONS From PERSONS Where ID_PERSONS>0 Order By 2"_qs
                             << QStringList{u"CONCATENATION"_qs} << QStringList{u"Abacki!"_qs, u"Bąk!"_qs, u"Ćma!"_qs};
}

void TestListExport::statementIsReadForItsExportedColumns()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, rows);
    TrainingDb db;
    db.addPerson(u"Jan"_qs, u"Abacki"_qs);
    db.addPerson(u"=Ewa"_qs, u"Bąk"_qs);
    // Added in the order Abacki, Bąk, Ćma, which is the order the "unnamed" row expects when
    // sorting by ID_PERSONS.
    db.addPerson(u"Łucja"_qs, u"Ćma"_qs);
    QTemporaryDir dir;
    GridExport::Job job;
    job.connection = db.base().paramsOfThisRoute();
    job.sql = sql;
    for (const QString& f : fields)
        job.columns.append({f, ColumnSpec::Format::Text, {f, TableColumn::Kind::Text, 20}});
    job.target = dir.filePath(u"lista.csv"_qs);
    // CSV is set explicitly here, matching the target's suffix.
    job.format = TableFormat::Csv;
    Msg::Script msgs;
    QWidget window;
    // The window is never shown; the run still completes and reports through finished.
    auto* run = new GridExport(job, &window);
    std::optional<TableWriteResult> result;
    connect(run, &GridExport::finished, this, [&](const TableWriteResult& r) { result = r; });
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 15000);
    QVERIFY2(result->ok, qPrintable(result->error));

    const QJsonArray read = readTable(job.target).value(u"rows"_qs).toArray();
    QStringList got;
    // Row 0 is the caption row and is skipped, so only data rows are compared.
    for (qsizetype r = 1; r < read.size(); ++r)
        got << tableTexts(read.at(r)).join(u'|');
    QCOMPARE(got, rows);
}

QTEST_MAIN(TestListExport)
#include "test_listexport.moc"
