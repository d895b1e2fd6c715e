/*
 * Drives the device register through its real dialogs against a per-test database, checking both
 * what the windows show and what ends up in the Device, Log, LOCKT and TrDev tables. Each test
 * builds a DeviceDb, queues the answers a message box will get in a Msg::Script, and registers
 * with whenShown the steps to perform once a given dialog appears, before making the blocking call
 * that opens it (EditDevice, PickDevice, a list button or a menu action). The editor tests cover
 * adding, editing, copying, locking, permissions and field limits. The list tests run on OpenList,
 * which waits for the list to load and settle. The picker tests use DeviceGet, whose rows depend
 * on the date it is given.
 */
#include "app/menu.h"
#include "core/permissiontext.h"
#include "core/runtime.h"
#include "db/query.h"
#include "registers/deviceget.h"
#include "registers/devices.h"
#include "registers/edit_device.h"
#include "registers/edit_trplaces.h"
#include "services/launchers.h"
#include "tests/services/servicedb.h"
#include "tests/support/listwait.h"
#include "tests/support/modal.h"
#include "tests/support/typing.h"
#include "ui/fields.h"
#include "ui/messages.h"
#include "ui/pickerlink.h"
#include "ui/querymodel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using testsupport::ServiceDb;

namespace {

// Expected message texts, compared exactly against Msg::Script::texts(), so any change in the
// application's wording, including the doubled question marks, has to be mirrored here.
const QString NoPermission = QStringLiteral("Nie masz uprawnień do tej funkcji / operacji");
const QString DuplicateSerial =
    QStringLiteral("Urządzenie o takim numerze seryjnym już istnieje, czy chcesz dodać kolejne??");
const QString DeleteQuestion = QStringLiteral("Czy na pewno chcesz usunąć te dane?");
const QString DiscardQuestion = QStringLiteral("Czy na pewno chcesz odrzucic zmiany??");

// Forwards to the shared helper with Leave::Reject fixed, so the calls below only name the dialog
// type and the steps to perform once it appears.
template <class W, class F> void whenShown(F act)
{
    // Closed without questions on the way out.
    testsupport::whenShown<W>(act, testsupport::Leave::Reject);
}

using testsupport::child;
using testsupport::click;
using testsupport::setText;
using testsupport::type;

// Test database with user 1 already granted the device codes, plus helpers that write rows the way
// an outside program would and read back devices and log entries.
class DeviceDb : public ServiceDb
{
public:
    // User 1 gets P6 and the three device codes P61, P62 and P63, so every editor and list action
    // is allowed unless a test takes a code away again.
    DeviceDb() { grant(1, QStringLiteral("kestr"), {u"P6"_qs, u"P61"_qs, u"P62"_qs, u"P63"_qs}); }

    // Config has one row per user (ID_Config equals the user id) and one column per permission
    // code. The code is spliced into the SQL as a column name, so it must be a real column name
    // and never user text.
    void grant(int userId, const QString& login, const QStringList& codes)
    {
        for (const QString& code : codes)
            exec(QStringLiteral("Update Config Set %1=:v Where ID_Config=:id").arg(code),
                 {{u"v"_qs, PermissionText::value(true, userId, login)}, {u"id"_qs, userId}});
    }

    // A device row as another program (or an earlier edit) left it.
    int addDevice(const QVariantHash& values)
    {
        // ID_CUSTOMER is always listed first and always bound, so a row built from an empty hash
        // still inserts with customer 0.
        QStringList names{u"ID_CUSTOMER"_qs};
        QStringList params{u":ID_CUSTOMER"_qs};
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            // Skipped here because it is already first in both lists; a second copy would name the
            // column twice.
            if (it.key() == u"ID_CUSTOMER"_qs)
                continue;
            names << it.key();
            params << u':' + it.key();
        }
        // The same key list drives both the column names and the :name placeholders, so each hash
        // key must be a Device column.
        db::Query q(&base());
        q.setSql(QStringLiteral("Insert Into Device (%1) Values (%2) Returning ID_DEVICE")
                     .arg(names.join(u','), params.join(u',')));
        // A missing customer falls back to 0 rather than NULL, matching what the editor writes for
        // a device without a customer.
        q.bind(u"ID_CUSTOMER"_qs, values.value(u"ID_CUSTOMER"_qs, 0));
        // Binds every key, including ID_CUSTOMER again with the same value as the line above.
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            q.bind(it.key(), it.value());
        q.exec();
        // The Returning clause makes the new ID_DEVICE the first value of the executed query.
        return q.value(0).toInt();
    }

    // The caller chooses the id and gets it back unchanged, so tests can use fixed place ids such
    // as 3 or 7 in filters and pickers.
    int addPlace(int id, const QString& name, const QString& city, const QString& address)
    {
        exec(u"Insert Into TrPlace (ID_TrPlace,PlName,PlCity,PlAddress) Values (:id,:n,:c,:a)"_qs,
             {{u"id"_qs, id}, {u"n"_qs, name}, {u"c"_qs, city}, {u"a"_qs, address}});
        return id;
    }

    // A class assignment of a device on a date.
    void assign(int deviceId, const QDate& date)
    {
        // Every assignment goes to class 1, lesson number 1; only the device and the start date
        // vary, and those are what the picker and the list's class pane look at.
        exec(u"Insert Into TrDev (ID_Tr,TrSubNr,ID_Device,DATE_START) Values (1,1,:dev,:d)"_qs,
             {{u"dev"_qs, deviceId}, {u"d"_qs, date}});
    }

    // Returns the whole row keyed by column name, or an empty hash once the device is deleted,
    // which is how the delete tests check the outcome.
    QVariantHash device(int id) { return row(u"Select * From Device Where ID_Device=:id"_qs, {{u"id"_qs, id}}); }

    // The four Log columns the tests compare: the action line, the new marked values, the old
    // marked values and the affected row id.
    struct LogRow
    {
        QString content, description, option;
        int idTable;
    };
    // Entries come back in ID_LOG order, so log[0] is the first action and last() the most recent
    // one.
    QList<LogRow> log(const QString& table = u"DEVICE"_qs)
    {
        db::Query q(&base());
        q.setSql(u"Select * From Log Where TABLENAME=:t Order by ID_LOG"_qs);
        q.bind(u"t"_qs, table);
        q.open();
        QList<LogRow> rows;
        while (q.next())
            rows.append({q.asString(u"CONTENT"_qs), q.asString(u"DESCRIPTION"_qs), q.asString(u"OPTION"_qs),
                         q.asInt(u"ID_TABLE"_qs)});
        return rows;
    }

    // Reads the first column of the first row as an int, meant for Select Count(*) queries.
    int count(const QString& sql) { return scalar(sql).toInt(); }
};

// A fully filled device row. WORKPLACE holds place text even though no place 2 is added, so the
// editor must show the stored text rather than look the place up.
QVariantHash sampleDevice()
{
    return {{u"BRAND"_qs, u"Epson"_qs},
            {u"MODEL"_qs, u"EB-W49"_qs},
            {u"TYPE"_qs, u"Projektor"_qs},
            {u"SERIAL"_qs, u"X5JK001"_qs},
            {u"REGISTRATION"_qs, u"INW/7"_qs},
            {u"OPTIONS"_qs, u"Pilot, torba"_qs},
            {u"WORKPLACE"_qs, u"Sala 2 - Kraków ul. Długa 1"_qs},
            {u"ID_WORKPLACE"_qs, 2},
            {u"EMAIL"_qs, u"serwis@example.pl"_qs},
            {u"COUNTER1"_qs, 100},
            {u"COUNTER2"_qs, 200},
            {u"COUNTER3"_qs, 300},
            {u"ACTIVE"_qs, 1},
            {u"RECOMMENDATIONS"_qs, u"Wymienić lampę"_qs},
            {u"COMMENTS"_qs, u"Bez uwag"_qs},
            {u"WARRANTY_TO"_qs, QDate(2025, 5, 31)},
            {u"WARRANTY"_qs, 24},
            {u"WARRANTY2"_qs, 5000},
            {u"INSTALLATION"_qs, QDate(2023, 5, 31)},
            {u"LAST_W"_qs, QDate(2024, 1, 15)},
            {u"NEXT_W"_qs, QDate(2024, 7, 15)},
            {u"PERIOD"_qs, 6}};
}

// The columns the editor writes, as they are compared between two rows.
const QStringList EditedColumns{
    u"ID_CUSTOMER"_qs, u"BRAND"_qs,        u"MODEL"_qs,           u"TYPE"_qs,     u"SERIAL"_qs,      u"REGISTRATION"_qs,
    u"OPTIONS"_qs,     u"WORKPLACE"_qs,    u"ID_WORKPLACE"_qs,    u"EMAIL"_qs,    u"COUNTER1"_qs,    u"COUNTER2"_qs,
    u"COUNTER3"_qs,    u"ACTIVE"_qs,       u"RECOMMENDATIONS"_qs, u"COMMENTS"_qs, u"WARRANTY_TO"_qs, u"WARRANTY"_qs,
    u"WARRANTY2"_qs,   u"INSTALLATION"_qs, u"LAST_W"_qs,          u"NEXT_W"_qs,   u"PERIOD"_qs};

} // namespace

// Each slot builds its own DeviceDb, so no test relies on rows or locks left over from another.
class TestDevices : public QObject
{
    Q_OBJECT

private slots:
    // Sets up the shared environment once, before any slot runs.
    void initTestCase() { testsupport::initTestEnvironment(); }

    void newDeviceStoresEveryField();
    void launcherPrefillsModelSerialAndCustomer();
    void editingLoadsAndLogsTheMarkedChanges();
    void duplicateSerialAsks_data();
    void duplicateSerialAsks();
    void cancelAsksBeforeDiscarding();
    void placeComesFromThePlacePicker();
    void lockedDeviceOpensWithoutSave();
    void refusedPermissionOpensNothing_data();
    void refusedPermissionOpensNothing();
    void similarDeviceCopiesAndLeavesSourceUnchanged();
    void similarDeviceOfOneEditedElsewhereIsSaved();
    void oddInputIsStoredOrRefusedCleanly();

    void listSearchMatchesAnyColumnInAnyCase_data();
    void listSearchMatchesAnyColumnInAnyCase();
    void listSortsByTitleClicks();
    void listFiltersByBrandModelTypeAndPlace();
    void listShowsTheClassesOfTheCurrentDevice();
    void listAddsEditsCopiesAndDeletes();
    void devicesButtonOpensOneWindow();

    void pickerListsDevicesFreeOnItsDate();
    void pickerFiltersAndChoice();
    void pickerDeleteAsksAfterPermission();
    void pickerSizeFollowsTheScreen_data();
    void pickerSizeFollowsTheScreen();
};

// Runs the editor for a new device and checks which inputs are trimmed, which empty inputs become
// 0 and which become NULL, and what the log receives.
void TestDevices::newDeviceStoresEveryField()
{
    DeviceDb db;
    Msg::Script script;
    bool newCaption = false, activeTicked = false;
    // The lambda runs once the editor is shown and ends with Save, which closes it and lets
    // EditDevice return the new id.
    whenShown<Edit_Device>([&](Edit_Device& e) {
        newCaption = e.windowTitle() == u"..."_qs;
        activeTicked = child<QCheckBox>(e, "Edit_ACTIVE")->isChecked();
        setText(e, "Edit_BRAND", u"  Łódzka Fabryka  "_qs);
        setText(e, "Edit_MODEL", u"ŻX-1"_qs);
        setText(e, "Edit_TYPE", u"Rzutnik"_qs);
        setText(e, "Edit_SERIAL", u" SN-1 "_qs);
        setText(e, "Edit_REGISTRATION", u"INW/1"_qs);
        setText(e, "Edit_OPTIONS", u" opcje "_qs);
        setText(e, "Edit_EMAIL", u"a@b.pl"_qs);
        setText(e, "Edit_COUNTER1", u"12"_qs);
        setText(e, "Edit_WARRANTY", u"24"_qs);
        setText(e, "Edit_PERIOD", u"6"_qs);
        setText(e, "Edit_RECOMMENDATIONS", u"Czyścić filtr"_qs);
        child<DateCheckEdit>(e, "Edit_WARRANTY_TO")->setValue(QDate(2026, 1, 31));
        click(e, "SaveBtn");
    });
    // EditDevice(true, 0) means add with no source device; its result is the saved id, or 0 when
    // nothing is saved.
    const int id = EditDevice(true, 0);
    QVERIFY(id > 0);
    QVERIFY(newCaption);
    QVERIFY(activeTicked);
    // An empty script.shown means no message box appeared at all during the save.
    QVERIFY(script.shown.isEmpty());

    const QVariantHash row = db.device(id);
    QCOMPARE(row.value(u"BRAND"_qs).toString(), u"Łódzka Fabryka"_qs);
    QCOMPARE(row.value(u"MODEL"_qs).toString(), u"ŻX-1"_qs);
    QCOMPARE(row.value(u"TYPE"_qs).toString(), u"Rzutnik"_qs);
    QCOMPARE(row.value(u"SERIAL"_qs).toString(), u"SN-1"_qs);
    // Brand and serial lose their surrounding blanks, but the options text is stored with them.
    QCOMPARE(row.value(u"OPTIONS"_qs).toString(), u" opcje "_qs); // stored as typed
    QCOMPARE(row.value(u"COUNTER1"_qs).toInt(), 12);
    QCOMPARE(row.value(u"WARRANTY"_qs).toInt(), 24);
    QCOMPARE(row.value(u"PERIOD"_qs).toInt(), 6);
    QCOMPARE(row.value(u"WARRANTY_TO"_qs).toDate(), QDate(2026, 1, 31));
    QCOMPARE(row.value(u"ACTIVE"_qs).toInt(), 1);
    // Id columns the form never filled are stored as 0, not NULL, unlike the empty numbers and
    // dates checked below.
    QCOMPARE(row.value(u"ID_CUSTOMER"_qs).toInt(), 0);
    QCOMPARE(row.value(u"ID_WORKER"_qs).toInt(), 0);
    QCOMPARE(row.value(u"ID_MODEL"_qs).toInt(), 0);
    // Empty numbers, unticked dates and no place are NULL.
    for (const char* column : {"COUNTER2", "COUNTER3", "WARRANTY2", "INSTALLATION", "LAST_W", "NEXT_W", "ID_WORKPLACE"})
        QVERIFY2(row.value(QString::fromLatin1(column)).isNull(), column);
    // TEMP holds a key built from the workstation and the login, kept within 100 characters.
    const QString key = row.value(u"TEMP"_qs).toString();
    QVERIFY(key.startsWith(u"STACJA-A.kestr."_qs));
    QVERIFY(key.size() <= 100);

    const auto log = db.log();
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].idTable, id);
    // The content line is built from the new id, brand, model and serial: with id 1 it reads ID: 1
    // | Łódzka Fabryka ŻX-1 sn: SN-1.
    QCOMPARE(log[0].content, QStringLiteral("Dodał urządzenie ID: %1 | Łódzka Fabryka ŻX-1 sn: SN-1").arg(id));
    // The description lists the newly entered values behind markers: |B| brand, |M| model, |S|
    // serial, |R| recommendations.
    QCOMPARE(log[0].description, u"|B| Łódzka Fabryka |M| ŻX-1 |S| SN-1 |R| Czyścić filtr"_qs);
    // The option field holds the previous brand, model, serial and place; for a new device all
    // four are empty, leaving only the markers.
    QCOMPARE(log[0].option, u" |B|  |M|  |S|  |W| "_qs);
}

// The extra EditDevice arguments preset the model, the serial and the customer id, and the
// customer is shown as read-only text.
void TestDevices::launcherPrefillsModelSerialAndCustomer()
{
    DeviceDb db;
    db.exec(
        u"Insert Into Customer (ID_CUSTOMER,FULLNAME,ADDRESS,CITY) Values (5,'Szkoła Nr 1','ul. Polna 2','Opole')"_qs);
    Msg::Script script;
    QString model, serial, customer;
    bool customerShown = false;
    whenShown<Edit_Device>([&](Edit_Device& e) {
        model = child<QLineEdit>(e, "Edit_MODEL")->text();
        serial = child<QLineEdit>(e, "Edit_SERIAL")->text();
        auto* box = child<QPlainTextEdit>(e, "Customer");
        customer = box->toPlainText();
        customerShown = box->isVisible() && box->isReadOnly();
        // A brand of blanks only is stored as an empty text.
        setText(e, "Edit_BRAND", u"   "_qs);
        click(e, "SaveBtn");
    });
    // Model and serial come from the caller and customer 5 from the row inserted above; the form
    // fields above are read before Save changes them.
    const int id = EditDevice(true, 0, u"MX-5"_qs, u"SN-77"_qs, 5);
    QVERIFY(id > 0);
    QCOMPARE(model, u"MX-5"_qs);
    QCOMPARE(serial, u"SN-77"_qs);
    // The customer box joins full name, address and city with line breaks.
    QCOMPARE(customer, u"Szkoła Nr 1\nul. Polna 2\nOpole"_qs);
    QVERIFY(customerShown);
    const QVariantHash row = db.device(id);
    QCOMPARE(row.value(u"ID_CUSTOMER"_qs).toInt(), 5);
    QCOMPARE(row.value(u"MODEL"_qs).toString(), u"MX-5"_qs);
    QCOMPARE(row.value(u"SERIAL"_qs).toString(), u"SN-77"_qs);
    // A brand made of blanks only is trimmed to an empty string and stored as that, not as NULL.
    QVERIFY(!row.value(u"BRAND"_qs).isNull());
    QCOMPARE(row.value(u"BRAND"_qs).toString(), QString());
    QVERIFY(script.shown.isEmpty());
}

// Loads a full row into the editor, changes some fields and checks that only those columns move
// and that the log lists just the marked changes.
void TestDevices::editingLoadsAndLogsTheMarkedChanges()
{
    DeviceDb db;
    db.addPlace(7, u"Centrum"_qs, u"Gdańsk"_qs, u"ul. Morska 3"_qs);
    const int id = db.addDevice(sampleDevice());
    const QVariantHash before = db.device(id);
    Msg::Script script;
    QString caption, loadedPlace, loadedCounter, loadedType;
    bool lastServiceTicked = false, installationTicked = false;
    whenShown<Edit_Device>([&](Edit_Device& e) {
        caption = e.windowTitle();
        loadedPlace = child<QPlainTextEdit>(e, "Edit_WORKPLACE")->toPlainText();
        loadedCounter = child<QLineEdit>(e, "Edit_COUNTER2")->text();
        loadedType = child<QComboBox>(e, "Edit_TYPE")->currentText();
        lastServiceTicked = child<DateCheckEdit>(e, "Edit_LAST_W")->isChecked();
        installationTicked = child<DateCheckEdit>(e, "Edit_INSTALLATION")->value() == QDate(2023, 5, 31);
        // Right after loading nothing counts as changed, so the brand and place marks are still
        // clear.
        QVERIFY(!e.marks().brand && !e.marks().place);
        setText(e, "Edit_MODEL", u"EB-W50"_qs);
        setText(e, "Edit_RECOMMENDATIONS", u"Nowe zalecenia"_qs);
        // Sets the place through the picker link by id, as choosing place 7 in the picker would;
        // true means the id was found.
        QVERIFY(e.placeLink()->set(7));
        // Unticking the date makes it NULL on save, checked on NEXT_W below.
        child<DateCheckEdit>(e, "Edit_NEXT_W")->setChecked(false);
        child<QCheckBox>(e, "Edit_ACTIVE")->setChecked(false);
        click(e, "SaveBtn");
    });
    // Editing returns the same id it was given.
    QCOMPARE(EditDevice(false, id), id);
    // The caption of an existing device is ID, brand, model and serial as loaded, before the edit.
    QCOMPARE(caption, QStringLiteral("ID: %1 | Epson EB-W49 sn: X5JK001").arg(id));
    QCOMPARE(loadedPlace, u"Sala 2 - Kraków ul. Długa 1"_qs);
    QCOMPARE(loadedCounter, u"200"_qs);
    QCOMPARE(loadedType, u"Projektor"_qs);
    QVERIFY(lastServiceTicked);
    QVERIFY(installationTicked);
    QVERIFY(script.shown.isEmpty());

    const QVariantHash after = db.device(id);
    QCOMPARE(after.value(u"MODEL"_qs).toString(), u"EB-W50"_qs);
    // The place text is composed as name - city address from the TrPlace row: Centrum, Gdańsk, ul.
    // Morska 3 gives Centrum - Gdańsk ul. Morska 3.
    QCOMPARE(after.value(u"WORKPLACE"_qs).toString(), u"Centrum - Gdańsk ul. Morska 3"_qs);
    QCOMPARE(after.value(u"ID_WORKPLACE"_qs).toInt(), 7);
    QVERIFY(after.value(u"NEXT_W"_qs).isNull());
    QCOMPARE(after.value(u"ACTIVE"_qs).toInt(), 0);
    // Every edited column outside the six changed ones must equal its value before the edit.
    for (const QString& column : EditedColumns) {
        if (QStringList{u"MODEL"_qs, u"WORKPLACE"_qs, u"ID_WORKPLACE"_qs, u"NEXT_W"_qs, u"ACTIVE"_qs,
                        u"RECOMMENDATIONS"_qs}
                .contains(column))
            continue;
        QVERIFY2(after.value(column) == before.value(column), qPrintable(column));
    }

    const auto log = db.log();
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].content, QStringLiteral("Edytował urządzenie ID: %1 | Epson EB-W50 sn: X5JK001").arg(id));
    // Only the marked columns that changed appear: model, place and recommendations, each behind
    // its marker.
    QCOMPARE(log[0].description, u" |M| EB-W50 |W| Centrum - Gdańsk ul. Morska 3 |R| Nowe zalecenia"_qs);
    // The option field keeps the brand, model, serial and place as they were before the edit.
    QCOMPARE(log[0].option, u" |B| Epson |M| EB-W49 |S| X5JK001 |W| Sala 2 - Kraków ul. Długa 1"_qs);
    // The lock lived only while the editor was open.
    QCOMPARE(db.count(u"Select Count(*) From LOCKT"_qs), 0);
}

// Both answers to the duplicate-serial question, each run as its own row.
void TestDevices::duplicateSerialAsks_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes saves a second device") << true;
    QTest::newRow("No keeps the editor open") << false;
}

// Saves a serial that already exists; Yes stores a second ABC device, No keeps the editor open for
// another try.
void TestDevices::duplicateSerialAsks()
{
    QFETCH(bool, yes);
    DeviceDb db;
    // Two existing rows: one with serial ABC and one with an empty serial, so the empty-serial
    // save below would meet an existing empty serial.
    db.addDevice({{u"BRAND"_qs, u"HP"_qs}, {u"SERIAL"_qs, u"ABC"_qs}});
    db.addDevice({{u"BRAND"_qs, u"HP"_qs}, {u"SERIAL"_qs, QString()}});
    Msg::Script script;
    script.answer(yes);
    bool stillOpen = false;
    whenShown<Edit_Device>([&](Edit_Device& e) {
        setText(e, "Edit_SERIAL", u"ABC"_qs);
        click(e, "SaveBtn");
        // Read right after Save: only a No answer leaves the editor on screen.
        stillOpen = e.isVisible();
        if (stillOpen) {
            // A device without a serial number is nobody's duplicate.
            setText(e, "Edit_SERIAL", QString());
            // Clears the line edit directly as well, so the saved serial is empty.
            child<QLineEdit>(e, "Edit_SERIAL")->clear();
            click(e, "SaveBtn");
        }
    });
    const int id = EditDevice(true, 0);
    QVERIFY(id > 0);
    QCOMPARE(stillOpen, !yes);
    // Only one question in either case: the empty serial saved after a No is not treated as a
    // duplicate of the existing empty-serial row.
    QCOMPARE(script.texts(), QStringList{DuplicateSerial});
    // With Yes there are two ABC rows; with No the new row has an empty serial. Either way the
    // table ends with three rows.
    QCOMPARE(db.count(u"Select Count(*) From Device Where Serial='ABC'"_qs), yes ? 2 : 1);
    QCOMPARE(db.count(u"Select Count(*) From Device"_qs), 3);
}

// After a change, Cancel asks before discarding. The first answer, No, keeps the editor open; the
// second, Yes, closes it without saving.
void TestDevices::cancelAsksBeforeDiscarding()
{
    DeviceDb db;
    const int id = db.addDevice(sampleDevice());
    Msg::Script script;
    // Answers are used in the order queued: No for the first Cancel, Yes for the second.
    script.answer(false);
    script.answer(true);
    bool openAfterNo = false;
    whenShown<Edit_Device>([&](Edit_Device& e) {
        setText(e, "Edit_BRAND", u"Zmieniona"_qs);
        click(e, "CancelBtn");
        openAfterNo = e.isVisible();
        click(e, "CancelBtn");
    });
    // Cancelling returns 0, and the row, the log and the lock table are left as they were before
    // the editor opened.
    QCOMPARE(EditDevice(false, id), 0);
    QVERIFY(openAfterNo);
    QCOMPARE(script.texts(), (QStringList{DiscardQuestion, DiscardQuestion}));
    QCOMPARE(db.device(id).value(u"BRAND"_qs).toString(), u"Epson"_qs);
    QVERIFY(db.log().isEmpty());
    QCOMPARE(db.count(u"Select Count(*) From LOCKT"_qs), 0);
}

// Takes the place from the place picker, leaves it unchanged when the picker is exited, then
// empties it with the clear button.
void TestDevices::placeComesFromThePlacePicker()
{
    DeviceDb db;
    db.addPlace(6, u"Aula"_qs, u"Opole"_qs, u"Plac 1"_qs);
    db.addPlace(7, u"Centrum"_qs, u"Gdańsk"_qs, u"ul. Morska 3"_qs);
    const int id = db.addDevice(sampleDevice());
    Msg::Script script;
    QString picked, pickedId, afterExit;
    whenShown<Edit_Device>([&](Edit_Device& e) {
        // The nested whenShown is set up before PlaceBtn, since clicking it opens the place picker
        // modally.
        whenShown<Edit_TrPlaces>([](Edit_TrPlaces& places) {
            QVERIFY(testsupport::settled(*places.list()));
            // Moves the picker's current row to place 7 before GetBtn hands that place to the
            // editor.
            places.list()->locate(7);
            click(places, "GetBtn");
        });
        click(e, "PlaceBtn");
        picked = child<QPlainTextEdit>(e, "Edit_WORKPLACE")->toPlainText();
        // The editor keeps the chosen place id in its own field next to the composed text.
        pickedId = child<QLineEdit>(e, "ID_Workplace")->text();
        // Leaving the picker with "Wyjście" changes nothing.
        whenShown<Edit_TrPlaces>([](Edit_TrPlaces& places) { click(places, "ExitBtn"); });
        click(e, "PlaceBtn");
        afterExit = child<QPlainTextEdit>(e, "Edit_WORKPLACE")->toPlainText();
        click(e, "SaveBtn");
    });
    QCOMPARE(EditDevice(false, id), id);
    QCOMPARE(picked, u"Centrum - Gdańsk ul. Morska 3"_qs);
    QCOMPARE(pickedId, u"7"_qs);
    QCOMPARE(afterExit, picked);
    QCOMPARE(db.device(id).value(u"ID_WORKPLACE"_qs).toInt(), 7);
    QCOMPARE(db.log().last().description, u" |W| Centrum - Gdańsk ul. Morska 3"_qs);

    // The clear button empties the place and sets its id to 0.
    whenShown<Edit_Device>([](Edit_Device& e) {
        click(e, "PlaceClearBtn");
        click(e, "SaveBtn");
    });
    QCOMPARE(EditDevice(false, id), id);
    QCOMPARE(db.device(id).value(u"WORKPLACE"_qs).toString(), QString());
    QCOMPARE(db.device(id).value(u"ID_WORKPLACE"_qs).toInt(), 0);
    // Clearing stores 0, not NULL, and the log entry holds the place marker with an empty value.
    QVERIFY(!db.device(id).value(u"ID_WORKPLACE"_qs).isNull());
    QCOMPARE(db.log().last().description, u" |W| "_qs);
    QVERIFY(script.shown.isEmpty());
}

// A row locked by another workstation opens read-only: the values load, Save is hidden and a
// message names who holds the lock.
void TestDevices::lockedDeviceOpensWithoutSave()
{
    DeviceDb db;
    const int id = db.addDevice(sampleDevice());
    // Adds a LOCKT row as if another operator on another station were editing this device.
    db.lockElsewhere(id, QStringLiteral("DEVICE"));
    Msg::Script script;
    // Any message box gets Yes without a queued answer, so an unexpected question cannot block the
    // test.
    script.defaultAnswer = true;
    bool saveHidden = false;
    QString brand;
    whenShown<Edit_Device>([&](Edit_Device& e) {
        saveHidden = child<QPushButton>(e, "SaveBtn")->isHidden();
        brand = child<QLineEdit>(e, "Edit_BRAND")->text();
        click(e, "CancelBtn");
    });
    QCOMPARE(EditDevice(false, id), 0);
    QVERIFY(saveHidden);
    QCOMPARE(brand, u"Epson"_qs);
    // Only the start of the message is compared, since it goes on with the time the lock was
    // taken.
    QVERIFY(script.shown.value(0).text.startsWith(u"Dane są edytowane przez anna na STACJA-B od "_qs));
    // The remaining lock belongs to the other workstation; a read-only editor takes none of its
    // own.
    QCOMPARE(db.count(u"Select Count(*) From LOCKT"_qs), 1); // the other workstation's
}

// Each row removes the one code its action needs and keeps the other two.
void TestDevices::refusedPermissionOpensNothing_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("granted");
    QTest::newRow("add without P61") << u"add"_qs << QStringList{u"P62"_qs, u"P63"_qs};
    QTest::newRow("edit without P62") << u"edit"_qs << QStringList{u"P61"_qs, u"P63"_qs};
    QTest::newRow("similar without P61") << u"similar"_qs << QStringList{u"P62"_qs, u"P63"_qs};
    QTest::newRow("delete without P63") << u"delete"_qs << QStringList{u"P61"_qs, u"P62"_qs};
}

// Logs in as a user without the needed code and checks that the action shows only the permission
// message, opens no dialog and changes nothing.
void TestDevices::refusedPermissionOpensNothing()
{
    QFETCH(QString, action);
    QFETCH(QStringList, granted);
    DeviceDb db;
    const int id = db.addDevice(sampleDevice());
    db.addUser(2, u"marta"_qs, u"haslo"_qs, granted);
    // The missing code holds a value granted to another user, which grants
    // nothing here.
    for (const QString& code : {u"P61"_qs, u"P62"_qs, u"P63"_qs})
        if (!granted.contains(code))
            db.exec(QStringLiteral("Update Config Set %1=:v Where ID_Config=2").arg(code),
                    {{u"v"_qs, PermissionText::value(true, 1, u"kestr"_qs)}});
    ServiceDb::loginAs(2, u"marta"_qs);
    Msg::Script script;
    script.defaultAnswer = true;
    bool opened = false;
    // Polls every 10 ms for a modal dialog; if one appears it is recorded and rejected, so a
    // wrongly opened dialog fails the check below instead of hanging.
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            opened = true;
            d->done(QDialog::Rejected);
        }
    });
    watcher.start(10);
    int result = -1;
    // Add is EditDevice(true, 0), edit EditDevice(false, id), similar EditDevice(true, id); delete
    // goes through the list's button.
    if (action == u"add"_qs)
        result = EditDevice(true, 0);
    else if (action == u"edit"_qs)
        result = EditDevice(false, id);
    else if (action == u"similar"_qs)
        result = EditDevice(true, id);
    else {
        Devices list;
        list.show();
        QTRY_VERIFY(list.loaded());
        QVERIFY(testsupport::settled(list));
        click(list, "DelBtn");
        QVERIFY(testsupport::settled(list));
        // If the delete went through, the list would be empty and the result 1, failing the
        // comparison with 0 below.
        result = list.isEmpty() ? 1 : 0;
    }
    QCOMPARE(result, 0);
    QVERIFY(!opened);
    QCOMPARE(script.texts(), QStringList{NoPermission});
    QCOMPARE(db.count(u"Select Count(*) From Device"_qs), 1);
    QCOMPARE(db.count(u"Select Count(*) From LOCKT"_qs), 0);
    QVERIFY(db.log().isEmpty());
}

// Copies a device into a new one: the form starts from the source's values, the source is only
// read and stays unlocked and unchanged.
void TestDevices::similarDeviceCopiesAndLeavesSourceUnchanged()
{
    DeviceDb db;
    QVariantHash source = sampleDevice();
    // An inactive source shows that ACTIVE is copied as well; EditedColumns below includes it.
    source.insert(u"ACTIVE"_qs, 0);
    const int sourceId = db.addDevice(source);
    const QVariantHash before = db.device(sourceId);
    Msg::Script script;
    // The copy keeps the source's serial, so the duplicate question comes and is answered Yes.
    script.answer(true); // the same serial number, on purpose
    QString caption, idField;
    int locksWhileOpen = -1;
    whenShown<Edit_Device>([&](Edit_Device& e) {
        caption = e.windowTitle();
        idField = child<QLineEdit>(e, "ID_Device")->text();
        // Counted while the editor is open, to show that copying takes no lock on the source.
        locksWhileOpen =
            db.count(QStringLiteral("Select Count(*) From LOCKT Where TABLENAME='DEVICE' and ID_ROW=%1").arg(sourceId));
        click(e, "SaveBtn");
    });
    const int id = EditDevice(true, sourceId);
    QVERIFY(id > 0);
    QVERIFY(id != sourceId);
    // The caption names the source, but the id field shows 0 because the row being written is new.
    QCOMPARE(caption, QStringLiteral("ID: %1 | Epson EB-W49 sn: X5JK001").arg(sourceId));
    QCOMPARE(idField, u"0"_qs);
    // Copying only reads the source: no lock on it.
    QCOMPARE(locksWhileOpen, 0);
    QCOMPARE(db.count(u"Select Count(*) From LOCKT"_qs), 0);
    QCOMPARE(script.texts(), QStringList{DuplicateSerial});

    const QVariantHash copy = db.device(id);
    for (const QString& column : EditedColumns)
        QVERIFY2(copy.value(column) == before.value(column), qPrintable(column));
    QCOMPARE(db.device(sourceId), before);
    const auto log = db.log();
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].content, QStringLiteral("Dodał urządzenie ID: %1 | Epson EB-W49 sn: X5JK001").arg(id));
    // Nothing changed from the loaded values, so no marked field is listed; the option field still
    // holds the source's values.
    QCOMPARE(log[0].description, QString());
    QCOMPARE(log[0].option, u" |B| Epson |M| EB-W49 |S| X5JK001 |W| Sala 2 - Kraków ul. Długa 1"_qs);
}

// Copying a device that another workstation is editing is allowed: Save stays visible and no
// message appears, since the source is only read.
void TestDevices::similarDeviceOfOneEditedElsewhereIsSaved()
{
    DeviceDb db;
    const int sourceId = db.addDevice(sampleDevice());
    const QVariantHash before = db.device(sourceId);
    db.lockElsewhere(sourceId, QStringLiteral("DEVICE"));
    Msg::Script script;
    bool saveVisible = false;
    QString brand;
    whenShown<Edit_Device>([&](Edit_Device& e) {
        saveVisible = !child<QPushButton>(e, "SaveBtn")->isHidden();
        brand = child<QLineEdit>(e, "Edit_BRAND")->text();
        setText(e, "Edit_SERIAL", u"X5JK002"_qs);
        click(e, "SaveBtn");
    });
    const int id = EditDevice(true, sourceId);
    // A newly inserted row, so its id is above the source's.
    QVERIFY(id > sourceId);
    QVERIFY(saveVisible);
    QCOMPARE(brand, u"Epson"_qs);
    // No read-only message: the source is only read.
    QVERIFY(script.shown.isEmpty());
    QCOMPARE(db.device(id).value(u"SERIAL"_qs).toString(), u"X5JK002"_qs);
    QCOMPARE(db.device(id).value(u"MODEL"_qs).toString(), u"EB-W49"_qs);
    QCOMPARE(db.device(sourceId), before);
    // The other workstation's lock stays; this one took none.
    QCOMPARE(db.count(u"Select Count(*) From LOCKT"_qs), 1);
    // The one remaining lock is the other operator's.
    QCOMPARE(db.count(u"Select Count(*) From LOCKT Where OPERATOR='anna'"_qs), 1);
}

// Checks that quotes and SQL-like text are stored literally and that over-long or non-digit input
// is cut down by the fields themselves, with no message.
void TestDevices::oddInputIsStoredOrRefusedCleanly()
{
    DeviceDb db;
    Msg::Script script;
    const QString quoted = u"O'Brien \"100%\" zażółć; --"_qs;
    const QString longText = QString(1600, u'ą');
    QString digitsAfterLetters;
    whenShown<Edit_Device>([&](Edit_Device& e) {
        setText(e, "Edit_BRAND", quoted);
        // 300 characters go in and 100 are stored, so the model field keeps at most 100.
        setText(e, "Edit_MODEL", QString(300, u'M'));
        setText(e, "Edit_COUNTER1", u"1a2b3"_qs);
        // Six digits go in and 1234 is stored, so the period takes at most four digits.
        setText(e, "Edit_PERIOD", u"123456"_qs);
        // Fourteen nines go in and 999999999 is stored, so this field takes at most nine digits.
        setText(e, "Edit_WARRANTY2", u"99999999999999"_qs);
        child<QPlainTextEdit>(e, "Edit_COMMENTS")->setPlainText(longText);
        // Inserting text as if typed or pasted is cut to 1000 characters, the same as setting it
        // all at once above.
        child<QPlainTextEdit>(e, "Edit_RECOMMENDATIONS")->insertPlainText(longText);
        // Letters typed into a number field are dropped, so 1a2b3 leaves 123.
        digitsAfterLetters = child<QLineEdit>(e, "Edit_COUNTER1")->text();
        click(e, "SaveBtn");
    });
    const int id = EditDevice(true, 0);
    QVERIFY(id > 0);
    QVERIFY(script.shown.isEmpty());
    QCOMPARE(digitsAfterLetters, u"123"_qs);
    const QVariantHash row = db.device(id);
    QCOMPARE(row.value(u"BRAND"_qs).toString(), quoted);
    QCOMPARE(row.value(u"MODEL"_qs).toString(), QString(100, u'M'));
    QCOMPARE(row.value(u"COUNTER1"_qs).toInt(), 123);
    QCOMPARE(row.value(u"PERIOD"_qs).toInt(), 1234);
    QCOMPARE(row.value(u"WARRANTY2"_qs).toInt(), 999999999);
    QCOMPARE(row.value(u"COMMENTS"_qs).toString(), QString(1000, u'ą'));
    QCOMPARE(row.value(u"RECOMMENDATIONS"_qs).toString(), QString(1000, u'ą'));
}

namespace {

// A device list that has run its opening steps.
struct OpenList
{
    Devices list;
    OpenList()
    {
        // A fixed size keeps the grid columns and the header positions used by the click helpers
        // the same from run to run.
        list.resize(1000, 600);
        list.show();
        QTRY_VERIFY(list.loaded());
        settle();
    }
    void settle() { QVERIFY(testsupport::settled(list)); }
    // Fetches all pages before reading, so the ids cover every matching row and not just the first
    // batch.
    QList<int> ids()
    {
        settle();
        QList<int> result;
        while (list.model()->canFetchMore()) {
            list.model()->fetchMore();
            settle();
        }
        for (int row = 0; row < list.model()->rowCount(); ++row)
            result << list.model()->value(row, u"ID_DEVICE"_qs).toInt();
        return result;
    }
    // Reads only the rows already loaded, which is enough for the few rows these tests add.
    QStringList column(const char* field)
    {
        settle();
        QStringList result;
        for (int row = 0; row < list.model()->rowCount(); ++row)
            result << list.model()->value(row, QString::fromLatin1(field)).toString();
        return result;
    }
    // Returns the texts of a filter combo box in the order shown, including the leading wildcard
    // entry.
    QStringList items(const char* name)
    {
        settle();
        auto* combo = child<QComboBox>(list, name);
        QStringList result;
        for (int i = 0; i < combo->count(); ++i)
            result << combo->itemText(i);
        return result;
    }
    // Clears the field by selecting all and pressing Backspace, then types key by key, so the list
    // reacts as it does to real typing.
    void search(const QString& text)
    {
        auto* edit = child<QLineEdit>(list, "SearchEdit");
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        type(edit, text);
        settle();
    }
};

} // namespace

// found lists 1 for the sample device and 2 for the HP device, turned into real ids in the test
// body.
void TestDevices::listSearchMatchesAnyColumnInAnyCase_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("found"); // 1: the sample device, 2: the other one
    QTest::newRow("brand, lower case") << u"epson"_qs << QList<int>{1};
    QTest::newRow("model, inside") << u"w4"_qs << QList<int>{1};
    QTest::newRow("serial, mixed case") << u"x5Jk"_qs << QList<int>{1};
    QTest::newRow("registration") << u"inw/7"_qs << QList<int>{1};
    QTest::newRow("place text with Polish letters") << u"KRAKÓW"_qs << QList<int>{1};
    QTest::newRow("the other device's serial") << u"cn-9"_qs << QList<int>{2};
    QTest::newRow("common letters") << u"a"_qs << QList<int>{1, 2};
    QTest::newRow("empty") << QString() << QList<int>{1, 2};
    QTest::newRow("no match") << u"zzz"_qs << QList<int>{};
    // % is passed to the search unescaped and so matches every row.
    QTest::newRow("percent is a wildcard") << u"%"_qs << QList<int>{1, 2};
    QTest::newRow("quotes") << u"O'Hara \"x\""_qs << QList<int>{};
    // Text far longer than any column matches nothing and shows no message.
    QTest::newRow("very long text") << QString(400, u'ż') << QList<int>{};
}

void TestDevices::listSearchMatchesAnyColumnInAnyCase()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, found);
    DeviceDb db;
    const int ids[2] = {db.addDevice(sampleDevice()), db.addDevice({{u"BRAND"_qs, u"HP"_qs},
                                                                    {u"MODEL"_qs, u"LaserJet"_qs},
                                                                    {u"SERIAL"_qs, u"CN-900"_qs},
                                                                    {u"WORKPLACE"_qs, u"Sala 5 - Gdańsk"_qs}})};
    Msg::Script script;
    OpenList open;
    open.search(text);
    QList<int> expected;
    // Maps the row's positions 1 and 2 to the ids the database returned, in ascending order since
    // the first device was added first.
    for (int n : found)
        expected << ids[n - 1];
    QList<int> listed = open.ids();
    // The list may sort differently, so both sides are compared in ascending order.
    std::sort(listed.begin(), listed.end());
    QCOMPARE(listed, expected);
    QVERIFY(script.shown.isEmpty());
}

// Clicking a column title sorts by it; a second click on the same title reverses the direction,
// and a new column keeps the current direction.
void TestDevices::listSortsByTitleClicks()
{
    DeviceDb db;
    db.addDevice({{u"BRAND"_qs, u"Canon"_qs}, {u"MODEL"_qs, u"B"_qs}, {u"SERIAL"_qs, u"3"_qs}});
    db.addDevice({{u"BRAND"_qs, u"Acer"_qs}, {u"MODEL"_qs, u"C"_qs}, {u"SERIAL"_qs, u"1"_qs}});
    db.addDevice({{u"BRAND"_qs, u"Benq"_qs}, {u"MODEL"_qs, u"A"_qs}, {u"SERIAL"_qs, u"2"_qs}});
    OpenList open;
    QHeaderView* header = open.list.grid()->horizontalHeader();
    const auto clickTitle = [header](int section) {
        // Clicks 10 pixels into the section at half the header's height, which lands inside the
        // title at the fixed list size.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 10, header->height() / 2));
    };
    // The list opens sorted by brand ascending, so the first click on the brand title keeps that
    // order.
    QCOMPARE(open.column("BRAND"), (QStringList{u"Acer"_qs, u"Benq"_qs, u"Canon"_qs}));
    clickTitle(0);
    QCOMPARE(open.column("BRAND"), (QStringList{u"Acer"_qs, u"Benq"_qs, u"Canon"_qs}));
    clickTitle(0);
    QCOMPARE(open.column("BRAND"), (QStringList{u"Canon"_qs, u"Benq"_qs, u"Acer"_qs}));
    // Another column keeps the direction; its second click reverses it.
    clickTitle(1);
    QCOMPARE(open.column("MODEL"), (QStringList{u"C"_qs, u"B"_qs, u"A"_qs}));
    clickTitle(1);
    QCOMPARE(open.column("MODEL"), (QStringList{u"A"_qs, u"B"_qs, u"C"_qs}));
    // The direction is ascending after the second model click, so serials come out as 1, 2, 3.
    clickTitle(2);
    QCOMPARE(open.column("SERIAL"), (QStringList{u"1"_qs, u"2"_qs, u"3"_qs}));
}

// Checks how the filter lists are filled and how brand, model, type and place narrow the rows, and
// that refreshing the lists keeps the choices.
void TestDevices::listFiltersByBrandModelTypeAndPlace()
{
    DeviceDb db;
    db.addPlace(3, u"Sala A"_qs, u"Poznań"_qs, QString());
    db.addPlace(4, u"Sala B"_qs, u"Łódź"_qs, QString());
    const int a = db.addDevice(
        {{u"BRAND"_qs, u"Epson"_qs}, {u"MODEL"_qs, u"E1"_qs}, {u"TYPE"_qs, u"Projektor"_qs}, {u"ID_WORKPLACE"_qs, 3}});
    const int b = db.addDevice(
        {{u"BRAND"_qs, u"Epson"_qs}, {u"MODEL"_qs, u"E2"_qs}, {u"TYPE"_qs, u"Projektor"_qs}, {u"ID_WORKPLACE"_qs, 4}});
    const int c = db.addDevice({{u"BRAND"_qs, u"HP"_qs}, {u"MODEL"_qs, u"H1"_qs}, {u"TYPE"_qs, u"Drukarka"_qs}});
    db.addDevice({{u"BRAND"_qs, QString()}, {u"MODEL"_qs, u"bez marki"_qs}});
    OpenList open;
    // An empty brand does not appear in the brand list; the list starts with the * wildcard.
    QCOMPARE(open.items("BrandList"), (QStringList{u"*"_qs, u"Epson"_qs, u"HP"_qs}));
    // Five entries: the wildcard and the four models E1, E2, H1 and bez marki.
    QCOMPARE(open.items("ModelList").size(), 5);
    QCOMPARE(open.items("TypeList"), (QStringList{u"*"_qs, u"Drukarka"_qs, u"Projektor"_qs}));
    QStringList places = open.items("PlaceList");
    // Only the entries after the first are sorted, since their order is not what is checked;
    // Wszystkie stays first.
    std::sort(places.begin() + 1, places.end());
    QCOMPARE(places, (QStringList{u"Wszystkie"_qs, u"Sala A - Poznań"_qs, u"Sala B - Łódź"_qs}));
    QVERIFY(child<QToolButton>(open.list, "RefreshListsBtn")->isEnabled());

    auto* brand = child<QComboBox>(open.list, "BrandList");
    auto* model = child<QComboBox>(open.list, "ModelList");
    auto* typeList = child<QComboBox>(open.list, "TypeList");
    auto* place = child<QComboBox>(open.list, "PlaceList");
    brand->setCurrentText(u"Epson"_qs);
    // Choosing a brand limits the model list to that brand's models.
    QCOMPARE(open.items("ModelList"), (QStringList{u"*"_qs, u"E1"_qs, u"E2"_qs}));
    QCOMPARE(open.ids().size(), 2);
    model->setCurrentText(u"E2"_qs);
    QCOMPARE(open.ids(), QList<int>{b});
    // Another brand drops a model it does not have.
    brand->setCurrentText(u"HP"_qs);
    // The chosen model E2 has no HP row, so the model choice falls back to the wildcard.
    QCOMPARE(model->currentText(), u"*"_qs);
    QCOMPARE(open.ids(), QList<int>{c});
    brand->setCurrentIndex(0);
    typeList->setCurrentText(u"Projektor"_qs);
    // Places are chosen by their id stored as item data, not by text.
    place->setCurrentIndex(place->findData(3));
    QCOMPARE(open.ids(), QList<int>{a});

    // The refresh button offers brands added meanwhile and keeps the choice.
    db.addDevice({{u"BRAND"_qs, u"Zebra"_qs}, {u"TYPE"_qs, u"Projektor"_qs}});
    click(open.list, "RefreshListsBtn");
    // New brands come last, so the existing entries keep their positions.
    QCOMPARE(open.items("BrandList").last(), u"Zebra"_qs);
    QCOMPARE(typeList->currentText(), u"Projektor"_qs);
}

// The lower pane lists the class assignments of the current device and follows the current row.
void TestDevices::listShowsTheClassesOfTheCurrentDevice()
{
    DeviceDb db;
    db.addPlace(3, u"Sala A"_qs, u"Poznań"_qs, QString());
    db.exec(u"Insert Into Training (ID_Tr,TrName,ID_TrPlace) Values (1,'Kurs',3)"_qs);
    db.exec(u"Insert Into Subjects (ID_Sub,SubName) Values (8,'Obsługa projektora')"_qs);
    db.exec(u"Insert Into TrSub (ID_TrSub,ID_Tr,TrSubNr,ID_Sub) Values (1,1,1,8)"_qs);
    const int first = db.addDevice({{u"BRAND"_qs, u"Acer"_qs}});
    const int second = db.addDevice({{u"BRAND"_qs, u"Benq"_qs}});
    db.assign(first, QDate(2024, 4, 2));
    db.assign(first, QDate(2024, 4, 9));
    // An open class editor's working copy is no assignment of the device.
    db.exec(u"Insert Into TrDev (ID_Tr,TrSubNr,ID_Device,DATE_START,Temp) Values (1,1,:dev,:d,'Edit_TrSub:K.u.1')"_qs,
            {{u"dev"_qs, first}, {u"d"_qs, QDate(2024, 4, 16)}});
    OpenList open;
    // The list opens on the first device.
    QCOMPARE(open.list.currentId(), first);
    QueryModel* pane = open.list.assignments();
    open.settle();
    QCOMPARE(pane->rowCount(), 2);
    QCOMPARE(pane->value(0, u"TrPlace"_qs).toString(), u"Sala A - Poznań"_qs);
    QCOMPARE(pane->value(0, u"SubName"_qs).toString(), u"Obsługa projektora"_qs);
    // Column 1 is the date, titled Data and centred.
    QCOMPARE(pane->headerData(1, Qt::Horizontal).toString(), u"Data"_qs);
    QCOMPARE(pane->data(pane->index(0, 1), Qt::TextAlignmentRole).toInt() & Qt::AlignHCenter, int(Qt::AlignHCenter));
    open.list.locate(second);
    open.settle();
    QCOMPARE(pane->rowCount(), 0);
}

// Runs add, copy, double-click edit, row history and delete from the list and checks where the
// current row lands after each.
void TestDevices::listAddsEditsCopiesAndDeletes()
{
    DeviceDb db;
    const int source = db.addDevice(sampleDevice());
    Msg::Script script;
    OpenList open;
    QMenu* menu = open.list.popupMenu();
    QStringList menuTexts;
    // Separators carry no text, so they are skipped before the menu entries are compared.
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            menuTexts << a->text();
    QCOMPARE(menuTexts, (QStringList{u"Nowe urządzenie"_qs, u"Dodaj podobne"_qs, u"Edytuj urządzenie"_qs,
                                     u"Usuń urządzenie"_qs, u"Historia wiersza"_qs}));

    // Add: the list reloads on the new device.
    whenShown<Edit_Device>([](Edit_Device& e) {
        setText(e, "Edit_BRAND", u"Acer"_qs);
        click(e, "SaveBtn");
    });
    click(open.list, "AddBtn");
    open.settle();
    // After a save the list reloads with the current row on the saved device.
    const int added = open.list.currentId();
    QVERIFY(added > source);
    QCOMPARE(open.list.currentValue(u"BRAND"_qs).toString(), u"Acer"_qs);

    // "Dodaj podobne" from the sample device.
    open.list.locate(source);
    whenShown<Edit_Device>([](Edit_Device& e) {
        setText(e, "Edit_SERIAL", u"KOPIA"_qs);
        click(e, "SaveBtn");
    });
    // The menu entry is triggered through the list's command lookup by name, the same path the
    // popup menu uses.
    open.list.command(u"SimilarItem"_qs)->trigger();
    open.settle();
    const int copy = open.list.currentId();
    QVERIFY(copy > added);
    QCOMPARE(open.list.currentValue(u"MODEL"_qs).toString(), u"EB-W49"_qs);
    // The copy has its own serial; the source keeps X5JK001.
    QCOMPARE(db.device(source).value(u"SERIAL"_qs).toString(), u"X5JK001"_qs);

    // Double-click edits.
    whenShown<Edit_Device>([](Edit_Device& e) {
        setText(e, "Edit_MODEL", u"EB-X"_qs);
        click(e, "SaveBtn");
    });
    const QRect cell = open.list.grid()->visualRect(open.list.grid()->currentIndex());
    // A single click makes sure the grid has focus and the current cell before the double click.
    QTest::mouseClick(open.list.grid()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(open.list.grid()->viewport(), Qt::LeftButton, {}, cell.center());
    open.settle();
    QCOMPARE(open.list.currentId(), copy);
    QCOMPARE(db.device(copy).value(u"MODEL"_qs).toString(), u"EB-X"_qs);

    // The row history shows this device's entries.
    int historyRows = -1;
    whenShown<QDialog>([&](QDialog& d) {
        historyRows = d.findChild<QTableView*>(u"DBGrid1"_qs)->model()->rowCount();
        d.done(QDialog::Rejected);
    });
    open.list.command(u"HistoryItem"_qs)->trigger();
    // Two entries for this row: the copy's add and this edit.
    QCOMPARE(historyRows, 2);

    // Delete: No keeps it, Yes logs and deletes.
    script.answer(false);
    script.answer(true);
    click(open.list, "DelBtn");
    open.settle();
    QVERIFY(!db.device(copy).isEmpty());
    click(open.list, "DelBtn");
    QVERIFY(db.device(copy).isEmpty());
    QVERIFY(!open.ids().contains(copy));
    QCOMPARE(script.texts(), (QStringList{DeleteQuestion, DeleteQuestion}));
    const auto log = db.log();
    // Four entries: the add, the copy's add, the edit and the delete.
    QCOMPARE(log.size(), 4);
    QCOMPARE(log.last().content, QStringLiteral("Usunął urządzenie ID: %1 | Epson EB-X sn: KOPIA").arg(copy));
    // The delete description is customer name and city joined by a bar; this device has no
    // customer, so both sides are empty.
    QCOMPARE(log.last().description, u" | "_qs);
}

// The menu button opens one Devices window, raises the same one on later clicks and makes a new
// one once it is closed.
void TestDevices::devicesButtonOpensOneWindow()
{
    DeviceDb db;
    Menu menu;
    auto* button = menu.findChild<QAction*>(u"DevicesBtn"_qs);
    QVERIFY(button->isEnabled());
    button->trigger();
    // QPointer turns null when the window is deleted, which is checked after the close below.
    QPointer<QWidget> first = menu.moduleWindow(u"Devices"_qs);
    QVERIFY(qobject_cast<Devices*>(first));
    QCOMPARE(first->windowTitle(), u"Urządzenia"_qs);
    button->trigger();
    QCOMPARE(menu.moduleWindow(u"Devices"_qs), first.data());
    // Closed, it is gone; the next click makes a new one.
    menu.mdiArea()->subWindowList().first()->close();
    // The window is deleted later, after the event loop runs, so the check retries until the
    // pointer is null.
    QTRY_VERIFY(first.isNull());
    button->trigger();
    QVERIFY(qobject_cast<Devices*>(menu.moduleWindow(u"Devices"_qs)));
}

// On a given date the picker lists only devices with no class assignment on that day, whether
// active or not.
void TestDevices::pickerListsDevicesFreeOnItsDate()
{
    DeviceDb db;
    const QDate day(2024, 3, 12);
    const int busy = db.addDevice({{u"BRAND"_qs, u"Busy"_qs}});
    // Inactive but assigned on a different day, so it still appears on the first date.
    const int free = db.addDevice({{u"BRAND"_qs, u"Free"_qs}, {u"ACTIVE"_qs, 0}});
    db.assign(busy, day);
    db.assign(free, day.addDays(1));
    const auto listed = [&](const QDate& date) {
        DeviceGet picker;
        picker.setDate(date);
        picker.show();
        // QVERIFY returns from its enclosing function on failure, so it is wrapped in a void
        // lambda; the outer lambda returns a list.
        [&] { QVERIFY(testsupport::settled(*picker.list())); }();
        QList<int> ids;
        for (int row = 0; row < picker.model()->rowCount(); ++row)
            ids << picker.model()->value(row, u"ID_DEVICE"_qs).toInt();
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    // On the busy device's date only the other one is free; a day later it is the reverse, and a
    // day earlier both are free.
    QCOMPARE(listed(day), QList<int>{free});
    QCOMPARE(listed(day.addDays(1)), QList<int>{busy});
    QCOMPARE(listed(day.addDays(-1)), (QList<int>{busy, free}));
}

// PickDevice shows the picker fixed to the given date, filters with its combo boxes and returns
// the double-clicked device, or nothing when closed.
void TestDevices::pickerFiltersAndChoice()
{
    DeviceDb db;
    db.addPlace(3, u"Sala A"_qs, u"Poznań"_qs, QString());
    const int a = db.addDevice({{u"BRAND"_qs, u"Epson"_qs}, {u"MODEL"_qs, u"E1"_qs}, {u"TYPE"_qs, u"Projektor"_qs}});
    const int b = db.addDevice(
        {{u"BRAND"_qs, u"Epson"_qs}, {u"MODEL"_qs, u"E2"_qs}, {u"TYPE"_qs, u"Projektor"_qs}, {u"ID_WORKPLACE"_qs, 3}});
    const int c = db.addDevice({{u"BRAND"_qs, u"HP"_qs}, {u"MODEL"_qs, u"H1"_qs}, {u"TYPE"_qs, u"Drukarka"_qs}});
    const QDate day(2024, 6, 3);

    QDate shownDate;
    bool dateEditable = true;
    QStringList modelsBeforeBrand, modelsOfEpson, places;
    QList<int> epsonRows, placeRows, typeRows;
    whenShown<DeviceGet>([&](DeviceGet& p) {
        auto* date = child<QDateEdit>(p, "TSD");
        shownDate = date->date();
        dateEditable = date->isEnabled();
        auto* brand = child<QComboBox>(p, "BrandList");
        auto* model = child<QComboBox>(p, "ModelList");
        auto* type = child<QComboBox>(p, "TypeList");
        auto* place = child<QComboBox>(p, "PlaceList");
        const auto items = [](QComboBox* list) {
            QStringList texts;
            for (int i = 0; i < list->count(); ++i)
                texts << list->itemText(i);
            return texts;
        };
        const auto rows = [&p] {
            // Same void-lambda wrapping as in the test above, so QVERIFY can return inside a
            // lambda that returns a list.
            [&] { QVERIFY(testsupport::settled(*p.list())); }();
            QList<int> ids;
            for (int row = 0; row < p.model()->rowCount(); ++row)
                ids << p.model()->value(row, u"ID_DEVICE"_qs).toInt();
            std::sort(ids.begin(), ids.end());
            return ids;
        };
        QVERIFY(testsupport::settled(*p.list()));
        // Before a brand is chosen the model list holds only the wildcard.
        modelsBeforeBrand = items(model);
        places = items(place);
        brand->setCurrentText(u"Epson"_qs);
        modelsOfEpson = items(model);
        epsonRows = rows();
        // Index 1 is the only place, Sala A, which only device b has.
        place->setCurrentIndex(1);
        placeRows = rows();
        // Each filter is set back to its wildcard before the next one is tried, so every check
        // narrows from all rows.
        place->setCurrentIndex(0);
        brand->setCurrentIndex(0);
        type->setCurrentText(u"Drukarka"_qs);
        typeRows = rows();
        type->setCurrentIndex(0);
        QVERIFY(testsupport::settled(*p.list()));
        // Finds the row of device b and takes the centre of its cell in column 1 as the click
        // point.
        const QPoint cell = p.grid()->visualRect(p.model()->index(p.model()->findRow(u"ID_DEVICE"_qs, b), 1)).center();
        QTest::mouseClick(p.grid()->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(p.grid()->viewport(), Qt::LeftButton, {}, cell);
    });
    // value_or(0) turns an empty result into 0, as the close-button case below expects.
    QCOMPARE(PickDevice(day).value_or(0), b);
    QCOMPARE(shownDate, day);
    QVERIFY(!dateEditable);
    QCOMPARE(modelsBeforeBrand, QStringList{u"*"_qs});
    QCOMPARE(modelsOfEpson.size(), 3);
    QCOMPARE(modelsOfEpson.first(), u"*"_qs);
    QCOMPARE(places, (QStringList{u"Wszystkie"_qs, u"Sala A - Poznań"_qs}));
    QCOMPARE(epsonRows, (QList<int>{a, b}));
    QCOMPARE(placeRows, QList<int>{b});
    QCOMPARE(typeRows, QList<int>{c});

    // Leaving by the close button picks nothing.
    whenShown<DeviceGet>([](DeviceGet& p) { click(p, "CloseBtn"); });
    QCOMPARE(PickDevice(day).value_or(0), 0);
}

// Deleting from the picker asks first. No keeps the device, Yes deletes it, moves the current row
// to the next device and leaves its class assignments in TrDev.
void TestDevices::pickerDeleteAsksAfterPermission()
{
    DeviceDb db;
    // Customer 5 has a name and city, which end up in the delete log's description.
    db.exec(u"Insert Into Customer (ID_CUSTOMER,FULLNAME,CITY) Values (5,'Szkoła Nr 1','Opole')"_qs);
    QVariantHash values = sampleDevice();
    values.insert(u"ID_CUSTOMER"_qs, 5);
    const int first = db.addDevice(values);
    const int second = db.addDevice({{u"BRAND"_qs, u"Zet"_qs}});
    // Assigned a month before the picker's date, so the device is free on that date and listed.
    db.assign(first, QDate(2024, 1, 1));
    Msg::Script script;
    script.answer(false);
    script.answer(true);
    int currentAfterDelete = -1;
    whenShown<DeviceGet>([&](DeviceGet& p) {
        QVERIFY(testsupport::settled(*p.list()));
        p.grid()->setCurrentIndex(p.model()->index(p.model()->findRow(u"ID_DEVICE"_qs, first), 0));
        click(p, "DelBtn"); // answered No
        click(p, "DelBtn"); // answered Yes
        QVERIFY(testsupport::settled(*p.list()));
        currentAfterDelete = p.currentId();
        click(p, "CloseBtn");
    });
    QCOMPARE(PickDevice(QDate(2024, 2, 1)).value_or(0), 0);
    QCOMPARE(script.texts(), (QStringList{DeleteQuestion, DeleteQuestion}));
    // After the delete the current row moves to the remaining device.
    QCOMPARE(currentAfterDelete, second);
    QVERIFY(db.device(first).isEmpty());
    // Class assignments stay where they were.
    QCOMPARE(db.count(u"Select Count(*) From TrDev"_qs), 1);
    const auto log = db.log();
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].idTable, first);
    QCOMPARE(log[0].content, QStringLiteral("Usunął urządzenie ID: %1 | Epson EB-W49 sn: X5JK001").arg(first));
    // Customer name and city joined by a bar.
    QCOMPARE(log[0].description, u"Szkoła Nr 1 | Opole"_qs);
}

// The expected sizes are 60% of the width and half the height: 1920×1080 gives 1152×540, and
// 1366×767 gives 819.6 and 383.5, expected as 820 and 384.
void TestDevices::pickerSizeFollowsTheScreen_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QSize>("size");
    QTest::newRow("1920x1080") << QSize(1920, 1080) << QSize(1152, 540);
    QTest::newRow("odd sizes keep the whole parts") << QSize(1366, 767) << QSize(820, 384);
}

// Checks the size calculation directly, without opening a picker.
void TestDevices::pickerSizeFollowsTheScreen()
{
    QFETCH(QSize, screen);
    QFETCH(QSize, size);
    QCOMPARE(DeviceGet::sizeFor(screen), size);
}

QTEST_MAIN(TestDevices)
#include "test_devices.moc"
