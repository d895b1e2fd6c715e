// Two workstations on one database: the second is a second attachment of its
// own. A save into a row the other one deleted stores and logs nothing; a
// delete the database refuses, or of a record the other one has open in an
// editor, leaves the record and the log as they were.
#include "people/personlist.h"
#include "registers/devices.h"
#include "registers/subjects.h"
#include "services/launchers.h"
#include "services/listwindow.h"
#include "tests/support/listwait.h"
#include "tests/training/trainingdb.h"
#include "training/edit_trainings.h"
#include "training/edit_trpay.h"
#include "training/edit_trstud.h"
#include "training/edit_trsub.h"
#include "training/trainings.h"
#include "ui/messages.h"

#include <QTest>

using namespace testsupport;

namespace {

// Runs one statement on the other workstation's attachment.
void elsewhere(const ServiceDb& db, const QString& sql)
{
    // The statement goes through the second attachment, so the editors' connection does not make
    // the change itself.
    const auto other = db.secondConnection();
    db::Query q(other.get());
    q.setSql(sql);
    q.exec();
}

// Deletes record `id` of the register `table` as its list does, with every
// question answered Yes.
void deleteAsTheListDoes(const QString& table, int id)
{
    // Persons and devices are removed through their remove functions inside ListWindow::guarded;
    // subjects and cycles go through a shown list window and its DelBtn command.
    if (table == u"Persons") {
        ListWindow::guarded([id] { RemovePerson(id); });
        return;
    }
    if (table == u"DEVICE") {
        ListWindow::guarded([id] { RemoveDevice(id); });
        return;
    }
    std::unique_ptr<ListWindow> list;
    if (table == u"Subjects")
        list = std::make_unique<Subjects>();
    else
        list = std::make_unique<Trainings>();
    // The list is shown so it loads; it must have loaded and settled before locate can select the
    // record.
    list->resize(1000, 600);
    list->show();
    QTRY_VERIFY(list->loaded());
    QVERIFY(settled(*list));
    QVERIFY(list->locate(id));
    // DelBtn acts on the current record, so the located id must be current.
    QCOMPARE(list->currentId(), id);
    list->command(u"DelBtn"_qs)->trigger();
    QVERIFY(settled(*list));
}

// Adds one record of the register `table` (a person, a device, a subject or
// a cycle) and returns its id.
int addRecord(TrainingDb& db, const QString& table)
{
    if (table == u"Persons")
        return db.addPerson(u"Ola"_qs, u"Nowak"_qs);
    if (table == u"DEVICE")
        return db.addDevice(u"Dell"_qs, u"Latitude"_qs, u"SN-1"_qs);
    if (table == u"Subjects")
        return db.addSubject(3, u"Excel"_qs);
    return db.addCycle(4, u"Kurs"_qs, Today, Today);
}

} // namespace

class TestWorkstations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initTestEnvironment(); }

    void savesIntoACycleDeletedElsewhereStoreNothing_data();
    void savesIntoACycleDeletedElsewhereStoreNothing();
    void refusedDeletesLeaveTheRecordAndTheLog_data();
    void refusedDeletesLeaveTheRecordAndTheLog();
    void refusedEditorSavesLeaveTheRecordAndTheLog_data();
    void refusedEditorSavesLeaveTheRecordAndTheLog();
};

void TestWorkstations::savesIntoACycleDeletedElsewhereStoreNothing_data()
{
    QTest::addColumn<QString>("editor");
    QTest::newRow("the cycle edited") << u"cycle"_qs;
    QTest::newRow("a class added to it") << u"class"_qs;
    QTest::newRow("a participant enrolled in it") << u"enrolment"_qs;
    QTest::newRow("an installment added to it") << u"installment"_qs;
}

void TestWorkstations::savesIntoACycleDeletedElsewhereStoreNothing()
{
    QFETCH(QString, editor);
    TrainingDb db;
    db.addCycle(50, u"Kurs"_qs, Today, Today.addDays(30));
    // Every question is answered Yes, so no prompt stops the save or the delete.
    Msg::Script script;
    script.defaultAnswer = true;
    bool stayedOpen = false;
    // Runs once the editor is shown: the cycle is deleted through the other attachment just before
    // Save is clicked, and whether the editor is still visible afterwards is recorded.
    const auto deleteAndSave = [&](QDialog& e) {
        elsewhere(db, u"Delete From Training Where ID_Tr=50"_qs);
        click(e, "SaveBtn");
        stayedOpen = e.isVisible();
    };
    int result = -1;
    if (editor == u"cycle") {
        onShown<Edit_Trainings>(deleteAndSave);
        result = EditTrainingCycle(false, 50);
    } else if (editor == u"class") {
        onShown<Edit_TrSub>(deleteAndSave);
        result = EditClassEntry(true, 0, 50);
    } else if (editor == u"enrolment") {
        const int person = db.addPerson(u"Jan"_qs, u"Nowak"_qs);
        onShown<Edit_TrStud>(deleteAndSave);
        result = EditEnrolment(true, 0, {}, 50, person);
    } else {
        onShown<Edit_TrPay>(deleteAndSave);
        result = EditInstallment(true, 0, 50);
    }
    // The editor returns 0 and stays open, and shows exactly one error naming cycle 50. No row is
    // stored in any of the four tables and nothing is logged for them.
    QCOMPARE(result, 0);
    QVERIFY(stayedOpen);
    QCOMPARE(script.texts(), QStringList{u"Cykl szkoleń ID: 50 nie istnieje w bazie danych."_qs});
    QCOMPARE(script.shown[0].kind, Msg::Kind::Error);
    QCOMPARE(db.count(u"Select Count(*) From Training"_qs), 0);
    for (const QString& table : {u"TrSub"_qs, u"TrStud"_qs, u"TrPay"_qs}) {
        QCOMPARE(db.count(u"Select Count(*) From "_qs + table), 0);
        QVERIFY(db.log(table).isEmpty());
    }
    QVERIFY(db.log(u"Training"_qs).isEmpty());
}

void TestWorkstations::refusedDeletesLeaveTheRecordAndTheLog_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("fault");
    // Each register is paired with its key column, for the count of rows left; three faults each
    // give twelve rows of data.
    const QList<std::pair<QString, QString>> tables = {{u"Persons"_qs, u"ID_PERSONS"_qs},
                                                       {u"DEVICE"_qs, u"ID_DEVICE"_qs},
                                                       {u"Subjects"_qs, u"ID_SUB"_qs},
                                                       {u"Training"_qs, u"ID_TR"_qs}};
    for (const auto& [table, key] : tables)
        for (const QString& fault : {u"none"_qs, u"refused by the database"_qs, u"open elsewhere"_qs})
            QTest::addRow("%s, %s", qPrintable(table), qPrintable(fault)) << table << key << fault;
}

void TestWorkstations::refusedDeletesLeaveTheRecordAndTheLog()
{
    QFETCH(QString, table);
    QFETCH(QString, key);
    QFETCH(QString, fault);
    TrainingDb db({u"P40"_qs, u"P41"_qs, u"P42"_qs, u"P43"_qs, u"P49"_qs, u"P63"_qs});
    const int id = addRecord(db, table);

    const QString refusal = u"Usuwanie wstrzymane"_qs;
    // The database refuses through a before-delete trigger raising an exception whose text is
    // `refusal`; "open elsewhere" marks the record as held by the other workstation instead.
    if (fault == u"refused by the database") {
        db.exec(u"Create Exception ORV_TEST_NO_DELETE '%1'"_qs.arg(refusal));
        db.exec(
            u"Create Trigger ORV_TEST_NO_DELETE For %1 Before Delete As Begin Exception ORV_TEST_NO_DELETE; End"_qs.arg(
                table));
    } else if (fault == u"open elsewhere") {
        db.lockElsewhere(id, table);
    }

    Msg::Script script;
    script.defaultAnswer = true;
    deleteAsTheListDoes(table, id);

    // 1 if the record survived, 0 if it was deleted.
    const int left = db.count(u"Select Count(*) From %1 Where %2=%3"_qs.arg(table, key).arg(id));
    const auto log = db.log(table);
    // Without a fault the record goes and exactly one log entry for its id is written, starting
    // "Usunął".
    if (fault == u"none") {
        QCOMPARE(left, 0);
        QCOMPARE(log.size(), 1);
        QCOMPARE(log[0].idTable, id);
        QVERIFY2(log[0].content.startsWith(u"Usunął"_qs), qPrintable(log[0].content));
        return;
    }
    QCOMPARE(left, 1);
    QVERIFY2(log.isEmpty(), qPrintable(log.value(0).content));
    // The last message names the other login and workstation and is plain, not an error; the text
    // confirming a deletion must not appear.
    if (fault == u"open elsewhere") {
        const QStringList texts = script.texts();
        const QString message = texts.value(texts.size() - 1);
        QVERIFY2(message.startsWith(u"Dane są edytowane przez anna na STACJA-B od "_qs), qPrintable(message));
        QVERIFY2(message.endsWith(u". Nie można ich teraz usunąć!"_qs), qPrintable(message));
        QCOMPARE(script.shown.last().kind, Msg::Kind::Plain);
        QVERIFY(!script.contains(u"Dane usunięto..."_qs));
    } else {
        // A database refusal shows exactly one error, and the trigger's text reaches the user.
        QCOMPARE(script.count(Msg::Kind::Error), 1);
        QVERIFY(script.texts().join(u'\n').contains(refusal));
    }
    // After a refusal no transaction may be left open on the main connection.
    QVERIFY(!DM().DB_Corvex.inTransaction());
}

void TestWorkstations::refusedEditorSavesLeaveTheRecordAndTheLog_data()
{
    QTest::addColumn<QString>("table");
    for (const QString& table : {u"Persons"_qs, u"DEVICE"_qs, u"Subjects"_qs, u"Training"_qs})
        QTest::newRow(qPrintable(table)) << table;
}

// An update the database refuses (a trigger here) stores nothing and logs
// nothing: the editor stays open with the server's text.
void TestWorkstations::refusedEditorSavesLeaveTheRecordAndTheLog()
{
    QFETCH(QString, table);
    TrainingDb db({u"P40"_qs, u"P41"_qs, u"P42"_qs, u"P47"_qs, u"P48"_qs, u"P55"_qs, u"P56"_qs, u"P61"_qs, u"P62"_qs});
    const int id = addRecord(db, table);
    const QString refusal = u"Zmiana wstrzymana"_qs;
    // A before-update trigger on the register's table makes every update of it fail with
    // `refusal`.
    db.exec(u"Create Exception ORV_TEST_NO_UPDATE '%1'"_qs.arg(refusal));
    db.exec(u"Create Trigger ORV_TEST_NO_UPDATE For %1 Before Update As Begin Exception ORV_TEST_NO_UPDATE; End"_qs.arg(
        table));

    Msg::Script script;
    script.defaultAnswer = true;
    bool stayedOpen = false;
    // Clicks Save once the editor is shown and records whether the editor stayed visible after the
    // refusal.
    const auto save = [&](QDialog& e) {
        click(e, "SaveBtn");
        stayedOpen = e.isVisible();
    };
    int result = -1;
    if (table == u"Persons") {
        // Persons, devices and subjects are matched as any QDialog; cycles need the Edit_Trainings
        // type.
        onShown<QDialog>(save);
        result = EditPerson(false, true, id);
    } else if (table == u"DEVICE") {
        onShown<QDialog>(save);
        result = EditDevice(false, id);
    } else if (table == u"Subjects") {
        onShown<QDialog>(save);
        result = EditSubject(false, id);
    } else {
        onShown<Edit_Trainings>(save);
        result = EditTrainingCycle(false, id);
    }
    // The editor returns 0 and stays open, with one error carrying the trigger's text, no log
    // entry and no transaction left open.
    QCOMPARE(result, 0);
    QVERIFY(stayedOpen);
    QCOMPARE(script.count(Msg::Kind::Error), 1);
    QVERIFY2(script.texts().join(u'\n').contains(refusal), qPrintable(script.texts().join(u'|')));
    QVERIFY2(db.log(table).isEmpty(), qPrintable(db.log(table).value(0).content));
    QVERIFY(!DM().DB_Corvex.inTransaction());
}

QTEST_MAIN(TestWorkstations)
#include "test_workstations.moc"
