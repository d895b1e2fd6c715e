/*
 * Drives the print-template editor and its line editor against TemplateDb. The template editor
 * works on a copy of the template's lines in FPATTERN, marked by its temporary key. Adding,
 * inserting, moving, deleting and renumbering change only those rows; a save writes them to the
 * stored template and removes the copy. Leaving in any other way discards the copy and leaves the
 * database as it was. Line text keeps data placeholders between Bel characters and date or time
 * placeholders between Sub characters, and the tests check how these are counted, stored,
 * expanded, copied and drawn.
 */
#include "core/clock.h"
#include "documents/edit_prints.h"
#include "documents/edit_printsfield.h"
#include "documents/generate.h"
#include "documents/templatetext.h"
#include "services/launchers.h"
#include "services/listwindow.h"
#include "tests/documents/templatedb.h"
#include "tests/support/listwait.h"
#include "tests/support/modal.h"
#include "tests/support/typing.h"
#include "ui/messages.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace testsupport;

namespace {

// Placeholder delimiters in line text: a data field is stored as Bel, a short source code, Bel, a
// field name, Bel; a date or time field as Sub, its name, Sub.
const QChar Bel(0x0007);
const QChar Sub(0x001A);
// The question asked before a line is deleted; with a default answer of true it is confirmed.
const QString LineQuestion = u"Czy na pewno chcesz usunąć pozycję?"_qs;

// The working lines of an editor as "position:content", in print order.
QStringList working(TemplateDb& db, const QString& key)
{
    QStringList out;
    for (const QVariantHash& row :
         db.rows(u"Select FSEQU, CONTENT From FPATTERN Where Temp=:k Order by FSEQU, ID_FP"_qs, {{u"k"_qs, key}}))
        out << row.value(u"FSEQU"_qs).toString() + u':' + row.value(u"CONTENT"_qs).toString();
    return out;
}

// Lines of the stored template, in the order TemplateDb returns them, in the same
// "position:content" form as working().
QStringList stored(TemplateDb& db, int id)
{
    QStringList out;
    for (const QVariantHash& row : db.lines(id))
        out << row.value(u"FSEQU"_qs).toString() + u':' + row.value(u"CONTENT"_qs).toString();
    return out;
}

// Five plain text lines of kind 0 at positions 1 to 5, with contents a to e.
QList<TemplateLine> fiveLines()
{
    return {{1, 0, u"a"_qs}, {2, 0, u"b"_qs}, {3, 0, u"c"_qs}, {4, 0, u"d"_qs}, {5, 0, u"e"_qs}};
}

// Runs `act` on the line editor once it shows over the template editor and
// closes only that one afterwards (whenShown would close the template editor
// below it too).
template <class F> void onLineEditor(F act)
{
    // Posted with a zero delay so it runs once the line editor's modal loop is running; the
    // retrying check then waits until that dialog is the active modal widget.
    QTimer::singleShot(0, [act] {
        Edit_PrintsField* f = nullptr;
        QTRY_VERIFY((f = qobject_cast<Edit_PrintsField*>(QApplication::activeModalWidget())) != nullptr);
        // act may close the dialog, for example by saving, so the guarded pointer is checked
        // before rejecting a dialog that is still open.
        QPointer<Edit_PrintsField> guard(f);
        act(*f);
        if (guard && guard->isVisible())
            guard->done(QDialog::Rejected);
    });
}

// The editor of template `id` (0: a new one) opened on its own.
struct Editor
{
    explicit Editor(int id)
    {
        // A positive id loads that template; otherwise a new one is started. The constructor waits
        // until the window is exposed and the line list has settled, so later steps act on loaded
        // rows.
        if (id > 0)
            e.setRecordId(id);
        else
            e.setNew(true);
        e.show();
        QVERIFY(QTest::qWaitForWindowExposed(&e));
        QVERIFY(settled(*e.lines()));
    }
    // Selects a row by its 0-based index, which is one less than its position once positions are
    // numbered from 1.
    void go(int row)
    {
        e.lines()->setCurrentRow(row);
        QVERIFY(settled(*e.lines()));
    }
    // Sets the kind used for the next new line. In these tests 0 is plain text, 1 text with data,
    // 2 a paragraph, 3 an empty line, 4 a horizontal line and 5 the company header.
    void kind(int k) { child<QComboBox>(e, "FieldKind")->setCurrentIndex(k); }
    void press(const char* name)
    {
        click(e, name);
        QVERIFY(settled(*e.lines()));
    }
    void menu(const char* item)
    {
        // Commands are looked up by object name on the line list and triggered directly, without
        // opening a menu.
        e.lines()->command(QString::fromLatin1(item))->trigger();
        QVERIFY(settled(*e.lines()));
    }
    // Adds (or inserts) a text line typed into the line editor.
    void addText(const char* button, const QString& text)
    {
        // Plain text is chosen because its Text0 box is the one the handler below fills.
        kind(0);
        whenShown<Edit_PrintsField>(
            [text](Edit_PrintsField& f) {
                setText(f, "Text0", text);
                click(f, "SaveBtn");
            },
            Leave::Reject);
        press(button);
    }
    // Temporary key of this editor's working lines, as working() expects it.
    QString key() const { return e.tempKey(); }
    Edit_Prints e;
};

} // namespace

class TestTemplateEditor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }
    // Restores the default clock after every test.
    void cleanup() { rt::setClock({}); }

    void newTemplateStoresTypeHeaderAndLines();
    void newTemplateWithoutLinesHasNoLines();
    void insertDeleteMoveRenumberKeepPositions();
    void companyHeaderOnceAtTheTop();
    void leavingWithoutSavingChangesNothing_data();
    void leavingWithoutSavingChangesNothing();
    void fieldListsFollowTheTemplateType_data();
    void fieldListsFollowTheTemplateType();
    void pagesFollowTheLineKind_data();
    void pagesFollowTheLineKind();
    void existingLineKeepsItsAttributes();
    void horizontalLineThickness();
    void templateDeletedMeanwhileIsNotSaved();
    void typedDotsAndBarsStayAsTyped_data();
    void typedDotsAndBarsStayAsTyped();
    void gridDrawsMarksNotTypedCharacters();
};

void TestTemplateEditor::newTemplateStoresTypeHeaderAndLines()
{
    TemplateDb db;
    Msg::Script msgs;
    QString key;
    // panelAfter starts true, so the check fails if the handler never reaches the second read.
    bool panelFirst = false, panelAfter = true;
    QString left;
    whenShown<Edit_Prints>(
        [&](Edit_Prints& e) {
            QVERIFY(settled(*e.lines()));
            key = e.tempKey();
            panelFirst = e.typePanelShown();
            // Template type 3 is confirmed, after which the type panel must be hidden.
            child<QComboBox>(e, "PatternType")->setCurrentIndex(3);
            click(e, "ConfirmTypeBtn");
            panelAfter = e.typePanelShown();
            setText(e, "DOC_TYPE", u"Umowa Łódź"_qs);
            setText(e, "DESCRIPTION", u"Opis żółw"_qs);

            child<QComboBox>(e, "FieldKind")->setCurrentIndex(1);
            onLineEditor([&](Edit_PrintsField& f) {
                QPlainTextEdit* text = child<QPlainTextEdit>(f, "Text1");
                setText(f, "Text1", u"Pan "_qs);
                // Inserting a field must hand focus back to the text box, so typing goes on right
                // after the placeholder.
                child<QListWidget>(f, "PersonFieldsList")->setCurrentRow(1); // "Nazwisko"
                click(f, "PersonFieldsBtn");
                QCOMPARE(f.focusWidget(), text);
                type(text, u", godz. "_qs);
                auto* company = child<QListWidget>(f, "CompanyFieldsList");
                // The last company field inserts a time placeholder wrapped in Sub.
                company->setCurrentRow(company->count() - 1); // "Godzina wydruku"
                click(f, "CompanyFieldsBtn");
                // The counter is read before saving, while the dialog still exists.
                left = child<QLabel>(f, "Left1")->text();
                click(f, "SaveBtn");
            });
            click(e, "AddBtn");
            QVERIFY(settled(*e.lines()));

            child<QComboBox>(e, "FieldKind")->setCurrentIndex(2);
            // A paragraph line saved without changes keeps its default content §.
            onLineEditor([](Edit_PrintsField& f) { click(f, "SaveBtn"); });
            click(e, "AddBtn");
            QVERIFY(settled(*e.lines()));
            // The line just added becomes the current row.
            QCOMPARE(e.lines()->currentValue(u"CONTENT"_qs).toString(), u"§"_qs); // the cursor on the new line
            click(e, "SaveBtn");
        },
        Leave::Reject);
    // Opens a new template (id 0); the call returns the saved template's id.
    const int id = EditTemplate(true, 0);
    QVERIFY(id > 0);
    QVERIFY(panelFirst);
    QVERIFY(!panelAfter);
    const QString text =
        u"Pan "_qs + Bel + u"Ps"_qs + Bel + u"PSurName"_qs + Bel + u", godz. "_qs + Sub + u"zCzas"_qs + Sub;
    // The counter shows the characters left out of 1500, each mark counting as one. "Pan " is 4,
    // three Bel are 3, "Ps" 2, "PSurName" 8, ", godz. " 8, two Sub 2 and "zCzas" 5, which makes 32
    // and leaves 1468.
    QCOMPARE(left, QString::number(1500 - text.size()));

    const QVariantHash pattern = db.row(u"Select * From PATTERN Where ID_PATTERN=:id"_qs, {{u"id"_qs, id}});
    QCOMPARE(pattern.value(u"PATTERN_TYPE"_qs).toInt(), 3);
    QCOMPARE(pattern.value(u"DOC_TYPE"_qs).toString(), u"Umowa Łódź"_qs);
    QCOMPARE(pattern.value(u"DESCRIPTION"_qs).toString(), u"Opis żółw"_qs);
    // Both the creation date and the edit date take today's date from the runtime clock.
    QCOMPARE(pattern.value(u"DATE_C"_qs).toDate(), rt::today());
    QCOMPARE(pattern.value(u"DATE_E"_qs).toDate(), rt::today());
    QCOMPARE(pattern.value(u"OPERATOR"_qs).toString(), u"kestr"_qs);
    QCOMPARE(pattern.value(u"TEMP"_qs).toString(), key);
    QCOMPARE(stored(db, id), (QStringList{u"1:"_qs + text, u"2:§"_qs}));
    const QList<QVariantHash> lines = db.lines(id);
    QCOMPARE(lines[0].value(u"FKIND"_qs).toInt(), 1);
    QCOMPARE(lines[1].value(u"FKIND"_qs).toInt(), 2);
    QCOMPARE(lines[1].value(u"ALIGN"_qs).toInt(), 1); // a paragraph is centred
    QCOMPARE(lines[1].value(u"FONTR"_qs).toInt(), 10);
    // No working line outlives the save: every FPATTERN row now belongs to a template.
    QCOMPARE(db.scalar(u"Select Count(*) From FPATTERN Where ID_PATTERN is null"_qs).toInt(), 0);
    QCOMPARE(db.pauses, QList<int>{500});
    QVERIFY(msgs.shown.isEmpty());
}

void TestTemplateEditor::newTemplateWithoutLinesHasNoLines()
{
    TemplateDb db;
    // Saving at once, without confirming a type, stores type 0 and no lines.
    whenShown<Edit_Prints>([](Edit_Prints& e) { click(e, "SaveBtn"); }, Leave::Reject);
    const int id = EditTemplate(true, 0);
    QVERIFY(id > 0);
    QCOMPARE(db.scalar(u"Select PATTERN_TYPE From PATTERN Where ID_PATTERN=:id"_qs, {{u"id"_qs, id}}).toInt(), 0);
    QCOMPARE(db.scalar(u"Select Count(*) From FPATTERN"_qs).toInt(), 0);
}

void TestTemplateEditor::insertDeleteMoveRenumberKeepPositions()
{
    TemplateDb db;
    // Template 3 of type 3 with the five lines; the working copy must match it before any edit.
    db.addTemplate(3, 0, u"Umowa"_qs, {}, fiveLines());
    const QStringList original = stored(db, 3);
    Msg::Script msgs;
    msgs.defaultAnswer = true;
    Editor ed(3);
    const QString key = ed.key();
    QCOMPARE(working(db, key), original);

    // Insert before line 3 of five.
    ed.go(2);
    // Row 2 is position 3, so X takes position 3 and c, d and e move to 4, 5 and 6; the new line
    // becomes current.
    ed.addText("InsertBtn", u"X"_qs);
    QCOMPARE(working(db, key), (QStringList{u"1:a"_qs, u"2:b"_qs, u"3:X"_qs, u"4:c"_qs, u"5:d"_qs, u"6:e"_qs}));
    QCOMPARE(ed.e.lines()->currentValue(u"CONTENT"_qs).toString(), u"X"_qs);

    // Delete line 2: the lines after it close up.
    ed.go(1);
    // After the confirmed deletion, positions 3 to 6 close up to 2 to 5.
    ed.press("DelBtn");
    QCOMPARE(msgs.texts(), QStringList{LineQuestion});
    QCOMPARE(working(db, key), (QStringList{u"1:a"_qs, u"2:X"_qs, u"3:c"_qs, u"4:d"_qs, u"5:e"_qs}));

    // Up and down exchange positions; the first line goes no higher, the last
    // no lower.
    ed.go(2);
    // Row 2 holds c, and moving it up swaps its position with X. c stays current, so the two moves
    // down that follow carry it to position 4.
    ed.menu("MoveUpItem");
    QCOMPARE(working(db, key), (QStringList{u"1:a"_qs, u"2:c"_qs, u"3:X"_qs, u"4:d"_qs, u"5:e"_qs}));
    QCOMPARE(ed.e.lines()->currentValue(u"CONTENT"_qs).toString(), u"c"_qs);
    ed.menu("MoveDownItem");
    ed.menu("MoveDownItem");
    QCOMPARE(working(db, key), (QStringList{u"1:a"_qs, u"2:X"_qs, u"3:d"_qs, u"4:c"_qs, u"5:e"_qs}));
    // Row 4 is the last line and row 0 the first, so neither of these moves changes anything.
    ed.go(4);
    ed.menu("MoveDownItem");
    ed.go(0);
    ed.menu("MoveUpItem");
    QCOMPARE(working(db, key), (QStringList{u"1:a"_qs, u"2:X"_qs, u"3:d"_qs, u"4:c"_qs, u"5:e"_qs}));

    // Add goes to the end.
    ed.addText("AddBtn", u"Z"_qs);
    QCOMPARE(working(db, key).last(), u"6:Z"_qs);

    // Gaps are closed in print order.
    db.exec(u"Update FPATTERN Set FSEQU=FSEQU*10 Where Temp=:k"_qs, {{u"k"_qs, key}});
    ed.e.lines()->reload();
    QVERIFY(settled(*ed.e.lines()));
    ed.menu("RenumberItem");
    QCOMPARE(working(db, key), (QStringList{u"1:a"_qs, u"2:X"_qs, u"3:d"_qs, u"4:c"_qs, u"5:e"_qs, u"6:Z"_qs}));

    // The stored template is untouched until the save.
    QCOMPARE(stored(db, 3), original);
    click(ed.e, "SaveBtn");
    QCOMPARE(stored(db, 3), (QStringList{u"1:a"_qs, u"2:X"_qs, u"3:d"_qs, u"4:c"_qs, u"5:e"_qs, u"6:Z"_qs}));
    // Six rows in all: the stored lines only, with the working copy gone.
    QCOMPARE(db.scalar(u"Select Count(*) From FPATTERN"_qs).toInt(), 6);
}

void TestTemplateEditor::companyHeaderOnceAtTheTop()
{
    TemplateDb db;
    db.addTemplate(3, 0, u"Umowa"_qs, {}, {{1, 0, u"a"_qs}, {2, 0, u"b"_qs}});
    Editor ed(3);
    ed.go(1);
    // Kind 5 is the company header. Although row 1 is current, the header goes to position 1 and
    // becomes the selected row.
    ed.kind(5);
    ed.press("AddBtn");
    QCOMPARE(working(db, ed.key()), (QStringList{u"1:Nagłówek firmowy"_qs, u"2:a"_qs, u"3:b"_qs}));
    QCOMPARE(ed.e.lines()->currentRow(), 0);
    ed.go(2);
    // With the header kind still chosen, neither insert nor add creates a second header.
    ed.press("InsertBtn");
    ed.press("AddBtn");
    QCOMPARE(working(db, ed.key()), (QStringList{u"1:Nagłówek firmowy"_qs, u"2:a"_qs, u"3:b"_qs}));
    QCOMPARE(db.scalar(u"Select FKIND From FPATTERN Where Temp=:k and FSEQU=1"_qs, {{u"k"_qs, ed.key()}}).toInt(), 5);

    // The header line opens no line editor.
    bool opened = false;
    ed.go(0);
    // 100 ms later a timer closes any modal window it finds, so an unexpected line editor cannot
    // block the test.
    QTimer::singleShot(100, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            opened = true;
            w->close();
        }
    });
    ed.press("EditBtn");
    // The wait outlasts the timer before the result is checked.
    QTest::qWait(200);
    QVERIFY(!opened);
}

void TestTemplateEditor::leavingWithoutSavingChangesNothing_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<bool>("existing");
    // how 0 is the cancel button, 1 closing the window and 2 Escape; a new template is left only
    // by the first two.
    QTest::newRow("Anuluj, existing") << 0 << true;
    QTest::newRow("close box, existing") << 1 << true;
    QTest::newRow("Escape, existing") << 2 << true;
    QTest::newRow("Anuluj, new") << 0 << false;
    QTest::newRow("close box, new") << 1 << false;
}

void TestTemplateEditor::leavingWithoutSavingChangesNothing()
{
    QFETCH(int, how);
    QFETCH(bool, existing);
    TemplateDb db;
    db.addTemplate(3, 1, u"Umowa"_qs, u"Opis"_qs, fiveLines());
    // A snapshot of the whole database taken before editing, compared at the end.
    const auto before = db.snapshot();
    Msg::Script msgs;
    msgs.defaultAnswer = true;
    QString key;
    whenShown<Edit_Prints>([&](Edit_Prints& e) {
        QVERIFY(settled(*e.lines()));
        key = e.tempKey();
        // A new template shows the type panel first, and it must be confirmed before lines can be
        // added.
        if (!existing)
            click(e, "ConfirmTypeBtn");
        setText(e, "DOC_TYPE", u"Zmieniony"_qs);
        // Adds a header and an empty line, moves a line up, deletes one and renumbers, so every
        // kind of working change exists before leaving.
        child<QComboBox>(e, "FieldKind")->setCurrentIndex(5);
        click(e, "AddBtn");
        QVERIFY(settled(*e.lines()));
        child<QComboBox>(e, "FieldKind")->setCurrentIndex(3);
        onLineEditor([](Edit_PrintsField& f) { click(f, "SaveBtn"); });
        click(e, "AddBtn");
        QVERIFY(settled(*e.lines()));
        e.lines()->command(u"MoveUpItem"_qs)->trigger();
        QVERIFY(settled(*e.lines()));
        click(e, "DelBtn");
        QVERIFY(settled(*e.lines()));
        e.lines()->command(u"RenumberItem"_qs)->trigger();
        QVERIFY(settled(*e.lines()));
        // The working copy must hold rows at this point, or the final empty check would prove
        // nothing.
        QVERIFY(!working(db, key).isEmpty());
        switch (how) {
        case 0:
            click(e, "CancelBtn");
            break;
        case 1:
            e.close();
            break;
        default:
            QTest::keyClick(&e, Qt::Key_Escape);
        }
    });
    // Leaving without a save returns 0, both for existing template 3 and for a new one.
    QCOMPARE(EditTemplate(!existing, existing ? 3 : 0), 0);
    QVERIFY(!key.isEmpty());
    QCOMPARE(working(db, key), QStringList());
    QCOMPARE(db.snapshot(), before);
}

void TestTemplateEditor::fieldListsFollowTheTemplateType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("panels");
    // panels lists the letters of the visible field groups: C company, P person, D device, T
    // training.
    QTest::newRow("text only") << 0 << u"C"_qs;
    QTest::newRow("person") << 1 << u"CP"_qs;
    QTest::newRow("device") << 2 << u"CD"_qs;
    QTest::newRow("training") << 3 << u"CPT"_qs;
    QTest::newRow("task") << 4 << u"C"_qs;
}

void TestTemplateEditor::fieldListsFollowTheTemplateType()
{
    QFETCH(int, type);
    QFETCH(QString, panels);
    TemplateDb db;
    QString seen;
    QStringList firstCaptions;
    whenShown<Edit_PrintsField>([&](Edit_PrintsField& f) {
        // A group counts only if it is visible within the dialog; groups hidden for this template
        // type are skipped.
        for (const auto& [letter, name] : {std::pair{u'C', "CompanyFields"}, std::pair{u'P', "PersonFields"},
                                           std::pair{u'D', "DeviceFields"}, std::pair{u'T', "TrainingFields"}})
            if (child<QGroupBox>(f, name)->isVisibleTo(&f))
                seen += letter;
        // All four lists are filled whatever the type; only their group boxes are hidden.
        for (const char* name : {"CompanyFieldsList", "PersonFieldsList", "DeviceFieldsList", "TrainingFieldsList"})
            firstCaptions << child<QListWidget>(f, name)->item(0)->text();
    });
    // Opens a new line of kind 1 at position 1 under key k for the given template type; the
    // handler does not save, so 0 comes back and nothing is written.
    QCOMPARE(EditTemplateLine(true, 0, u"k"_qs, 1, 1, false, type), 0);
    QCOMPARE(seen, panels);
    QCOMPARE(firstCaptions, (QStringList{u"Nazwa firma"_qs, u"Imię"_qs, u"Marka"_qs, u"Mazwa szkolenia"_qs}));
    QCOMPARE(db.scalar(u"Select Count(*) From FPATTERN"_qs).toInt(), 0);
}

void TestTemplateEditor::pagesFollowTheLineKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("barcode");
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("align");
    // Columns are the kind, whether the barcode box shows, the stored content and the alignment.
    // Only kinds 0 and 1 take typed text; a paragraph is stored as a centred §, an empty line as
    // one blank and a horizontal line as a dash.
    QTest::newRow("text") << 0 << true << u"tekst"_qs << 0;
    QTest::newRow("text with data") << 1 << true << u"tekst"_qs << 0;
    QTest::newRow("paragraph") << 2 << false << u"§"_qs << 1;
    QTest::newRow("empty") << 3 << false << u" "_qs << 0;
    QTest::newRow("line") << 4 << false << u"-"_qs << 0;
}

void TestTemplateEditor::pagesFollowTheLineKind()
{
    QFETCH(int, kind);
    QFETCH(bool, barcode);
    QFETCH(QString, content);
    QFETCH(int, align);
    TemplateDb db;
    int page = -1;
    bool barcodeShown = false;
    whenShown<Edit_PrintsField>(
        [&](Edit_PrintsField& f) {
            page = child<QStackedWidget>(f, "Pages")->currentIndex();
            barcodeShown = child<QCheckBox>(f, "AsBarCode")->isVisibleTo(&f);
            // Only kinds with a text box get typed text; textBox returns null for the others and
            // they are saved as they are.
            if (QPlainTextEdit* text = f.textBox())
                type(text, u"tekst"_qs);
            click(f, "SaveBtn");
        },
        Leave::Reject);
    // Opens a new line of the given kind at position 4 under key klucz, for template type 0.
    const int id = EditTemplateLine(true, 0, u"klucz"_qs, kind, 4, false, 0);
    QVERIFY(id > 0);
    QCOMPARE(page, kind);
    QCOMPARE(barcodeShown, barcode);
    const QVariantHash row = db.row(u"Select * From FPATTERN Where ID_FP=:id"_qs, {{u"id"_qs, id}});
    QCOMPARE(row.value(u"CONTENT"_qs).toString(), content);
    QCOMPARE(row.value(u"FKIND"_qs).toInt(), kind);
    QCOMPARE(row.value(u"FSEQU"_qs).toInt(), 4);
    QCOMPARE(row.value(u"TEMP"_qs).toString(), u"klucz"_qs);
    QCOMPARE(row.value(u"ALIGN"_qs).toInt(), align);
    // A horizontal line stores its thickness of 1 in FONTR; every other kind stores the default
    // font size of 10.
    QCOMPARE(row.value(u"FONTR"_qs).toInt(), kind == 4 ? 1 : 10);
    // Saved from the line editor alone, the row is a working line under its key and not yet tied
    // to a template.
    QVERIFY(row.value(u"ID_PATTERN"_qs).isNull());
}

void TestTemplateEditor::existingLineKeepsItsAttributes()
{
    TemplateDb db;
    const QString text = u"Dla "_qs + Bel + u"Ps"_qs + Bel + u"PName"_qs + Bel + u" "_qs + Sub + u"zDataLong"_qs + Sub;
    // The line is stored with alignment 2, size 11, bold, underline and barcode set and italic
    // clear, as the checks below read them back.
    db.addTemplate(3, 1, u"U"_qs, {}, {{1, 1, text, 2, 11, 1, 0, 1, 0, 1}});
    Editor ed(3);
    // The box beside the grid holds the line as stored.
    QCOMPARE(child<TemplateTextEdit>(ed.e, "FullContent")->content(), text);
    QString shown, size;
    int align = -1;
    // italic starts true, so the check below proves the editor really read it as false.
    bool bold = false, italic = true, underline = false, barcode = false;
    whenShown<Edit_PrintsField>(
        [&](Edit_PrintsField& f) {
            shown = child<TemplateTextEdit>(f, "Text1")->content();
            // The box keeps the marks in its content but does not show them as raw Bel characters
            // in its plain text.
            QVERIFY(!child<QPlainTextEdit>(f, "Text1")->toPlainText().contains(Bel));
            size = child<QComboBox>(f, "FontR")->currentText();
            align = child<QComboBox>(f, "ALIGN")->currentIndex();
            bold = child<QCheckBox>(f, "FontB")->isChecked();
            italic = child<QCheckBox>(f, "FontI")->isChecked();
            underline = child<QCheckBox>(f, "FontU")->isChecked();
            barcode = child<QCheckBox>(f, "AsBarCode")->isChecked();
            click(f, "SaveBtn");
        },
        Leave::Reject);
    ed.kind(3); // the chosen kind is for new lines only
    // Double-clicking the first row opens the line editor on the existing line.
    doubleClickRow(ed.e.lines()->view(), 0);
    QVERIFY(settled(*ed.e.lines()));
    QCOMPARE(shown, text);
    QCOMPARE(size, u"11"_qs);
    QCOMPARE(align, 2);
    QVERIFY(bold && !italic && underline && barcode);
    // Saving without changes writes every attribute back just as it was loaded.
    const QVariantHash row = db.row(u"Select * From FPATTERN Where Temp=:k"_qs, {{u"k"_qs, ed.key()}});
    QCOMPARE(row.value(u"CONTENT"_qs).toString(), text);
    QCOMPARE(row.value(u"FKIND"_qs).toInt(), 1);
    QCOMPARE(row.value(u"FONTR"_qs).toInt(), 11);
    QCOMPARE(row.value(u"ALIGN"_qs).toInt(), 2);
    QCOMPARE(row.value(u"FONTB"_qs).toInt(), 1);
    QCOMPARE(row.value(u"FONTU"_qs).toInt(), 1);
    QCOMPARE(row.value(u"ASBARCODE"_qs).toInt(), 1);
}

void TestTemplateEditor::horizontalLineThickness()
{
    TemplateDb db;
    // A horizontal line of kind 4 whose thickness of 5 is kept in FONTR.
    db.addTemplate(3, 0, u"U"_qs, {}, {{1, 4, u"-"_qs, 0, 5}});
    Editor ed(3);
    int loaded = 0;
    whenShown<Edit_PrintsField>(
        [&](Edit_PrintsField& f) {
            auto* width = child<QSpinBox>(f, "LineWidth");
            loaded = width->value();
            // Focus changes by events: a modal window over another is not
            // always made active on the test platform.
            QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
            QApplication::sendEvent(width, &in);
            width->selectAll();
            // Clearing the spin box leaves it empty until focus leaves it.
            QTest::keyClick(width, Qt::Key_Delete);
            QCOMPARE(width->text(), QString());
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason); // leaving the emptied field
            QApplication::sendEvent(width, &out);
            // Once focus leaves, the emptied field falls back to 1, and that is the value saved.
            QCOMPARE(width->text(), u"1"_qs);
            click(f, "SaveBtn");
        },
        Leave::Reject);
    ed.press("EditBtn");
    QCOMPARE(loaded, 5);
    // FontR holds the thickness, so the saved value of 1 shows the fallback was stored.
    QCOMPARE(db.scalar(u"Select FontR From FPATTERN Where Temp=:k"_qs, {{u"k"_qs, ed.key()}}).toInt(), 1);
}

void TestTemplateEditor::templateDeletedMeanwhileIsNotSaved()
{
    TemplateDb db;
    db.addTemplate(3, 0, u"U"_qs, {}, fiveLines());
    Msg::Script msgs;
    Editor ed(3);
    // The template is deleted while the editor is still open on it.
    db.exec(u"Delete From PATTERN Where ID_PATTERN=3"_qs);
    click(ed.e, "SaveBtn");
    // The save reports exactly one error, keeps the editor open and attaches no lines to the
    // missing template.
    QCOMPARE(msgs.shown.size(), 1);
    QCOMPARE(msgs.shown[0].kind, Msg::Kind::Error);
    QVERIFY(ed.e.isVisible());
    QCOMPARE(db.scalar(u"Select Count(*) From FPATTERN Where ID_PATTERN=3"_qs).toInt(), 0);
    // Cancelling afterwards removes the working copy, which leaves FPATTERN empty.
    click(ed.e, "CancelBtn");
    QCOMPARE(db.scalar(u"Select Count(*) From FPATTERN"_qs).toInt(), 0);
}

void TestTemplateEditor::typedDotsAndBarsStayAsTyped_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("text") << 0;
    QTest::newRow("text with data") << 1;
}

// A middle dot or a broken bar typed into a line is text: it is stored and
// printed as typed, next to placeholders that were added from the lists.
// Copying and pasting inside the box keeps the placeholders.
void TestTemplateEditor::typedDotsAndBarsStayAsTyped()
{
    QFETCH(int, kind);
    TemplateDb db;
    const QString typed = u"Godziny pracy: 8·00 - 16·00 ¦ pn–pt"_qs;
    // Kind 0 is edited in the Text0 box, kind 1 in Text1.
    const char* box = kind == 0 ? "Text0" : "Text1";
    const int id = [&] {
        int saved = 0;
        whenShown<Edit_PrintsField>(
            [&](Edit_PrintsField& f) {
                setText(f, box, typed);
                auto* text = child<TemplateTextEdit>(f, box);
                // Kind 1 adds a blank, the first company field and a typed middle dot. It then
                // copies everything and pastes it at the end, so the content must appear twice
                // with its placeholder intact.
                if (kind == 1) {
                    type(text, u" "_qs);
                    child<QListWidget>(f, "CompanyFieldsList")->setCurrentRow(0); // "Nazwa firma"
                    click(f, "CompanyFieldsBtn");
                    type(text, u"·"_qs);
                    // Copy everything, paste it at the end.
                    text->selectAll();
                    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
                    text->moveCursor(QTextCursor::End);
                    QTest::keyClick(text, Qt::Key_V, Qt::ControlModifier);
                    if (!qEnvironmentVariableIsEmpty("ORVENTO_SHOTS"))
                        f.grab().save(qEnvironmentVariable("ORVENTO_SHOTS") + u"/line_editor.png"_qs);
                }
                click(f, "SaveBtn");
            },
            Leave::Reject);
        // Opens a new line of the given kind at position 1 under key klucz, for template type 1.
        saved = EditTemplateLine(true, 0, u"klucz"_qs, kind, 1, false, 1);
        return saved;
    }();
    QVERIFY(id > 0);
    const QString content = db.scalar(u"Select CONTENT From FPATTERN Where ID_FP=:id"_qs, {{u"id"_qs, id}}).toString();
    // One copy of the content: the typed text, and for kind 1 also the blank, the company
    // placeholder Bel Cy Bel FullName Bel and the typed dot.
    const QString once =
        typed + (kind == 1 ? u" "_qs + Bel + u"Cy"_qs + Bel + u"FullName"_qs + Bel + u"·"_qs : QString());
    QCOMPARE(content, kind == 1 ? once + once : once);
    // Expansion with a resolver that answers every field with "Firma" must replace only the
    // placeholder and leave the typed dots and bars as typed.
    const QString printed = documents::expandPlaceholders(
        content, [](const QString&, const QString&) { return u"Firma"_qs; }, QDateTime::currentDateTime());
    const QString printedOnce = typed + (kind == 1 ? u" Firma·"_qs : QString());
    QCOMPARE(printed, kind == 1 ? printedOnce + printedOnce : printedOnce);
}

// The grid and the box beside it draw the marks as coloured blocks; typed
// dots and bars are drawn as the characters they are.
void TestTemplateEditor::gridDrawsMarksNotTypedCharacters()
{
    TemplateDb db;
    const QString marked = u"Dla "_qs + Bel + u"Ps"_qs + Bel + u"PName"_qs + Bel + u" "_qs + Sub + u"zCzas"_qs + Sub;
    db.addTemplate(3, 1, u"U"_qs, {}, {{1, 1, marked}, {2, 0, u"8·00 - 16·00 ¦"_qs}});
    Editor ed(3);
    // The larger window and the short wait let the grid lay out before its cells are grabbed.
    ed.e.resize(1000, 600);
    QTest::qWait(50);
    QTableView* view = ed.e.lines()->view();
    // Counts the pixels that have exactly the given colour.
    const auto colourCount = [](const QImage& image, const QColor& colour) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixelColor(x, y) == colour;
        return n;
    };
    // Grabs the content cell, column 1, of a row from the grid's viewport.
    const auto cell = [&](int row) {
        return view->viewport()->grab(view->visualRect(view->model()->index(row, 1))).toImage();
    };
    // The colours in which the marks are painted for data fields and for date fields.
    const QColor data = TemplateMarks::colour(Bel);
    const QColor date = TemplateMarks::colour(Sub);
    // The marked line shows both colours; the thresholds only require the blocks to be visible.
    QVERIFY(colourCount(cell(0), data) > 10);
    QVERIFY(colourCount(cell(0), date) > 5);
    // The line with a typed dot and bar must contain neither colour.
    QCOMPARE(colourCount(cell(1), data), 0);
    QCOMPARE(colourCount(cell(1), date), 0);

    auto* full = child<TemplateTextEdit>(ed.e, "FullContent");
    ed.go(0);
    QCOMPARE(full->content(), marked);
    // The side box paints the same blocks for the current marked line, and none once the plain
    // line is current.
    QVERIFY(colourCount(full->viewport()->grab().toImage(), data) > 10);
    ed.go(1);
    QCOMPARE(full->content(), u"8·00 - 16·00 ¦"_qs);
    QCOMPARE(colourCount(full->viewport()->grab().toImage(), data), 0);
    // When the screenshot variable is set, the editor is saved as an image with the marked line
    // current.
    if (!qEnvironmentVariableIsEmpty("ORVENTO_SHOTS")) {
        ed.go(0);
        ed.e.grab().save(qEnvironmentVariable("ORVENTO_SHOTS") + u"/template_editor.png"_qs);
    }
}

QTEST_MAIN(TestTemplateEditor)
#include "test_template_editor.moc"
