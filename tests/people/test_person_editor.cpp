/*
 * Drives the person editor dialog Edycja_kontaktu through EditPerson against a PeopleDb test
 * database, with a fixed clock and scripted message boxes. Each test queues a callback with
 * whenShown that runs once the modal dialog appears; the callback reads or fills widgets by object
 * name and clicks a button. After EditPerson returns, the test checks its result, the stored
 * PERSONS row, the log entries and the messages that Msg::Script recorded. Locals are captured by
 * reference, so values read inside the dialog can be compared after it closes. UrlRecorder catches
 * desktop URL requests, so the mail and web buttons can be checked without opening anything.
 */
#include "core/clock.h"
#include "people/edit_person.h"
#include "registers/edit_trplaces.h"
#include "services/launchers.h"
#include "tests/people/peopledb.h"
#include "tests/support/listwait.h"
#include "tests/support/modal.h"
#include "tests/support/typing.h"
#include "ui/fields.h"
#include "ui/messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QUrl>

using testsupport::child;
using testsupport::click;
using testsupport::PeopleDb;
using testsupport::setText;

namespace {

// Warning expected when the name or the surname has fewer than three characters once spaces are
// trimmed. It is compared verbatim with the Msg::Script texts, so it must match the editor's
// wording exactly.
const QString NamesTooShort = QStringLiteral("Wpisz imię i nazwisko, min. 3 znaki!");
// Message expected when EditPerson is called without the needed right; the permission test expects
// it once for each refused call.
const QString NoPermission = QStringLiteral("Nie masz uprawnień do tej funkcji / operacji");

// Fixes the leave mode to testsupport::Leave::Reject for every dialog callback in this file. In
// the URL test the callback never saves, and EditPerson is then expected to return 0 with nothing
// stored.
template <class W, class F> void whenShown(F act)
{
    testsupport::whenShown<W>(act, testsupport::Leave::Reject);
}

// Builds the yes/no question for a name already in PERSONS. values holds the existing person's
// fields joined with "; ", for example PERSONNR, IDCARD and TEL1 in the duplicate test. name and
// surname go in as typed, untrimmed: the expected text keeps "ANNA " with its trailing space.
QString duplicateQuestion(const QString& name, const QString& surname, const QString& values)
{
    return QStringLiteral("Osoba o imieniu i nazwisku: ") + name + u' ' + surname + QStringLiteral(" [") + values +
           QStringLiteral("] już istnieje! Czy chczesz kontynuować?");
}

// Which of the four tabs show, in their order.
QList<bool> tabsShown(Edycja_kontaktu& e)
{
    // Tab order is basic data, additional data, debt collection, instructor, as the captions in
    // the first test confirm.
    auto* tabs = child<QTabWidget>(e, "PageControl1");
    QList<bool> shown;
    for (int i = 0; i < tabs->count(); ++i)
        shown << tabs->isTabVisible(i);
    return shown;
}

// Records what the editor hands to the desktop instead of opening it.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    // Registers this object for mailto, http and https, so QDesktopServices::openUrl calls open()
    // instead of starting a program. Only these three schemes are caught.
    UrlRecorder()
    {
        for (const char* scheme : {"mailto", "http", "https"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    // Unregisters the same schemes, so no handler points at this object after it is destroyed; the
    // list must match the constructor's.
    ~UrlRecorder() override
    {
        for (const char* scheme : {"mailto", "http", "https"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    // URLs as strings, in the order the editor asked for them.
    QStringList opened;

public slots:
    // Invoked by name through setUrlHandler, so it must remain a slot taking a const QUrl&.
    void open(const QUrl& url) { opened << url.toString(); }
};

} // namespace

// One private slot per scenario, run by QTest in declaration order; each test builds its own
// PeopleDb and Msg::Script.
class TestPersonEditor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        // Every test sees 10:00 on 2024-03-15; the first test expects unticked date fields to show
        // that day.
        rt::setClock([] { return QDateTime(QDate(2024, 3, 15), QTime(10, 0)); });
    }

    void newParticipantStoresEveryField();
    void staffStartsAsWorkerAndInstructor();
    // Supplies rows of name, surname and expected acceptance; QTest runs the matching test once
    // per row.
    void namesNeedThreeCharactersWithoutSpaces_data();
    void namesNeedThreeCharactersWithoutSpaces();
    void duplicateNameAsksAndNeverMatchesItself();
    void untickingInstructorClearsQualification();
    void existingPersonLoadsWithItsRoles();
    void earlyDatesOpenUntickedAndSaveNull();
    void placeFromThePickerAndCleared();
    void mailAndWebButtonsOpenTheirAddress();
    void failedUpdateStoresNoHalfPerson();
    void permissionsAndLock();
    void altKeysSaveAndCancel();
};

void TestPersonEditor::newParticipantStoresEveryField()
{
    PeopleDb db;
    // Seeds one existing PFUNCTION value; the test expects the function combo to offer exactly
    // that entry.
    db.addPerson(u"Jan"_qs, u"Nowak"_qs, {{u"PFUNCTION"_qs, u"Kierownik"_qs}, {u"WORKER"_qs, 1}});
    // Records every message box shown while it is in scope; an empty shown list means no message
    // appeared.
    Msg::Script script;
    QString caption;
    QStringList tabCaptions, functions;
    QList<bool> shown;
    // datesUnticked starts true and is and-ed over six fields, so a single ticked field or a wrong
    // default date turns it false.
    bool datesUnticked = true, firstTab = false, rolesUnticked = false, genderDefault = false;
    whenShown<Edycja_kontaktu>([&](Edycja_kontaktu& e) {
        caption = e.windowTitle();
        auto* tabs = child<QTabWidget>(e, "PageControl1");
        for (int i = 0; i < tabs->count(); ++i)
            tabCaptions << tabs->tabText(i);
        firstTab = tabs->currentIndex() == 0;
        shown = tabsShown(e);
        for (const char* d : {"Edit_DATE_L", "Edit_DATE_N", "Edit_DATE_B", "Edit_DATE_LAW_START", "Edit_DATE_LAW_END",
                              "Edit_DATE_DOC"}) {
            auto* date = child<DateCheckEdit>(e, d);
            datesUnticked = datesUnticked && !date->isChecked() && date->date() == QDate(2024, 3, 15);
        }
        auto* function = child<QComboBox>(e, "Edit_PFUNCTION");
        for (int i = 0; i < function->count(); ++i)
            functions << function->itemText(i);
        rolesUnticked =
            !child<QCheckBox>(e, "Edit_WORKER")->isChecked() && !child<QCheckBox>(e, "Edit_INSTRUCTOR")->isChecked();
        genderDefault = child<QRadioButton>(e, "Gender0")->isChecked();

        // Surrounding spaces check trimming: the name, function and TEL1 are expected trimmed,
        // while SKYPE, LAW_MEMO and COMMENTS are expected as typed.
        setText(e, "Edit_PNAME", u"  Łucja "_qs);
        setText(e, "Edit_PSURNAME", u"Żak-Ślęzak"_qs);
        setText(e, "Edit_PFUNCTION", u" Uczeń "_qs);
        child<QRadioButton>(e, "Gender1")->setChecked(true);
        setText(e, "Edit_ADDRESS", u"ul. Polna 1"_qs);
        setText(e, "Edit_ZIP", u"45-001"_qs);
        setText(e, "Edit_CITY", u"Opole"_qs);
        setText(e, "Edit_TEL1", u" 600 100 200 "_qs);
        setText(e, "Edit_MAIL1", u"lucja@example.pl"_qs);
        // A ticked mailing consent is expected to be stored as the string "OK", not as 1.
        child<QCheckBox>(e, "Edit_MLG")->setChecked(true);
        setText(e, "Edit_IDCARD", u"ABC123"_qs);
        setText(e, "Edit_PERSONNR", u"90010112345"_qs);
        setText(e, "Edit_TAXNR", u"754-000-00-00"_qs);
        setText(e, "Edit_BIRTHPLACE", u"Gliwice"_qs);
        child<DateCheckEdit>(e, "Edit_DATE_B")->setValue(QDate(1990, 1, 1));
        child<DateCheckEdit>(e, "Edit_DATE_N")->setValue(QDate(2024, 4, 1));
        setText(e, "Edit_CADDRESS", u"ul. Krótka 2"_qs);
        setText(e, "Edit_CZIP", u"45-002"_qs);
        setText(e, "Edit_CCITY", u"Opole"_qs);
        setText(e, "Edit_TEL2", u"77 400 00 00"_qs);
        setText(e, "Edit_TEL3", u"77 400 00 01"_qs);
        setText(e, "Edit_MAIL2", u"praca@example.pl"_qs);
        // Typed as text but expected back in the row as the integer 123456.
        setText(e, "Edit_GG", u"123456"_qs);
        setText(e, "Edit_SKYPE", u" lucja.zak "_qs);
        setText(e, "Edit_WWW", u"www.example.pl"_qs);
        setText(e, "Edit_FACE", u"facebook.com/lucja"_qs);
        child<DateCheckEdit>(e, "Edit_DATE_LAW_START")->setValue(QDate(2024, 2, 1));
        setText(e, "Edit_LAW_NR", u"W/1/24"_qs);
        setText(e, "Edit_LAW_MEMO", u" sprawa "_qs);
        setText(e, "Edit_COMMENTS", u" uwagi "_qs);
        click(e, "SaveBtn");
    });
    // As the tests use it, the first flag opens a new record (id 0), and the second chooses the
    // participant list rather than staff. A save returns the new ID.
    const int id = EditPerson(true, true, 0);
    QVERIFY(id > 0);
    QCOMPARE(caption, u"Edycja danych osobowych"_qs);
    QCOMPARE(tabCaptions, (QStringList{u"  Dane podstawowe  "_qs, u"  Dodatkowe dane  "_qs, u"  Windykacja  "_qs,
                                       u"  Wykładowca  "_qs}));
    QVERIFY(firstTab);
    // A new participant with no roles shows all four tabs.
    QCOMPARE(shown, (QList<bool>{true, true, true, true}));
    QVERIFY(datesUnticked);
    QCOMPARE(functions, QStringList{u"Kierownik"_qs});
    QVERIFY(rolesUnticked);
    QVERIFY(genderDefault);
    QVERIFY(script.shown.isEmpty());

    const QVariantHash row = db.person(id);
    const QVariantHash expected{
        {u"ID_COMPANY"_qs, 1},
        {u"ID_CUSTOMER"_qs, 0},
        {u"GENDER"_qs, 1},
        {u"PNAME"_qs, u"Łucja"_qs},
        {u"PSURNAME"_qs, u"Żak-Ślęzak"_qs},
        {u"PFUNCTION"_qs, u"Uczeń"_qs},
        {u"ADDRESS"_qs, u"ul. Polna 1"_qs},
        {u"ZIP"_qs, u"45-001"_qs},
        {u"CITY"_qs, u"Opole"_qs},
        {u"TEL1"_qs, u"600 100 200"_qs},
        {u"MAIL1"_qs, u"lucja@example.pl"_qs},
        {u"MLG"_qs, u"OK"_qs},
        {u"IDCARD"_qs, u"ABC123"_qs},
        {u"PERSONNR"_qs, u"90010112345"_qs},
        {u"TAXNR"_qs, u"754-000-00-00"_qs},
        {u"BIRTHPLACE"_qs, u"Gliwice"_qs},
        {u"DATE_B"_qs, QDate(1990, 1, 1)},
        {u"DATE_N"_qs, QDate(2024, 4, 1)},
        {u"CADDRESS"_qs, u"ul. Krótka 2"_qs},
        {u"CZIP"_qs, u"45-002"_qs},
        {u"CCITY"_qs, u"Opole"_qs},
        {u"TEL2"_qs, u"77 400 00 00"_qs},
        {u"TEL3"_qs, u"77 400 00 01"_qs},
        {u"MAIL2"_qs, u"praca@example.pl"_qs},
        {u"GG"_qs, 123456},
        {u"SKYPE"_qs, u" lucja.zak "_qs}, // as typed
        {u"WWW"_qs, u"www.example.pl"_qs},
        {u"FACE"_qs, u"facebook.com/lucja"_qs},
        {u"DATE_LAW_START"_qs, QDate(2024, 2, 1)},
        {u"LAW_NR"_qs, u"W/1/24"_qs},
        {u"LAW_MEMO"_qs, u" sprawa "_qs},
        {u"COMMENTS"_qs, u" uwagi "_qs},
        {u"WORKER"_qs, 0},
        {u"INSTRUCTOR"_qs, 0},
        {u"PEDAGOG"_qs, 0},
        {u"ID_TRPLACE"_qs, 0},
    };
    // QVERIFY2 prints the column and its stored value, so a failure names the mismatching field.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(row.value(it.key()) == it.value(), qPrintable(it.key() + u": "_qs + row.value(it.key()).toString()));
    // Unticked dates and columns the dialog never sets are expected as SQL NULL rather than empty
    // or zero.
    for (const char* column : {"DATE_L", "DATE_DOC", "DATE_LAW_END", "AKTIVE", "NL"})
        QVERIFY2(row.value(QString::fromLatin1(column)).isNull(), column);
    // TEMP must start with a fixed marker made from the dialog class name and the test
    // environment, and is limited to 150 characters.
    const QString key = row.value(u"TEMP"_qs).toString();
    QVERIFY(key.startsWith(u"Edycja_kontaktu:STACJA-A.kestr."_qs));
    QVERIFY(key.size() <= 150);

    // A saved insert writes exactly one log entry on PERSONS, carrying the new ID.
    const auto log = db.log();
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].table, u"PERSONS"_qs);
    QCOMPARE(log[0].idTable, id);
    // The content uses the name as typed, untrimmed: "(ID:n)" + " " + two spaces, name, one space
    // + " " + surname gives three spaces after the ID and two before the surname.
    QCOMPARE(log[0].content, QStringLiteral("Dodał nową osobę (ID:%1)   Łucja  Żak-Ślęzak").arg(id));
    // The description joins city, TEL1 and MAIL1 with " | ", and TEL1 is used as typed. " | " + "
    // 600 100 200 " + " | " explains the double spaces around the phone.
    QCOMPARE(log[0].description, u"Opole |  600 100 200  | lucja@example.pl"_qs);
    QCOMPARE(log[0].option, QString());
}

void TestPersonEditor::staffStartsAsWorkerAndInstructor()
{
    PeopleDb db;
    Msg::Script script;
    bool worker = false, instructor = false;
    QList<bool> shown;
    whenShown<Edycja_kontaktu>([&](Edycja_kontaktu& e) {
        worker = child<QCheckBox>(e, "Edit_WORKER")->isChecked();
        instructor = child<QCheckBox>(e, "Edit_INSTRUCTOR")->isChecked();
        shown = tabsShown(e);
        setText(e, "Edit_PNAME", u"Adam"_qs);
        setText(e, "Edit_PSURNAME", u"Wykładowca"_qs);
        // PEDAGOG and DATE_DOC belong to the instructor tab, which a new staff member has visible.
        child<QCheckBox>(e, "Edit_PEDAGOG")->setChecked(true);
        child<DateCheckEdit>(e, "Edit_DATE_DOC")->setValue(QDate(2024, 1, 10));
        click(e, "SaveBtn");
    });
    const int id = EditPerson(true, false, 0);
    QVERIFY(id > 0);
    QVERIFY(worker);
    QVERIFY(instructor);
    // A worker has no debt collection; an instructor has his own tab.
    QCOMPARE(shown, (QList<bool>{true, true, false, true}));
    const QVariantHash row = db.person(id);
    QCOMPARE(row.value(u"WORKER"_qs).toInt(), 1);
    QCOMPARE(row.value(u"INSTRUCTOR"_qs).toInt(), 1);
    QCOMPARE(row.value(u"PEDAGOG"_qs).toInt(), 1);
    QCOMPARE(row.value(u"DATE_DOC"_qs).toDate(), QDate(2024, 1, 10));
    QVERIFY(script.shown.isEmpty());
}

// Rows cover the three-character boundary, trimming and non-ASCII letters.
void TestPersonEditor::namesNeedThreeCharactersWithoutSpaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("surname");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("three and three") << "Ewa"
                                     << "Kot" << true;
    QTest::newRow("two-letter name") << "Ew"
                                     << "Nowak" << false;
    QTest::newRow("two-letter surname") << "Ewa"
                                        << "No" << false;
    // "  Ew  " trims to two characters, so it is refused even though its raw length is six.
    QTest::newRow("spaces do not count") << "  Ew  "
                                         << "Nowak" << false;
    QTest::newRow("spaces around three") << " Ewa "
                                         << "  Kot  " << true;
    // Length counts QChars, not UTF-8 bytes: "Łoś" is three characters.
    QTest::newRow("Polish letters count once") << u"Łoś"_qs << u"Żuk"_qs << true;
}

void TestPersonEditor::namesNeedThreeCharactersWithoutSpaces()
{
    QFETCH(QString, name);
    QFETCH(QString, surname);
    QFETCH(bool, accepted);
    PeopleDb db;
    Msg::Script script;
    bool openAfterRefusal = false;
    whenShown<Edycja_kontaktu>([&](Edycja_kontaktu& e) {
        setText(e, "Edit_PNAME", name);
        setText(e, "Edit_PSURNAME", surname);
        click(e, "SaveBtn");
        // Read right after the click: a refused save leaves the dialog visible, and the callback
        // keeps running.
        openAfterRefusal = e.isVisible();
    });
    const int id = EditPerson(true, true, 0);
    QCOMPARE(id > 0, accepted);
    QCOMPARE(openAfterRefusal, !accepted);
    QCOMPARE(script.texts(), accepted ? QStringList() : QStringList{NamesTooShort});
    if (!accepted) {
        QCOMPARE(script.shown.first().kind, Msg::Kind::Warning);
        // A refused save must write no row.
        QCOMPARE(db.count(u"Select Count(*) From PERSONS"_qs), 0);
    } else {
        // Accepted names are stored trimmed.
        QCOMPARE(db.person(id).value(u"PNAME"_qs).toString(), name.trimmed());
        QCOMPARE(db.person(id).value(u"PSURNAME"_qs).toString(), surname.trimmed());
    }
}

void TestPersonEditor::duplicateNameAsksAndNeverMatchesItself()
{
    PeopleDb db;
    const int anna =
        db.addPerson(u"Anna"_qs, u"Kowalska"_qs,
                     {{u"PERSONNR"_qs, u"80010100000"_qs}, {u"IDCARD"_qs, u"AAA1"_qs}, {u"TEL1"_qs, u"500"_qs}});
    Msg::Script script;
    // Answers are used in order: the first question gets No, the second Yes.
    script.answer(false); // "No": stays open, nothing stored
    script.answer(true);
    bool openAfterNo = false;
    int rowsAfterNo = -1;
    whenShown<Edycja_kontaktu>([&](Edycja_kontaktu& e) {
        // Different case and a trailing space still trigger the question, so the match ignores
        // both.
        setText(e, "Edit_PNAME", u"ANNA "_qs);
        setText(e, "Edit_PSURNAME", u"kowalska"_qs);
        click(e, "SaveBtn");
        openAfterNo = e.isVisible();
        rowsAfterNo = db.count(u"Select Count(*) From PERSONS"_qs);
        // The second save asks again and, answered Yes, stores a second row.
        click(e, "SaveBtn");
    });
    const int second = EditPerson(true, true, 0);
    QVERIFY(second > 0);
    QVERIFY(openAfterNo);
    QCOMPARE(rowsAfterNo, 1);
    const QString asked = duplicateQuestion(u"ANNA "_qs, u"kowalska"_qs, u"80010100000; AAA1; 500"_qs);
    QCOMPARE(script.texts(), (QStringList{asked, asked}));
    QCOMPARE(script.shown.first().kind, Msg::Kind::WarningYesNo);
    QCOMPARE(db.count(u"Select Count(*) From PERSONS"_qs), 2);

    // Editing the first Anna: only the other one is her duplicate; once the
    // other is renamed, she matches nobody, herself included.
    db.exec(u"Update PERSONS Set PNAME='Hanna' Where ID_PERSONS=:id"_qs, {{u"id"_qs, second}});
    // Cleared so the check below sees only messages from the next editing session.
    script.clear();
    whenShown<Edycja_kontaktu>([&](Edycja_kontaktu& e) { click(e, "SaveBtn"); });
    // Saving the first person unchanged must ask nothing: the renamed row no longer matches, and
    // her own row is never counted as a duplicate.
    QCOMPARE(EditPerson(false, true, anna), anna);
    QVERIFY(script.shown.isEmpty());
}

void TestPersonEditor::untickingInstructorClearsQualification()
{
    PeopleDb db;
    const int id = db.addPerson(u"Piotr"_qs, u"Nauczyciel"_qs,
                                {{u"INSTRUCTOR"_qs, 1},
                                 {u"PEDAGOG"_qs, 1},
                                 {u"DATE_DOC"_qs, QDate(2023, 9, 1)},
                                 {u"DATE_LAW_START"_qs, QDate(2023, 1, 1)}});
    Msg::Script script;
    QList<bool> before, afterUntick, afterWorker;
    bool pedagogLoaded = false;
    whenShown<Edycja_kontaktu>([&](Edycja_kontaktu& e) {
        before = tabsShown(e);
        pedagogLoaded = child<QCheckBox>(e, "Edit_PEDAGOG")->isChecked();
        // A real mouse click toggles the box as a user would; the tab state is sampled after each
        // step.
        QTest::mouseClick(child<QCheckBox>(e, "Edit_INSTRUCTOR"), Qt::LeftButton);
        afterUntick = tabsShown(e);
        QTest::mouseClick(child<QCheckBox>(e, "Edit_WORKER"), Qt::LeftButton);
        afterWorker = tabsShown(e);
        click(e, "SaveBtn");
    });
    QCOMPARE(EditPerson(false, false, id), id);
    QVERIFY(pedagogLoaded);
    QCOMPARE(before, (QList<bool>{true, true, false, true}));
    // With neither instructor nor worker ticked, debt collection shows again and the instructor
    // tab hides.
    QCOMPARE(afterUntick, (QList<bool>{true, true, true, false}));
    // Ticking worker hides debt collection, so both role tabs are hidden here.
    QCOMPARE(afterWorker, (QList<bool>{true, true, false, false}));
    const QVariantHash row = db.person(id);
    QCOMPARE(row.value(u"INSTRUCTOR"_qs).toInt(), 0);
    QCOMPARE(row.value(u"WORKER"_qs).toInt(), 1);
    // Unticking instructor clears the qualification fields on save: PEDAGOG to 0 and DATE_DOC to
    // NULL.
    QCOMPARE(row.value(u"PEDAGOG"_qs).toInt(), 0);
    QVERIFY(row.value(u"DATE_DOC"_qs).isNull());
    // The hidden debt-collection tab keeps its values.
    QCOMPARE(row.value(u"DATE_LAW_START"_qs).toDate(), QDate(2023, 1, 1));
    QVERIFY(script.shown.isEmpty());
}

void TestPersonEditor::existingPersonLoadsWithItsRoles()
{
    PeopleDb db;
    // A participant opened from the staff list: his own (empty) roles replace
    // the staff ticks.
    const int id =
        db.addPerson(u"Olga"_qs, u"Nowa"_qs,
                     {{u"MLG"_qs, u"ok"_qs}, {u"GENDER"_qs, 2}, {u"GG"_qs, 77}, {u"BIRTHPLACE"_qs, u"Łódź"_qs}});
    Msg::Script script;
    bool worker = true, instructor = true, mailing = true, male = false;
    QString gg, birthplace;
    QList<bool> shown;
    whenShown<Edycja_kontaktu>([&](Edycja_kontaktu& e) {
        worker = child<QCheckBox>(e, "Edit_WORKER")->isChecked();
        instructor = child<QCheckBox>(e, "Edit_INSTRUCTOR")->isChecked();
        mailing = child<QCheckBox>(e, "Edit_MLG")->isChecked();
        male = child<QRadioButton>(e, "Gender2")->isChecked();
        gg = child<QLineEdit>(e, "Edit_GG")->text();
        birthplace = child<QLineEdit>(e, "Edit_BIRTHPLACE")->text();
        shown = tabsShown(e);
        // Clearing GG is expected to store NULL, not 0.
        child<QLineEdit>(e, "Edit_GG")->clear();
        click(e, "SaveBtn");
    });
    QCOMPARE(EditPerson(false, false, id), id);
    QVERIFY(!worker);
    QVERIFY(!instructor);
    QVERIFY(!mailing); // only "OK" ticks the mailing consent
    QVERIFY(male);
    QCOMPARE(gg, u"77"_qs);
    QCOMPARE(birthplace, u"Łódź"_qs);
    QCOMPARE(shown, (QList<bool>{true, true, true, false}));
    const QVariantHash row = db.person(id);
    QVERIFY(row.value(u"GG"_qs).isNull());
    QVERIFY(row.value(u"MLG"_qs).isNull());
    QCOMPARE(row.value(u"BIRTHPLACE"_qs).toString(), u"Łódź"_qs);
    const auto log = db.log();
    QCOMPARE(log.size(), 1);
    // The edit log entry has one space after the ID, unlike the insert format above.
    QCOMPARE(log[0].content, QStringLiteral("Edytował osobę (ID:%1) Olga Nowa").arg(id));
    // Under its lock while open only.
    QCOMPARE(db.count(u"Select Count(*) From LOCKT"_qs), 0);
}

void TestPersonEditor::earlyDatesOpenUntickedAndSaveNull()
{
    PeopleDb db;
    const int id = db.addPerson(
        u"Stary"_qs, u"Zapis"_qs,
        {{u"DATE_B"_qs, QDate(1906, 11, 4)}, {u"DATE_L"_qs, QDate(1906, 11, 5)}, {u"DATE_N"_qs, QDate(1899, 12, 30)}});
    Msg::Script script;
    bool birthTicked = true, lastTicked = false, nextTicked = true;
    whenShown<Edycja_kontaktu>([&](Edycja_kontaktu& e) {
        birthTicked = child<DateCheckEdit>(e, "Edit_DATE_B")->isChecked();
        lastTicked = child<DateCheckEdit>(e, "Edit_DATE_L")->isChecked();
        nextTicked = child<DateCheckEdit>(e, "Edit_DATE_N")->isChecked();
        click(e, "SaveBtn");
    });
    QCOMPARE(EditPerson(false, true, id), id);
    QVERIFY(!birthTicked);
    QVERIFY(lastTicked);
    QVERIFY(!nextTicked);
    const QVariantHash row = db.person(id);
    QVERIFY(row.value(u"DATE_B"_qs).isNull());
    QVERIFY(row.value(u"DATE_N"_qs).isNull());
    QCOMPARE(row.value(u"DATE_L"_qs).toDate(), QDate(1906, 11, 5));
}

void TestPersonEditor::placeFromThePickerAndCleared()
{
    PeopleDb db;
    // Places are shown as "name - city address", as the expected texts below show.
    db.exec(u"Insert Into TrPlace (ID_TrPlace,PlName,PlCity,PlAddress) Values (3,'Aula','Opole','Plac 1')"_qs);
    db.exec(
        u"Insert Into TrPlace (ID_TrPlace,PlName,PlCity,PlAddress) Values (7,'Centrum','Gdańsk','ul. Morska 3')"_qs);
    const int id = db.addPerson(u"Irena"_qs, u"Trenerka"_qs, {{u"INSTRUCTOR"_qs, 1}, {u"ID_TrPlace"_qs, 3}});
    Msg::Script script;
    QString loaded, picked, afterExit;
    whenShown<Edycja_kontaktu>([&](Edycja_kontaktu& e) {
        loaded = child<QLineEdit>(e, "Edit_TrPlace")->text();
        // Queued before the click, because PlaceBtn opens the picker modally and click does not
        // return until it closes.
        whenShown<Edit_TrPlaces>([](Edit_TrPlaces& places) {
            QVERIFY(testsupport::settled(*places.list()));
            // Selects the place with ID 7; GetBtn returns it to the editor.
            places.list()->locate(7);
            click(places, "GetBtn");
        });
        click(e, "PlaceBtn");
        picked = child<QLineEdit>(e, "Edit_TrPlace")->text();
        // Leaving with ExitBtn changes nothing, so the field keeps the previous pick.
        whenShown<Edit_TrPlaces>([](Edit_TrPlaces& places) { click(places, "ExitBtn"); });
        click(e, "PlaceBtn");
        afterExit = child<QLineEdit>(e, "Edit_TrPlace")->text();
        click(e, "SaveBtn");
    });
    QCOMPARE(EditPerson(false, false, id), id);
    QCOMPARE(loaded, u"Aula - Opole Plac 1"_qs);
    QCOMPARE(picked, u"Centrum - Gdańsk ul. Morska 3"_qs);
    QCOMPARE(afterExit, picked);
    QCOMPARE(db.person(id).value(u"ID_TRPLACE"_qs).toInt(), 7);

    // Typing into the display stores nothing; the clear button stores 0.
    whenShown<Edycja_kontaktu>([&](Edycja_kontaktu& e) {
        // Typed text is display only; PlaceClearBtn resets the stored place to 0.
        setText(e, "Edit_TrPlace", u"Gdzieś"_qs);
        click(e, "PlaceClearBtn");
        click(e, "SaveBtn");
    });
    QCOMPARE(EditPerson(false, false, id), id);
    QCOMPARE(db.person(id).value(u"ID_TRPLACE"_qs).toInt(), 0);
    QVERIFY(script.shown.isEmpty());
}

void TestPersonEditor::mailAndWebButtonsOpenTheirAddress()
{
    PeopleDb db;
    Msg::Script script;
    // Built before the dialog so the handlers are in place; its destructor unregisters them at the
    // end of the test.
    UrlRecorder urls;
    QStringList whenEmpty;
    whenShown<Edycja_kontaktu>([&](Edycja_kontaktu& e) {
        // With all four fields empty, no URL may be requested.
        for (const char* b : {"Mail1Btn", "Mail2Btn", "WwwBtn", "FaceBtn"})
            click(e, b);
        whenEmpty = urls.opened;
        setText(e, "Edit_MAIL1", u"jan@example.pl"_qs);
        setText(e, "Edit_MAIL2", u"biuro@example.pl"_qs);
        setText(e, "Edit_WWW", u"https://example.pl/o-nas"_qs);
        setText(e, "Edit_FACE", u"www.facebook.com/jan"_qs);
        for (const char* b : {"Mail1Btn", "Mail2Btn", "WwwBtn", "FaceBtn"})
            click(e, b);
    });
    // The callback never saves, so EditPerson returns 0 and no row exists.
    QCOMPARE(EditPerson(true, true, 0), 0);
    QVERIFY(whenEmpty.isEmpty());
    QCOMPARE(urls.opened, (QStringList{u"mailto:jan@example.pl"_qs, u"mailto:biuro@example.pl"_qs,
                                       u"https://example.pl/o-nas"_qs, u"http://www.facebook.com/jan"_qs}));
    QCOMPARE(db.count(u"Select Count(*) From PERSONS"_qs), 0);
}

void TestPersonEditor::failedUpdateStoresNoHalfPerson()
{
    PeopleDb db;
    // The server refuses the written values, not the insert of the key.
    db.exec(u"Alter Table PERSONS Add Constraint NO_TEST_CITY Check (CITY is null or CITY<>'Zakazane')"_qs);
    Msg::Script script;
    bool stillOpen = false;
    int rowsAfterFailure = -1;
    whenShown<Edycja_kontaktu>([&](Edycja_kontaktu& e) {
        setText(e, "Edit_PNAME", u"Marek"_qs);
        setText(e, "Edit_PSURNAME", u"Błędny"_qs);
        setText(e, "Edit_CITY", u"Zakazane"_qs);
        // The constraint fails on save: one error message naming it appears, and the dialog stays
        // open.
        click(e, "SaveBtn");
        stillOpen = e.isVisible();
        // Zero rows shows that the failed save left no partly written person.
        rowsAfterFailure = db.count(u"Select Count(*) From PERSONS"_qs);
        setText(e, "Edit_CITY", u"Opole"_qs);
        // The corrected city saves normally from the same open dialog.
        click(e, "SaveBtn");
    });
    const int id = EditPerson(true, true, 0);
    QVERIFY(stillOpen);
    QCOMPARE(rowsAfterFailure, 0);
    QCOMPARE(script.count(Msg::Kind::Error), 1);
    QVERIFY(script.shown.first().text.contains(u"NO_TEST_CITY"_qs));
    QVERIFY(id > 0);
    QCOMPARE(db.count(u"Select Count(*) From PERSONS"_qs), 1);
    QCOMPARE(db.person(id).value(u"CITY"_qs).toString(), u"Opole"_qs);
    // Only the successful save is logged.
    QCOMPARE(db.log().size(), 1);
}

void TestPersonEditor::permissionsAndLock()
{
    PeopleDb db;
    const int id = db.addPerson(u"Zofia"_qs, u"Zamknięta"_qs);
    // Staff need P52 / P53, participants P55 / P56.
    db.grant(1, u"kestr"_qs, {u"P52"_qs, u"P56"_qs}, false);
    Msg::Script script;
    QCOMPARE(EditPerson(true, false, 0), 0);
    QCOMPARE(EditPerson(false, true, id), 0);
    QCOMPARE(script.texts(), (QStringList{NoPermission, NoPermission}));

    // Someone else's lock opens the person without "Zapisz".
    script.clear();
    // A lock held by another session opens the person read-only: SaveBtn is hidden, and EditPerson
    // returns 0.
    db.lockElsewhere(id, u"PERSONS"_qs);
    bool saveShown = true;
    whenShown<Edycja_kontaktu>([&](Edycja_kontaktu& e) { saveShown = child<QPushButton>(e, "SaveBtn")->isVisible(); });
    QCOMPARE(EditPerson(false, false, id), 0);
    QVERIFY(!saveShown);
}

// The buttons answer Alt with the underlined letter, wherever the focus is.
void TestPersonEditor::altKeysSaveAndCancel()
{
    PeopleDb db;
    Msg::Script script;
    QString saveText, cancelText;
    whenShown<Edycja_kontaktu>([&](Edycja_kontaktu& e) {
        saveText = child<QPushButton>(e, "SaveBtn")->text();
        cancelText = child<QPushButton>(e, "CancelBtn")->text();
        // The window must be active before Alt shortcuts can reach its buttons.
        QVERIFY(QTest::qWaitForWindowActive(&e));
        setText(e, "Edit_PNAME", u"Marta"_qs);
        setText(e, "Edit_PSURNAME", u"Klawiszowa"_qs);
        child<QWidget>(e, "Edit_CITY")->setFocus();
        // Alt+Z is sent to another field and still triggers "&Zapisz", so the shortcut works
        // wherever the focus is.
        QTest::keyClick(child<QWidget>(e, "Edit_CITY"), Qt::Key_Z, Qt::AltModifier);
        // A shortcut clicks its button a moment later.
        QTRY_VERIFY(!e.isVisible());
    });
    const int id = EditPerson(true, true, 0);
    QCOMPARE(saveText, u"&Zapisz"_qs);
    QCOMPARE(cancelText, u"&Anuluj"_qs);
    QVERIFY(id > 0);
    QCOMPARE(db.person(id).value(u"PSURNAME"_qs).toString(), u"Klawiszowa"_qs);

    whenShown<Edycja_kontaktu>([&](Edycja_kontaktu& e) {
        QVERIFY(QTest::qWaitForWindowActive(&e));
        setText(e, "Edit_PSURNAME", u"Odrzucona"_qs);
        // Alt+A triggers "&Anuluj": EditPerson returns 0 and the stored surname is unchanged.
        QTest::keyClick(child<QWidget>(e, "Edit_PSURNAME"), Qt::Key_A, Qt::AltModifier);
        QTRY_VERIFY(!e.isVisible());
    });
    QCOMPARE(EditPerson(false, true, id), 0);
    QCOMPARE(db.person(id).value(u"PSURNAME"_qs).toString(), u"Klawiszowa"_qs);
    // On failure, prints every message shown.
    QVERIFY2(script.shown.isEmpty(), qPrintable(script.texts().join(u'|')));
}

// Creates the application and runs the slots; the moc include supplies the Q_OBJECT code for
// classes defined in this file.
QTEST_MAIN(TestPersonEditor)
#include "test_person_editor.moc"
