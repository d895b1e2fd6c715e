/*
 * Drives the record-editor and picker launchers against a live test database, answering each
 * window from a whenShown callback that runs once the window appears. TestEditor implements the
 * LaunchedEditor protocol with hidden fields for the new flag, the record id and a context value,
 * plus Save and Cancel buttons. TestList acts as a person list that can pick. The tests check what
 * each launcher returns and whether Save is visible, where hidden means read-only. They also check
 * which LOCKT rows exist while the editor is open and after it closes, and which boxes Msg::Script
 * recorded.
 */
#include "core/permissiontext.h"
#include "core/runtime.h"
#include "services/launchers.h"
#include "services/listwindow.h"
#include "tests/services/servicedb.h"
#include "tests/support/modal.h"
#include "ui/messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using testsupport::ServiceDb;

namespace {

// The smallest editor that follows the protocol: a new record gets id 42.
class TestEditor : public QDialog, public LaunchedEditor
{
    Q_OBJECT

public:
    // Widgets carry object names so that code finding fields by name can reach them, such as
    // setEditorField with "ID_Ctx" or findChild for "CancelBtn". The data fields stay hidden,
    // since only their values matter.
    explicit TestEditor(QWidget* parent) : QDialog(parent)
    {
        auto* layout = new QVBoxLayout(this);
        newPos = new QCheckBox(this);
        newPos->setObjectName(QStringLiteral("NewPos"));
        newPos->hide();
        id = new QLineEdit(QStringLiteral("0"), this);
        id->setObjectName(QStringLiteral("ID_Test"));
        id->hide();
        context = new QLineEdit(this);
        context->setObjectName(QStringLiteral("ID_Ctx"));
        context->hide();
        save = new QPushButton(QStringLiteral("Zapisz"), this);
        save->setObjectName(QStringLiteral("SaveBtn"));
        auto* cancel = new QPushButton(QStringLiteral("Anuluj"), this);
        cancel->setObjectName(QStringLiteral("CancelBtn"));
        layout->addWidget(save);
        layout->addWidget(cancel);
        // Save assigns id 42 only when the new-record box is ticked, so saving an existing record
        // keeps the id the launcher set.
        connect(save, &QPushButton::clicked, this, [this] {
            if (newPos->isChecked())
                setRecordId(42);
            accept();
        });
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }
    // Ticks the hidden box that the Save handler and the tests read.
    void setNew(bool isNew) override { newPos->setChecked(isNew); }
    // Keeps the id in m_id, which recordId reports back to the launcher, and in the id field,
    // which the tests read as text.
    void setRecordId(int value) override
    {
        m_id = value;
        id->setText(QString::number(value));
    }
    int recordId() const override { return m_id; }

    QCheckBox* newPos;
    QLineEdit* id;
    QLineEdit* context;
    QPushButton* save;
    // Counts every show of any TestEditor across all tests; tests compare it before and after a
    // launch to tell whether an editor opened at all.
    static inline int shown = 0;

private:
    int m_id = 0;

protected:
    void showEvent(QShowEvent* event) override
    {
        ++shown;
        QDialog::showEvent(event);
    }
};

// A person list in picker mode: "Get" leaves the person's id and closes.
class TestList : public QWidget, public PickerWindow
{
    Q_OBJECT

public:
    explicit TestList(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_DeleteOnClose);
        get = new QPushButton(QStringLiteral("Get"), this);
        exit = new QPushButton(QStringLiteral("Exit"), this);
        connect(get, &QPushButton::clicked, this, [this] {
            m_picked = 77;
            close();
        });
        connect(exit, &QPushButton::clicked, this, &QWidget::close);
    }
    // Switching the mode clears any earlier pick, so leaving through Exit yields no result.
    void setPicking(bool on) override
    {
        m_picking = on;
        m_picked.reset();
    }
    std::optional<int> pickResult() const override { return m_picked; }
    QPushButton* get;
    QPushButton* exit;
    bool pickerModeWhenShown = false;

protected:
    // Records the mode at show time, which proves setPicking ran before the window appeared.
    void showEvent(QShowEvent*) override { pickerModeWhenShown = m_picking; }

private:
    bool m_picking = false;
    std::optional<int> m_picked;
};

// Add code P1, edit code P2, table TestT and key field ID_Test. The default administrator is
// expected to be allowed both codes.
const EditorSpec Spec{QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("TestT"), QStringLiteral("ID_Test")};

using testsupport::whenShown;

// Runs the launcher with a factory that builds a TestEditor under the given parent; prepare, when
// set, is passed through unchanged.
int launch(bool isNew, int id, const EditorSpec& spec = Spec, const EditorPreparer& prepare = {})
{
    return RunRecordEditor(
        spec, isNew, id, [](QWidget* parent) -> QDialog* { return new TestEditor(parent); }, prepare);
}

} // namespace

class TestLaunchers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }

    void newRecordSavedReturnsItsId();
    void cancelledNewRecordReturnsZeroWithoutLock();
    void existingRecordIsLockedWhileOpen();
    void recordOfAnotherWorkstationOpensReadOnly();
    void sameRecordAgainAfterClosingIsEditable();
    void refusedPermissionOpensNothing_data();
    void refusedPermissionOpensNothing();
    void contextReachesTheEditorBeforeShow();
    void closeBoxAfterEarlierSaveReturnsZero();
    void similarRecordTakesNoLockOnItsSource();
    void lockingErrorKeepsEditorClosed();
    void personPickerReturnsPickOrZero_data();
    void personPickerReturnsPickOrZero();
    void dialogPickerReturnsItsRow();

private:
    // Counts LOCKT rows of operator kestr, the identity ServiceDb logs in. Zero after a launch
    // means any lock this workstation took was released.
    static int ownLocks(ServiceDb& sdb)
    {
        return sdb.scalar(QStringLiteral("Select Count(*) From LOCKT Where OPERATOR='kestr'")).toInt();
    }
};

void TestLaunchers::newRecordSavedReturnsItsId()
{
    ServiceDb sdb;
    bool ticked = false, saveVisible = false;
    int locksWhileOpen = -1;
    whenShown<TestEditor>([&](TestEditor& e) {
        ticked = e.newPos->isChecked();
        saveVisible = !e.save->isHidden();
        locksWhileOpen = ownLocks(sdb);
        e.save->click();
    });
    // The template form creates the editor itself. A new record must return the id Save assigned
    // and hold no lock while open.
    QCOMPARE(RunRecordEditor<TestEditor>(Spec, true, 0), 42);
    QVERIFY(ticked);
    QVERIFY(saveVisible);
    QCOMPARE(locksWhileOpen, 0);
}

void TestLaunchers::cancelledNewRecordReturnsZeroWithoutLock()
{
    ServiceDb sdb;
    whenShown<TestEditor>([](TestEditor& e) { e.findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click(); });
    QCOMPARE(launch(true, 0), 0);
    QCOMPARE(ownLocks(sdb), 0);
}

void TestLaunchers::existingRecordIsLockedWhileOpen()
{
    ServiceDb sdb;
    Msg::Script script;
    QString idText;
    bool saveVisible = false, ticked = true;
    int lockedRows = -1;
    whenShown<TestEditor>([&](TestEditor& e) {
        idText = e.id->text();
        saveVisible = !e.save->isHidden();
        ticked = e.newPos->isChecked();
        // Counted inside the shown callback, so this sees the lock while the editor is open; the
        // table is matched as TESTT, although the spec names TestT.
        lockedRows = sdb.scalar(QStringLiteral("Select Count(*) From LOCKT Where ID_ROW=5 and TABLENAME='TESTT' "
                                               "and OPERATOR='kestr' and COMP='STACJA-A'"))
                         .toInt();
        e.save->click();
    });
    // Save leaves an existing record's id alone, so the launch returns the id it was given.
    QCOMPARE(launch(false, 5), 5);
    QCOMPARE(idText, QStringLiteral("5"));
    QVERIFY(saveVisible);
    QVERIFY(!ticked);
    QCOMPARE(lockedRows, 1);
    QCOMPARE(ownLocks(sdb), 0);
    QVERIFY(script.shown.isEmpty());
}

void TestLaunchers::recordOfAnotherWorkstationOpensReadOnly()
{
    ServiceDb sdb;
    // anna's lock on record 5, written from STACJA-B, makes that record busy for this workstation.
    sdb.lockElsewhere(5, QStringLiteral("TESTT"));
    Msg::Script script;
    bool saveHidden = false;
    whenShown<TestEditor>([&](TestEditor& e) {
        saveHidden = e.save->isHidden();
        e.findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
    });
    // Cancel gives 0. The launcher must report the other holder in one plain box and open the
    // editor with Save hidden.
    QCOMPARE(launch(false, 5), 0);
    QVERIFY(saveHidden);
    QCOMPARE(script.shown.size(), 1);
    QCOMPARE(script.shown[0].kind, Msg::Kind::Plain);
    QVERIFY(script.shown[0].text.startsWith(QStringLiteral("Dane są edytowane przez anna na STACJA-B od ")));
    // The other workstation keeps its lock; this one leaves none.
    QCOMPARE(ownLocks(sdb), 0);
    QCOMPARE(sdb.scalar(QStringLiteral("Select Count(*) From LOCKT")).toInt(), 1);
}

void TestLaunchers::sameRecordAgainAfterClosingIsEditable()
{
    ServiceDb sdb;
    Msg::Script script;
    // Two runs on record 8 in a row: the second proves that closing the first left the record
    // editable and showed no box.
    for (int i = 0; i < 2; ++i) {
        bool saveVisible = false;
        whenShown<TestEditor>([&](TestEditor& e) {
            saveVisible = !e.save->isHidden();
            // The close box ends the dialog without Save.
            e.close();
        });
        launch(false, 8);
        QVERIFY(saveVisible);
    }
    QVERIFY(script.shown.isEmpty());
}

void TestLaunchers::refusedPermissionOpensNothing_data()
{
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<bool>("opens");
    // User 2 holds the edit code P42 but not the add code P41.
    QTest::newRow("adding") << true << false;
    QTest::newRow("editing") << false << true;
}

void TestLaunchers::refusedPermissionOpensNothing()
{
    QFETCH(bool, isNew);
    QFETCH(bool, opens);
    ServiceDb sdb;
    sdb.addUser(2, QStringLiteral("marta"), QStringLiteral("haslo"), {QStringLiteral("P42")});
    // From here the launcher checks permissions for user 2 instead of the administrator.
    ServiceDb::loginAs(2, QStringLiteral("marta"));
    const EditorSpec training{QStringLiteral("P41"), QStringLiteral("P42"), QStringLiteral("Training"),
                              QStringLiteral("ID_Test")};
    Msg::Script script;
    const int before = TestEditor::shown;
    // The callback is registered only when an editor should open; otherwise nothing shows and the
    // launcher must return at once.
    if (opens)
        whenShown<TestEditor>([](TestEditor& e) { e.save->click(); });
    const int result = launch(isNew, 3, training);
    // shown grows only if an editor appeared. When refused, the result is 0 and the only box is
    // the refusal text.
    QCOMPARE(TestEditor::shown > before, opens);
    QCOMPARE(result, opens ? 3 : 0);
    QCOMPARE(script.texts(),
             opens ? QStringList() : QStringList{QStringLiteral("Nie masz uprawnień do tej funkcji / operacji")});
}

void TestLaunchers::contextReachesTheEditorBeforeShow()
{
    ServiceDb sdb;
    QString context;
    whenShown<TestEditor>([&](TestEditor& e) {
        context = e.context->text();
        e.save->click();
    });
    // The preparer writes "12" into ID_Ctx. The shown callback reading "12" proves the preparer
    // ran before the editor appeared.
    const int result = RunRecordEditor<TestEditor>(
        Spec, true, 0, [](TestEditor& e) { setEditorField(&e, QStringLiteral("ID_Ctx"), QStringLiteral("12")); });
    QCOMPARE(result, 42);
    QCOMPARE(context, QStringLiteral("12"));
}

void TestLaunchers::closeBoxAfterEarlierSaveReturnsZero()
{
    ServiceDb sdb;
    // An earlier editor saved.
    whenShown<TestEditor>([](TestEditor& e) { e.save->click(); });
    QCOMPARE(launch(false, 5), 5);
    whenShown<TestEditor>([](TestEditor& e) { e.close(); });
    // This editor is closed by its box, and the expected 0 shows that the launcher does not return
    // the id left from the earlier save.
    QCOMPARE(launch(false, 5), 0);
    QCOMPARE(ownLocks(sdb), 0);
}

void TestLaunchers::similarRecordTakesNoLockOnItsSource()
{
    ServiceDb sdb;
    // Another workstation edits the source meanwhile; copying only reads it.
    sdb.lockElsewhere(9, QStringLiteral("TESTT"));
    EditorSpec device = Spec;
    // With newFromExisting, a new record starts from record 9. Its id reaches the editor's field
    // and the new box is ticked, yet no lock is taken on the source.
    device.newFromExisting = true;
    Msg::Script script;
    bool ticked = false, saveVisible = false;
    QString idText;
    int locksWhileOpen = -1;
    whenShown<TestEditor>([&](TestEditor& e) {
        ticked = e.newPos->isChecked();
        saveVisible = !e.save->isHidden();
        idText = e.id->text();
        locksWhileOpen = ownLocks(sdb);
        e.save->click();
    });
    QCOMPARE(launch(true, 9, device), 42);
    QVERIFY(ticked);
    QVERIFY(saveVisible);
    QCOMPARE(idText, QStringLiteral("9"));
    QCOMPARE(locksWhileOpen, 0);
    QVERIFY(script.shown.isEmpty());
    // anna's lock on the source is still the only one she holds.
    QCOMPARE(sdb.scalar(QStringLiteral("Select Count(*) From LOCKT Where OPERATOR='anna'")).toInt(), 1);

    // Without newFromExisting a new record ignores the id.
    whenShown<TestEditor>([&](TestEditor& e) {
        idText = e.id->text();
        e.save->click();
    });
    // Without the flag, the editor's id field keeps its initial "0" although 9 was passed.
    QCOMPARE(launch(true, 9), 42);
    QCOMPARE(idText, QStringLiteral("0"));
    QCOMPARE(ownLocks(sdb), 0);
}

void TestLaunchers::lockingErrorKeepsEditorClosed()
{
    ServiceDb sdb;
    // With LOCKT dropped, taking the lock fails: the launcher must show one error naming the table
    // and never show the editor.
    sdb.exec(QStringLiteral("DROP TABLE LOCKT"));
    Msg::Script script;
    const int before = TestEditor::shown;
    QCOMPARE(launch(false, 5), 0);
    QCOMPARE(TestEditor::shown, before);
    QCOMPARE(script.count(Msg::Kind::Error), 1);
    QVERIFY(script.shown[0].text.contains(QStringLiteral("LOCKT"), Qt::CaseInsensitive));
}

void TestLaunchers::personPickerReturnsPickOrZero_data()
{
    QTest::addColumn<bool>("pick");
    QTest::addColumn<int>("result");
    QTest::newRow("picked") << true << 77;
    QTest::newRow("left without picking") << false << 0;
}

void TestLaunchers::personPickerReturnsPickOrZero()
{
    QFETCH(bool, pick);
    QFETCH(int, result);
    // QPointer becomes null when the list is deleted; the final check uses this to prove
    // WA_DeleteOnClose removed the window after it closed.
    QPointer<TestList> list;
    bool pickerMode = false, ordinaryWindow = false, modal = false;
    QWidget owner;
    // The picker is created while owner is shown and is the active window.
    owner.show();
    QApplication::setActiveWindow(&owner);
    whenShown<TestList>([&](TestList& l) {
        list = &l;
        pickerMode = l.pickerModeWhenShown;
        ordinaryWindow = l.isWindow();
        modal = l.isModal();
        (pick ? l.get : l.exit)->click();
    });
    // The list must come up in picker mode as a modal top-level window, and it must be gone after
    // closing.
    QCOMPARE(RunPersonPicker([](QWidget* parent) { return new TestList(parent); }).value_or(0), result);
    QVERIFY(pickerMode);
    QVERIFY(ordinaryWindow);
    QVERIFY(modal);
    QVERIFY(list.isNull());
}

void TestLaunchers::dialogPickerReturnsItsRow()
{
    // Each call builds a fresh dialog whose Row field holds "31".
    const auto create = [](QWidget* parent) {
        auto* d = new QDialog(parent);
        auto* row = new QLineEdit(QStringLiteral("31"), d);
        row->setObjectName(QStringLiteral("Row"));
        return d;
    };
    // Reads Row by object name. The two expected results show it counts only for an accepted
    // dialog.
    const auto picked = [](QWidget& w) { return editorField(&w, QStringLiteral("Row")).toInt(); };
    whenShown<QDialog>([](QDialog& d) { d.accept(); });
    QCOMPARE(RunPicker(create, picked).value_or(0), 31);
    // The close box picks nothing, whatever an earlier window left behind.
    whenShown<QDialog>([](QDialog& d) { d.close(); });
    QCOMPARE(RunPicker(create, picked).value_or(0), 0);
}

QTEST_MAIN(TestLaunchers)
#include "test_launchers.moc"
