/*
 * Tests the record editor base through a small subclass that binds one widget of each supported
 * kind to a column of EDTEST, a table EditorDb creates for every test. Each test arranges rows,
 * queues an action with whenShown that runs on the shown editor, then calls launch. The action
 * types, clicks SaveBtn or CancelBtn, or changes data from a second connection. launch runs the
 * editor through RunRecordEditor and returns the saved id or 0. Afterwards the test checks the
 * stored row, the editor's log entries, the boxes captured by Msg::Script, the LOCKT table and the
 * open transaction. The global s_whileLoaded hook lets one test run statements from inside
 * loaded(); the last test drives FieldBinder alone.
 */
#include "core/runtime.h"
#include "db/database.h"
#include "db/dberror.h"
#include "db/query.h"
#include "services/launchers.h"
#include "services/recordeditor.h"
#include "tests/services/servicedb.h"
#include "tests/support/modal.h"
#include "ui/fields.h"
#include "ui/messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <functional>

using testsupport::ServiceDb;

namespace {

// Texts compared with the boxes captured by Msg::Script: the validation warning and the question
// asked when leaving with confirmation on.
const QString NameMissing = QStringLiteral("Wpisz nazwę");
const QString DiscardQuestion = QStringLiteral("Czy na pewno chcesz odrzucic zmiany??");

// A table with a column of every kind the binder handles; HOURS refuses
// values from 1000 on, so a test can make the server refuse a save.
const QString CreateTable = QStringLiteral(
    "Create Table EDTEST (ID Integer Not Null Primary Key, NAME Varchar(20), "
    "HOURS Integer Constraint EDTEST_HOURS Check (HOURS is null or HOURS<1000), AMOUNT Decimal(10,4), DAY_ON Date, "
    "ACTIVE Smallint, KIND Varchar(30), ID_REF Integer, NOTE Varchar(40), MLG Varchar(2))");

// Runs while an editor reads its loaded row, before the row is read again.
std::function<void()> s_whileLoaded;

// The smallest editor declared on the base: a text, digits, money, a date, a
// 1/0 box, an "OK"/NULL box, a choice-only list, a list of ids and a memo.
class TestRecordEditor : public RecordEditor
{
    Q_OBJECT

public:
    // confirmDiscard turns on the question asked when changes are left. ownMissingText decides
    // whether the editor gives its own text for a record gone by save time; otherwise the base's
    // text is shown. ID_Test is the id field the tests read back.
    explicit TestRecordEditor(QWidget* parent, bool confirmDiscard = false, bool ownMissingText = true)
        : RecordEditor(QStringLiteral("ID_Test"), parent)
    {
        setObjectName(QStringLiteral("TestRecordEditor"));
        setConfirmDiscard(confirmDiscard);
        // Text lengths match the columns: NAME is Varchar(20) and NOTE Varchar(40), which is why a
        // 60-character memo is stored as 40.
        name = textField(this, QStringLiteral("NAME"), 20);
        hours = digitsField(this, QStringLiteral("HOURS"));
        amount = moneyField(this, QStringLiteral("AMOUNT"));
        day = dateField(this, QStringLiteral("DAY_ON"));
        active = checkField(this, QStringLiteral("ACTIVE"), QStringLiteral("Aktywny"));
        mailing = checkField(this, QStringLiteral("MLG"), QStringLiteral("Zgoda"));
        kind = listField(this, QStringLiteral("KIND"), false);
        // The empty first item is what a stored value missing from the list falls back to, and it
        // saves an empty text.
        kind->addItems({QString(), QStringLiteral("kurs"), QStringLiteral("warsztat")});
        ref = listField(this, QStringLiteral("ID_REF"), false);
        // Each item carries its id as data; the empty item carries 0, so an unknown ID_REF is
        // saved back as 0 and Alfa as 7.
        ref->addItem(QString(), QStringLiteral("0"));
        ref->addItem(QStringLiteral("Alfa"), QStringLiteral("7"));
        ref->addItem(QStringLiteral("Beta"), QStringLiteral("9"));
        note = memoField(this, QStringLiteral("NOTE"), 40, 2);
        context = addHiddenField(QStringLiteral("ID_Ctx"), QStringLiteral("0"));

        auto* form = new QFormLayout;
        // Each row is labelled with the widget's object name.
        for (QWidget* w : std::initializer_list<QWidget*>{name, hours, amount, day, active, mailing, kind, ref, note})
            form->addRow(w->objectName(), w);
        setBody(form);

        FieldBinder& f = fields();
        // The third argument of each binding is the parameter name used by the write statement
        // below; NAME is trimmed when bound, so "  Nowy  " is stored as Nowy.
        f.text(name, QStringLiteral("NAME"), QStringLiteral("name"), FieldBinder::Text::Trimmed);
        f.digits(hours, QStringLiteral("HOURS"), QStringLiteral("hr"));
        f.money(amount, QStringLiteral("AMOUNT"), QStringLiteral("amt"));
        f.date(day, QStringLiteral("DAY_ON"), QStringLiteral("day"));
        f.check(active, QStringLiteral("ACTIVE"), QStringLiteral("act"));
        // MLG stores OK when ticked and NULL when unticked, while ACTIVE is seen stored as 1 when
        // ticked.
        f.check(mailing, QStringLiteral("MLG"), QStringLiteral("mlg"), QStringLiteral("OK"), QVariant());
        f.listText(kind, QStringLiteral("KIND"), QStringLiteral("kind"));
        f.listId(ref, QStringLiteral("ID_REF"), QStringLiteral("ref"));
        f.memo(note, QStringLiteral("NOTE"), QStringLiteral("note"));
        setLoadSql({QStringLiteral("Select * From EDTEST"), QStringLiteral("Where ID=")});
        // One update writes every bound column under the :id parameter named by the last argument;
        // a new record first gets its bare row from insert() and is then written by this same
        // statement.
        setWriteSql({QStringLiteral("Update EDTEST Set NAME=:name,HOURS=:hr,AMOUNT=:amt,DAY_ON=:day,ACTIVE=:act,"
                                    "MLG=:mlg,KIND=:kind,ID_REF=:ref,NOTE=:note"),
                     QStringLiteral("Where ID=:id")},
                    QStringLiteral("id"));
        if (ownMissingText)
            setMissingRecordText([](int id) { return QStringLiteral("Brak rekordu %1").arg(id); });
    }

    // A new record belongs to the EDPARENT row its ID_REF list names.
    void belongToRef()
    {
        // The parent's id is read from ref each time the check runs, so changing the list between
        // saves changes the parent checked; the last lambda builds the missing-parent text, e.g.
        // Brak rodzica 7.
        setParentRow(
            QStringLiteral("EDPARENT"), QStringLiteral("ID"), [this] { return ref->currentData().toInt(); },
            [](int id) { return QStringLiteral("Brak rodzica %1").arg(id); });
    }
    // Runs inside the save transaction; its answer goes on or stops the save.
    std::function<bool()> onRecheck;

    QLineEdit* name;
    DigitsEdit* hours;
    MoneyEdit* amount;
    DateCheckEdit* day;
    QCheckBox* active;
    QCheckBox* mailing;
    QComboBox* kind;
    QComboBox* ref;
    QPlainTextEdit* note;
    QLineEdit* context;
    // Counters of the base's hooks, read by the tests while the editor is shown.
    int openings = 0;
    int loads = 0;
    int discards = 0;
    // Whether loading() was true inside loaded(), compared with its value once the editor shows.
    bool loadingWhenLoaded = false;
    QString nameReadLast; // the row's NAME as read after s_whileLoaded

    // Clicks the child button with that object name, e.g. SaveBtn or CancelBtn.
    void click(const char* button)
    {
        QTest::mouseClick(findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
    }

protected:
    void opening() override { ++openings; }
    void loaded(const db::Query& row) override
    {
        ++loads;
        loadingWhenLoaded = loading();
        // The row stays readable here for what the binder does not cover.
        QVERIFY(row.hasField(QStringLiteral("NAME")));
        // The hook runs its own statements; reading NAME afterwards shows whether the row being
        // loaded is still the one read.
        if (s_whileLoaded) {
            s_whileLoaded();
            nameReadLast = row.asString(QStringLiteral("NAME"));
        }
    }
    bool validate(db::Query&) override
    {
        // A name of spaces only counts as missing, matching the trimmed binding; the warning is
        // the single box refusedValidationStoresNothing expects.
        if (!name->text().trimmed().isEmpty())
            return true;
        Msg::warning(NameMissing);
        return false;
    }
    int insert(db::Query& q) override
    {
        // The new id is one above the largest ID: 1 in an empty table, 7 when the highest row is
        // 6. Only the ID is inserted; the write statement fills the other columns in the same
        // save.
        const int id = maxPlusOne(q, QStringLiteral("Select Max(ID) From EDTEST"));
        q.setSql(QStringLiteral("Insert Into EDTEST (ID) Values (:id)"));
        q.bind(QStringLiteral("id"), id);
        q.exec();
        return id;
    }
    EditorLogEntry logEntry(int id, bool created) const override
    {
        // The content uses the name as typed, untrimmed, so typing "  Nowy  " logs Dodał followed
        // by three spaces, while NAME is stored trimmed.
        return {QStringLiteral("EDTEST"),
                (created ? QStringLiteral("Dodał ") : QStringLiteral("Edytował ")) + name->text(),
                QStringLiteral("ID %1").arg(id)};
    }
    void discarded() override { ++discards; }
    // With no check set the save goes on.
    bool recheck(db::Query&) override { return !onRecheck || onRecheck(); }
};

// The spec every launch uses; it repeats the ID_Test name the editor gives its base.
const EditorSpec Spec{QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("EDTEST"), QStringLiteral("ID_Test"),
                      true};

struct EditorDb : ServiceDb
{
    EditorDb() { exec(CreateTable); }

    int addRow(const QVariantHash& values)
    {
        // Names and parameters come from one pass over the hash, so they stay in step whatever
        // order the hash yields; the returned id is 0 when the values hold no ID.
        QStringList names, params;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            names << it.key();
            params << u':' + it.key();
        }
        exec(QStringLiteral("Insert Into EDTEST (%1) Values (%2)").arg(names.join(u','), params.join(u',')), values);
        return values.value(QStringLiteral("ID")).toInt();
    }
    QVariantHash record(int id)
    {
        return row(QStringLiteral("Select * From EDTEST Where ID=:id"), {{QStringLiteral("id"), id}});
    }
    int count(const QString& sql) { return scalar(sql).toInt(); }
    QStringList log()
    {
        // Reads only the entries logEntry() files under EDTEST, oldest first.
        db::Query q(&base());
        q.setSql(QStringLiteral("Select CONTENT From Log Where TABLENAME='EDTEST' Order by ID_LOG"));
        q.open();
        QStringList contents;
        while (q.next())
            contents << q.asString(QStringLiteral("CONTENT"));
        return contents;
    }
};

// Returns what RunRecordEditor returns: the saved id, or 0 when the editor is left unsaved. isNew
// with id 0 opens a blank record; isNew with a real id starts a copy of that row.
int launch(bool isNew, int id, bool confirmDiscard = false, bool ownMissingText = true)
{
    return RunRecordEditor(Spec, isNew, id, [confirmDiscard, ownMissingText](QWidget* parent) -> QDialog* {
        return new TestRecordEditor(parent, confirmDiscard, ownMissingText);
    });
}

template <class F> void whenShown(F act)
{
    testsupport::whenShown<TestRecordEditor>(act, testsupport::Leave::Reject);
}

db::Decimal amount(const char* text)
{
    // The text must parse, since the result is dereferenced unchecked.
    return *db::Decimal::parse(QString::fromLatin1(text));
}

} // namespace

class TestRecordEditorBase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }

    void loadFillsTheFieldsAndAnUnchangedSaveKeepsTheRow();
    void storedDatesFollowTheNoDateRule_data();
    void storedDatesFollowTheNoDateRule();
    void valuesNotInAListLoadItsFirstItem();
    void newRecordIsInsertedAndWrittenInOneGo();
    void existingRecordIsWrittenUnderItsId();
    void copyStartsFromItsSourceAndCreatesANewRecord();
    void refusedValidationStoresNothing();
    void databaseErrorShowsTheServersTextAndSavesNothing();
    void recordDeletedMeanwhileIsNotReportedAsSaved_data();
    void recordDeletedMeanwhileIsNotReportedAsSaved();
    void newRecordNeedsItsParentAndHoldsItUntilTheCommit();
    void loadErrorShowsTheServersText();
    void lookupsWhileLoadingLeaveTheLoadedRowReadable();
    void leavingAsksOnlyWhenTheEditorWantsIt_data();
    void leavingAsksOnlyWhenTheEditorWantsIt();
    void binderBindsWhatTheStatementUses_data();
    void binderBindsWhatTheStatementUses();
};

void TestRecordEditorBase::loadFillsTheFieldsAndAnUnchangedSaveKeepsTheRow()
{
    EditorDb db;
    const QVariantHash stored{{u"ID"_qs, 4},
                              {u"NAME"_qs, u"Żaneta"_qs},
                              {u"HOURS"_qs, 16},
                              {u"AMOUNT"_qs, QVariant::fromValue(amount("1234.5678"))},
                              {u"DAY_ON"_qs, QDate(2024, 3, 5)},
                              {u"ACTIVE"_qs, 1},
                              {u"MLG"_qs, u"OK"_qs},
                              {u"KIND"_qs, u"warsztat"_qs},
                              {u"ID_REF"_qs, 9},
                              {u"NOTE"_qs, u"dwie\nlinie"_qs}};
    const int id = db.addRow(stored);
    const QVariantHash before = db.record(id);
    Msg::Script script;
    QStringList shown;
    int openings = 0, loads = 0;
    bool loadingWhenLoaded = false, loadingAfter = true;
    whenShown([&](TestRecordEditor& e) {
        // The shown values in field order, with - for an unticked date or MLG box and the id field
        // last.
        shown << e.name->text() << e.hours->text() << e.amount->text()
              << (e.day->isChecked() ? e.day->date().toString(Qt::ISODate) : u"-"_qs)
              << (e.active->isChecked() ? u"1"_qs : u"0"_qs) << (e.mailing->isChecked() ? u"OK"_qs : u"-"_qs)
              << e.kind->currentText() << e.ref->currentText() << e.note->toPlainText()
              << e.findChild<QLineEdit*>(u"ID_Test"_qs)->text();
        openings = e.openings;
        loads = e.loads;
        loadingWhenLoaded = e.loadingWhenLoaded;
        loadingAfter = e.loading();
        // Saving without a change must leave every column as stored.
        e.click("SaveBtn");
    });
    QCOMPARE(launch(false, id), id);
    // The amount shows rounded to two decimals, grouped with a space and a comma before the
    // decimals, and the id list shows Beta for the stored 9.
    QCOMPARE(shown, (QStringList{u"Żaneta"_qs, u"16"_qs, u"1 234,57"_qs, u"2024-03-05"_qs, u"1"_qs, u"OK"_qs,
                                 u"warsztat"_qs, u"Beta"_qs, u"dwie\nlinie"_qs, u"4"_qs}));
    QCOMPARE(openings, 1);
    QCOMPARE(loads, 1);
    QVERIFY(loadingWhenLoaded);
    QVERIFY(!loadingAfter);
    // The amount shown with two decimals goes back with its four.
    QCOMPARE(db.record(id), before);
    QCOMPARE(db.log(), QStringList{u"Edytował Żaneta"_qs});
    QVERIFY(script.shown.isEmpty());
    // No row remains in LOCKT once the editor has saved.
    QCOMPARE(db.count(u"Select Count(*) From LOCKT"_qs), 0);
}

void TestRecordEditorBase::storedDatesFollowTheNoDateRule_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QVariant>("savedBack");
    // NULL and the two listed old dates load as an unticked date and are saved back as NULL;
    // 1906-11-05 is a real date and is kept.
    QTest::newRow("NULL") << QVariant() << false << QVariant();
    QTest::newRow("1906-11-04") << QVariant(QDate(1906, 11, 4)) << false << QVariant();
    QTest::newRow("1899-12-30") << QVariant(QDate(1899, 12, 30)) << false << QVariant();
    QTest::newRow("1906-11-05") << QVariant(QDate(1906, 11, 5)) << true << QVariant(QDate(1906, 11, 5));
}

void TestRecordEditorBase::storedDatesFollowTheNoDateRule()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, ticked);
    QFETCH(QVariant, savedBack);
    EditorDb db;
    const int id = db.addRow({{u"ID"_qs, 1}, {u"NAME"_qs, u"Data"_qs}, {u"DAY_ON"_qs, stored}});
    // Starts opposite to the expected state, so an editor never shown fails the comparison.
    bool shownTicked = !ticked;
    whenShown([&](TestRecordEditor& e) {
        shownTicked = e.day->isChecked();
        e.click("SaveBtn");
    });
    QCOMPARE(launch(false, id), id);
    QCOMPARE(shownTicked, ticked);
    QCOMPARE(db.record(id).value(u"DAY_ON"_qs), savedBack);
}

void TestRecordEditorBase::valuesNotInAListLoadItsFirstItem()
{
    EditorDb db;
    const int id = db.addRow({{u"ID"_qs, 2}, {u"NAME"_qs, u"Stary"_qs}, {u"KIND"_qs, u"Kurs"_qs}, {u"ID_REF"_qs, 5}});
    whenShown([](TestRecordEditor& e) { e.click("SaveBtn"); });
    QCOMPARE(launch(false, id), id);
    // Neither "Kurs" (other case) nor id 5 is offered: both lists take their
    // empty first item, which stores an empty text and id 0.
    const QVariantHash row = db.record(id);
    QCOMPARE(row.value(u"KIND"_qs).toString(), QString());
    QVERIFY(!row.value(u"KIND"_qs).isNull());
    QCOMPARE(row.value(u"ID_REF"_qs).toInt(), 0);
}

void TestRecordEditorBase::newRecordIsInsertedAndWrittenInOneGo()
{
    EditorDb db;
    // With ID 6 taken, the new record gets 7.
    db.addRow({{u"ID"_qs, 6}, {u"NAME"_qs, u"Istniejący"_qs}});
    Msg::Script script;
    bool ticked = false;
    QString idBefore;
    whenShown([&](TestRecordEditor& e) {
        // A new record shows NewPos ticked and 0 in its id field until it is saved.
        ticked = e.findChild<QCheckBox*>(u"NewPos"_qs)->isChecked();
        idBefore = e.findChild<QLineEdit*>(u"ID_Test"_qs)->text();
        QTest::keyClicks(e.name, u"  Nowy  "_qs);
        // selectAll makes the typed amount replace whatever the field shows.
        e.amount->selectAll();
        QTest::keyClicks(e.amount, u"1 234,56"_qs);
        e.day->setValue(QDate(2025, 1, 31));
        e.active->setChecked(true);
        // Index 1 picks kurs here and Alfa on ref, whose id is 7.
        e.kind->setCurrentIndex(1);
        e.ref->setCurrentIndex(1);
        e.note->setPlainText(QString(60, u'ń'));
        e.click("SaveBtn");
    });
    QCOMPARE(launch(true, 0), 7);
    QVERIFY(ticked);
    QCOMPARE(idBefore, u"0"_qs);
    const QVariantHash row = db.record(7);
    QCOMPARE(row.value(u"NAME"_qs).toString(), u"Nowy"_qs);
    // HOURS was never typed, so the empty digits field stores NULL; the untouched MLG box stores
    // NULL too.
    QVERIFY(row.value(u"HOURS"_qs).isNull());
    QCOMPARE(row.value(u"AMOUNT"_qs).value<db::Decimal>(), amount("1234.56"));
    QCOMPARE(row.value(u"DAY_ON"_qs).toDate(), QDate(2025, 1, 31));
    QCOMPARE(row.value(u"ACTIVE"_qs).toInt(), 1);
    QVERIFY(row.value(u"MLG"_qs).isNull());
    QCOMPARE(row.value(u"KIND"_qs).toString(), u"kurs"_qs);
    QCOMPARE(row.value(u"ID_REF"_qs).toInt(), 7);
    // The memo took no more than its column holds.
    QCOMPARE(row.value(u"NOTE"_qs).toString(), QString(40, u'ń'));
    QCOMPARE(db.log(), QStringList{u"Dodał   Nowy  "_qs});
    QVERIFY(script.shown.isEmpty());
}

void TestRecordEditorBase::existingRecordIsWrittenUnderItsId()
{
    EditorDb db;
    // Row 1 is a neighbour that must stay unchanged.
    db.addRow({{u"ID"_qs, 1}, {u"NAME"_qs, u"Pierwszy"_qs}, {u"HOURS"_qs, 5}});
    db.addRow({{u"ID"_qs, 2}, {u"NAME"_qs, u"Drugi"_qs}, {u"HOURS"_qs, 8}, {u"MLG"_qs, u"OK"_qs}});
    const QVariantHash first = db.record(1);
    whenShown([](TestRecordEditor& e) {
        e.name->setText(u"Drugi 2"_qs);
        // Clearing the digits and unticking MLG both store NULL.
        e.hours->clear();
        e.mailing->setChecked(false);
        e.click("SaveBtn");
    });
    QCOMPARE(launch(false, 2), 2);
    const QVariantHash row = db.record(2);
    QCOMPARE(row.value(u"NAME"_qs).toString(), u"Drugi 2"_qs);
    QVERIFY(row.value(u"HOURS"_qs).isNull());
    QVERIFY(row.value(u"MLG"_qs).isNull());
    QCOMPARE(db.record(1), first);
    QCOMPARE(db.count(u"Select Count(*) From EDTEST"_qs), 2);
    QCOMPARE(db.log(), QStringList{u"Edytował Drugi 2"_qs});
}

void TestRecordEditorBase::copyStartsFromItsSourceAndCreatesANewRecord()
{
    EditorDb db;
    db.addRow({{u"ID"_qs, 3},
               {u"NAME"_qs, u"Wzór"_qs},
               {u"HOURS"_qs, 12},
               {u"AMOUNT"_qs, QVariant::fromValue(amount("10.1234"))},
               {u"DAY_ON"_qs, QDate(2024, 1, 2)},
               {u"ACTIVE"_qs, 0},
               {u"KIND"_qs, u"kurs"_qs},
               {u"ID_REF"_qs, 7},
               {u"NOTE"_qs, u"n"_qs}});
    const QVariantHash source = db.record(3);
    QString name, idField;
    whenShown([&](TestRecordEditor& e) {
        name = e.name->text();
        idField = e.findChild<QLineEdit*>(u"ID_Test"_qs)->text();
        e.click("SaveBtn");
    });
    // A new record launched with id 3 copies row 3: the fields show its values but the id field
    // shows 0, and the save inserts id 4.
    QCOMPARE(launch(true, 3), 4);
    QCOMPARE(name, u"Wzór"_qs);
    QCOMPARE(idField, u"0"_qs);
    QCOMPARE(db.record(3), source);
    QVariantHash copy = db.record(4);
    // Apart from its ID the copy equals the source, four-decimal amount included.
    copy.insert(u"ID"_qs, 3);
    QCOMPARE(copy, source);
    QCOMPARE(db.log(), QStringList{u"Dodał Wzór"_qs});
}

void TestRecordEditorBase::refusedValidationStoresNothing()
{
    EditorDb db;
    Msg::Script script;
    bool openAfterRefusal = false, savedFlag = true;
    whenShown([&](TestRecordEditor& e) {
        // Spaces only: validate() refuses, the dialog stays open with no accepted result, and
        // nothing is inserted.
        e.name->setText(u"   "_qs);
        e.click("SaveBtn");
        openAfterRefusal = e.isVisible();
        savedFlag = e.result() == QDialog::Accepted;
        e.name->setText(u"Dobry"_qs);
        e.click("SaveBtn");
    });
    // The second, valid save inserts id 1.
    QCOMPARE(launch(true, 0), 1);
    QVERIFY(openAfterRefusal);
    QVERIFY(!savedFlag);
    QCOMPARE(script.texts(), QStringList{NameMissing});
    QCOMPARE(script.shown[0].kind, Msg::Kind::Warning);
    QCOMPARE(db.count(u"Select Count(*) From EDTEST"_qs), 1);
    QCOMPARE(db.log(), QStringList{u"Dodał Dobry"_qs});
}

void TestRecordEditorBase::databaseErrorShowsTheServersTextAndSavesNothing()
{
    EditorDb db;
    Msg::Script script;
    bool openAfterError = false, savedFlag = true;
    QString idAfterError;
    whenShown([&](TestRecordEditor& e) {
        e.name->setText(u"Za dużo"_qs);
        // 5000 breaks the EDTEST_HOURS check, so the server refuses the write that follows the
        // insert.
        QTest::keyClicks(e.hours, u"5000"_qs);
        e.click("SaveBtn");
        openAfterError = e.isVisible();
        savedFlag = e.result() == QDialog::Accepted;
        // The id field keeps 0, so the id allotted inside the refused save is not shown as saved.
        idAfterError = e.findChild<QLineEdit*>(u"ID_Test"_qs)->text();
        e.hours->setText(u"999"_qs);
        e.click("SaveBtn");
    });
    QCOMPARE(launch(true, 0), 1);
    QVERIFY(openAfterError);
    QVERIFY(!savedFlag);
    QCOMPARE(idAfterError, u"0"_qs);
    QCOMPARE(script.shown.size(), 1);
    QCOMPARE(script.shown[0].kind, Msg::Kind::Error);
    QVERIFY2(script.shown[0].text.contains(u"EDTEST_HOURS"_qs), qPrintable(script.shown[0].text));
    // The insert of the refused save was rolled back with it: the second save
    // allots the same id again and one row exists.
    QCOMPARE(db.count(u"Select Count(*) From EDTEST"_qs), 1);
    QCOMPARE(db.record(1).value(u"HOURS"_qs).toInt(), 999);
    QCOMPARE(db.log(), QStringList{u"Dodał Za dużo"_qs});
    // No transaction is left open after either save.
    QVERIFY(!DM().DB_Corvex.inTransaction());
}

void TestRecordEditorBase::recordDeletedMeanwhileIsNotReportedAsSaved_data()
{
    QTest::addColumn<bool>("ownText");
    QTest::addColumn<QString>("message");
    QTest::newRow("the editor's text") << true << u"Brak rekordu 5"_qs;
    // Every editor is checked, also one that declares no text of its own.
    QTest::newRow("the base's text") << false << u"Rekord ID: 5 nie istnieje w bazie danych."_qs;
}

void TestRecordEditorBase::recordDeletedMeanwhileIsNotReportedAsSaved()
{
    QFETCH(bool, ownText);
    QFETCH(QString, message);
    EditorDb db;
    db.addRow({{u"ID"_qs, 5}, {u"NAME"_qs, u"Znika"_qs}});
    Msg::Script script;
    whenShown([&](TestRecordEditor& e) {
        // The row is deleted through a second connection while the editor has it open.
        auto other = db.secondConnection();
        db::Query q(other.get());
        q.setSql(u"Delete From EDTEST Where ID=5"_qs);
        q.exec();
        // The save must fail with an error box and leave the editor open; Cancel then makes launch
        // return 0.
        e.click("SaveBtn");
        QVERIFY(e.isVisible());
        e.click("CancelBtn");
    });
    QCOMPARE(launch(false, 5, false, ownText), 0);
    QCOMPARE(script.texts(), QStringList{message});
    QCOMPARE(script.shown[0].kind, Msg::Kind::Error);
    // The failed save did not re-create the deleted row.
    QCOMPARE(db.count(u"Select Count(*) From EDTEST"_qs), 0);
    QVERIFY(db.log().isEmpty());
}

void TestRecordEditorBase::newRecordNeedsItsParentAndHoldsItUntilTheCommit()
{
    EditorDb db;
    db.exec(u"Create Table EDPARENT (ID Integer Not Null Primary Key)"_qs);
    db.exec(u"Insert Into EDPARENT (ID) Values (7)"_qs);
    db.exec(u"Insert Into EDPARENT (ID) Values (9)"_qs);
    Msg::Script script;
    // The other workstation.
    const auto other = db.secondConnection();
    // Runs one statement on the second connection.
    const auto elsewhere = [&other](const QString& sql) {
        db::Query q(other.get());
        q.setSql(sql);
        q.exec();
    };
    bool openAfterMissing = false, openAfterStop = false;
    int boxesAfterStop = -1;
    QString refusedDelete;
    whenShown([&](TestRecordEditor& e) {
        e.belongToRef();
        e.name->setText(u"Dziecko"_qs);
        e.ref->setCurrentIndex(1); // parent 7
        // Parent 7 vanishes before the save, so the save stops with Brak rodzica 7 and the editor
        // stays open.
        elsewhere(u"Delete From EDPARENT Where ID=7"_qs);
        e.click("SaveBtn");
        openAfterMissing = e.isVisible();

        // A check inside the transaction that says no stops the save quietly.
        e.ref->setCurrentIndex(2); // parent 9
        e.onRecheck = [] { return false; };
        e.click("SaveBtn");
        openAfterStop = e.isVisible();
        // Still one box: a recheck that answers no shows nothing.
        boxesAfterStop = int(script.shown.size());

        // While the save runs, the parent cannot be deleted elsewhere.
        e.onRecheck = [&] {
            // The delete from the second connection is expected to fail while the save holds
            // parent 9; the error text is kept as proof.
            try {
                elsewhere(u"Delete From EDPARENT Where ID=9"_qs);
            } catch (const db::DbError& error) {
                refusedDelete = error.text();
            }
            return true;
        };
        e.click("SaveBtn");
    });
    // The two stopped saves left no row, so the one completed save inserts id 1.
    QCOMPARE(launch(true, 0), 1);
    QVERIFY(openAfterMissing);
    QVERIFY(openAfterStop);
    QCOMPARE(boxesAfterStop, 1);
    QCOMPARE(script.texts(), QStringList{u"Brak rodzica 7"_qs});
    QVERIFY2(!refusedDelete.isEmpty(), "the parent was deleted during the save");
    QCOMPARE(db.count(u"Select Count(*) From EDPARENT Where ID=9"_qs), 1);
    QCOMPARE(db.count(u"Select Count(*) From EDTEST"_qs), 1);
    QCOMPARE(db.record(1).value(u"ID_REF"_qs).toInt(), 9);
    QCOMPARE(db.log(), QStringList{u"Dodał Dziecko"_qs});
    QVERIFY(!DM().DB_Corvex.inTransaction());
}

void TestRecordEditorBase::loadErrorShowsTheServersText()
{
    EditorDb db;
    // Without the table the load fails; the editor still opens and is cancelled.
    db.exec(u"Drop Table EDTEST"_qs);
    Msg::Script script;
    bool opened = false;
    whenShown([&](TestRecordEditor& e) {
        opened = true;
        e.click("CancelBtn");
    });
    QCOMPARE(launch(false, 1), 0);
    QVERIFY(opened);
    // Exactly one error box, whose server text names the table.
    QCOMPARE(script.count(Msg::Kind::Error), 1);
    QVERIFY2(script.shown[0].text.contains(u"EDTEST"_qs), qPrintable(script.shown[0].text));
}

void TestRecordEditorBase::lookupsWhileLoadingLeaveTheLoadedRowReadable()
{
    // An editor fills its texts of linked records from loaded(), as the task
    // editor does with its participant and device: those statements must not
    // take the place of the row being loaded.
    EditorDb db;
    const int id = db.addRow({{u"ID"_qs, 3}, {u"NAME"_qs, u"Wczytany"_qs}});
    db.addRow({{u"ID"_qs, 8}, {u"NAME"_qs, u"Inny"_qs}, {u"KIND"_qs, u"kurs"_qs}});
    Msg::Script script;
    QStringList looked;
    // ReadChoiceTexts runs inside loaded() and reads the NAME of row 8.
    s_whileLoaded = [&] { looked = ReadChoiceTexts(u"Select NAME From EDTEST Where ID=8"_qs); };
    // Clears the hook when the test ends, so later editors' loaded() skips it.
    const auto reset = qScopeGuard([] { s_whileLoaded = nullptr; });
    QString nameReadLast, nameShown;
    whenShown([&](TestRecordEditor& e) {
        nameReadLast = e.nameReadLast;
        nameShown = e.name->text();
        e.click("CancelBtn");
    });
    launch(false, id);
    QCOMPARE(looked, QStringList{u"Inny"_qs});
    QCOMPARE(nameReadLast, u"Wczytany"_qs);
    QCOMPARE(nameShown, u"Wczytany"_qs);
    // No box at all; on failure the shown texts are printed.
    QVERIFY2(script.shown.isEmpty(), qPrintable(script.texts().join(u'|')));
}

void TestRecordEditorBase::leavingAsksOnlyWhenTheEditorWantsIt_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("how");
    QTest::newRow("Anuluj, asked") << true << u"cancel"_qs;
    QTest::newRow("Esc, asked") << true << u"escape"_qs;
    QTest::newRow("close box, asked") << true << u"close"_qs;
    QTest::newRow("Anuluj, not asked") << false << u"cancel"_qs;
    QTest::newRow("close box, not asked") << false << u"close"_qs;
}

void TestRecordEditorBase::leavingAsksOnlyWhenTheEditorWantsIt()
{
    QFETCH(bool, confirm);
    QFETCH(QString, how);
    EditorDb db;
    db.addRow({{u"ID"_qs, 1}, {u"NAME"_qs, u"Bez zmian"_qs}});
    Msg::Script script;
    // Answers are used in order: the first question gets no and keeps the editor open, the second
    // gets yes and lets it close.
    script.answer(false);
    script.answer(true);
    bool openAfterNo = false;
    int discards = -1;
    whenShown([&](TestRecordEditor& e) {
        e.name->setText(u"Zmieniony"_qs);
        // Leaves by the row's way: the Cancel button, Escape or the window's close.
        const auto leave = [&] {
            if (how == u"cancel"_qs)
                e.click("CancelBtn");
            else if (how == u"escape"_qs)
                QTest::keyClick(&e, Qt::Key_Escape);
            else
                e.close();
        };
        leave();
        openAfterNo = e.isVisible();
        // Only with confirmation on is the editor still open after the first attempt; without it
        // the first attempt closes it and no question is asked.
        if (openAfterNo)
            leave();
        discards = e.discards;
    });
    QCOMPARE(launch(false, 1, confirm), 0);
    QCOMPARE(openAfterNo, confirm);
    QCOMPARE(script.texts(), confirm ? (QStringList{DiscardQuestion, DiscardQuestion}) : QStringList());
    // discarded() runs once, on the leave that closes, not on the refused one.
    QCOMPARE(discards, 1);
    QCOMPARE(db.record(1).value(u"NAME"_qs).toString(), u"Bez zmian"_qs);
    QVERIFY(db.log().isEmpty());
    QCOMPARE(db.count(u"Select Count(*) From LOCKT"_qs), 0);
}

void TestRecordEditorBase::binderBindsWhatTheStatementUses_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QVariant>("bound");
    // Each row names the parameter to test, what is typed or chosen, and the value bind() must
    // give it.
    QTest::newRow("text, trimmed") << u"trimmed"_qs << u"  a b  "_qs << QVariant(u"a b"_qs);
    QTest::newRow("text, as typed") << u"typed"_qs << u"  a b  "_qs << QVariant(u"  a b  "_qs);
    // Leading zeros are dropped. An empty field binds NULL, and so does 2147483648, one above the
    // INTEGER maximum 2147483647.
    QTest::newRow("digits") << u"digits"_qs << u"042"_qs << QVariant(42);
    QTest::newRow("digits, empty") << u"digits"_qs << QString() << QVariant();
    QTest::newRow("digits beyond INTEGER") << u"digits"_qs << u"2147483648"_qs << QVariant();
    QTest::newRow("money, grouped") << u"money"_qs << u"1 234,5"_qs << QVariant::fromValue(amount("1234.5"));
    QTest::newRow("money, negative") << u"money"_qs << u"-0,01"_qs << QVariant::fromValue(amount("-0.01"));
    // An empty money field binds a default db::Decimal rather than NULL.
    QTest::newRow("money, empty") << u"money"_qs << QString() << QVariant::fromValue(db::Decimal());
    QTest::newRow("date, unticked") << u"date"_qs << QString() << QVariant();
    QTest::newRow("date, ticked") << u"date"_qs << u"2024-02-29"_qs << QVariant(QDate(2024, 2, 29));
    QTest::newRow("id field, empty") << u"number"_qs << QString() << QVariant();
    // The id field binds NULL when empty and 0 for 0; a list item whose data is not a whole number
    // binds 0.
    QTest::newRow("id field, zero") << u"number"_qs << u"0"_qs << QVariant(0);
    QTest::newRow("id list, no whole id") << u"listId"_qs << u"x"_qs << QVariant(0);
    QTest::newRow("id list") << u"listId"_qs << u"12"_qs << QVariant(12);
    QTest::newRow("editable list, trimmed") << u"list"_qs << u" Laptop "_qs << QVariant(u"Laptop"_qs);
}

void TestRecordEditorBase::binderBindsWhatTheStatementUses()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QVariant, bound);
    QWidget parent;
    QLineEdit* trimmed = textField(&parent, u"a"_qs, 20);
    QLineEdit* asTyped = textField(&parent, u"b"_qs, 20);
    DigitsEdit* digits = digitsField(&parent, u"c"_qs, 10);
    MoneyEdit* money = moneyField(&parent, u"d"_qs);
    DateCheckEdit* date = dateField(&parent, u"e"_qs);
    QLineEdit* number = textField(&parent, u"f"_qs, 10);
    QComboBox* ids = listField(&parent, u"g"_qs, false);
    QComboBox* list = listField(&parent, u"h"_qs, true, 30);
    FieldBinder binder;
    // An empty column name is given, as only binding is tested here.
    binder.text(trimmed, {}, u"trimmed"_qs, FieldBinder::Text::Trimmed);
    binder.text(asTyped, {}, u"typed"_qs);
    binder.digits(digits, {}, u"digits"_qs);
    binder.money(money, {}, u"money"_qs);
    binder.date(date, {}, u"date"_qs);
    binder.number(number, {}, u"number"_qs);
    binder.listId(ids, {}, u"listId"_qs);
    binder.listText(list, {}, u"list"_qs, FieldBinder::Text::Trimmed);

    // Only the widget under test gets a value; an empty date leaves the date box unticked.
    if (field == u"trimmed"_qs)
        trimmed->setText(typed);
    else if (field == u"typed"_qs)
        asTyped->setText(typed);
    else if (field == u"digits"_qs)
        digits->setText(typed);
    else if (field == u"money"_qs)
        money->setText(typed);
    else if (field == u"date"_qs && !typed.isEmpty())
        date->setValue(QDate::fromString(typed, Qt::ISODate));
    else if (field == u"number"_qs)
        number->setText(typed);
    else if (field == u"listId"_qs)
        ids->addItem(u"pozycja"_qs, typed);
    else if (field == u"list"_qs)
        list->setEditText(typed);

    // Only the parameters of the statement are bound; the others keep none.
    db::Query q;
    // The server's one-row system table lets the statement carry just the two parameters.
    q.setSql(QStringLiteral("Select :%1, :other From RDB$DATABASE").arg(field));
    q.bind(u"other"_qs, u"kept"_qs);
    // other was bound beforehand and no widget uses that name, so bind() must leave it as it was.
    binder.bind(q);
    QCOMPARE(q.boundValue(field), bound);
    QCOMPARE(q.boundValue(u"other"_qs), QVariant(u"kept"_qs));
    // valueOf gives the same value without any query.
    QCOMPARE(binder.valueOf(field), bound);
}

QTEST_MAIN(TestRecordEditorBase)
#include "test_recordeditor.moc"
