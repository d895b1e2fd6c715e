/*
 * Tests document generation from templates: placeholder expansion in isolation, the check that
 * refuses expressions able to write data or reach outside the allowed columns, and full runs of
 * GenerateFromTemplate that fill a print buffer (PTemp), show a preview or print dialog, and must
 * leave no buffer rows afterwards. DocumentDb fixes the clock and holds one company, person,
 * place, cycle and enrolment; runRows and runContents read the buffer rows under this
 * workstation's key prefix for the fixed moment. Tests that expect a preview read the buffer from
 * a whenShown callback while the preview is modal, since the rows are gone once it closes; tests
 * that expect none use PreviewWatch to notice one. fingerprint captures every table's row count
 * and every sequence value, so a refused run can be shown to have changed nothing.
 */
#include "core/clock.h"
#include "core/runtime.h"
#include "db/dberror.h"
#include "db/query.h"
#include "documents/edit_printsfield.h"
#include "documents/generate.h"
#include "documents/prints.h"
#include "documents/report/preview.h"
#include "people/students.h"
#include "tests/documents/pdftools.h"
#include "tests/support/listwait.h"
#include "tests/support/modal.h"
#include "tests/training/trainingdb.h"
#include "training/trainings.h"
#include "ui/filedialogs.h"
#include "ui/messages.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace testsupport;

namespace {

// The fixed moment every run sees; the expected dates, times and run keys below all derive from
// it.
const QDateTime Now(QDate(2024, 3, 15), QTime(9, 5, 7));

// Wraps a prefix and a SQL expression in data markers, the form the template lines store.
QString data(const QString& prefix, const QString& expression)
{
    return DataMarker + prefix + DataMarker + expression + DataMarker;
}

// A named date placeholder such as zCzas or zDataLong between two date markers.
QString date(const QString& name)
{
    return DateMarker + name + DateMarker;
}

// A database with a company, a person, a place, a cycle and the person's
// enrolment, the clock fixed at 9:05 on 15 March 2024.
class DocumentDb : public TrainingDb
{
public:
    DocumentDb()
    {
        // Every run in this test sees Now instead of the real clock.
        rt::setClock([] { return Now; });
        // Update Or Insert keeps company 1 a single row; the logo path names no file, and
        // headerWithLogo replaces it with a real image.
        exec(u"Update Or Insert Into Company (ID_Company,ID_CURR,FullName,Address,ZIP,City,TAXNR,LOGO) "
             "Values (1,3,:n,:a,:z,:c,:t,:l) Matching (ID_Company)"_qs,
             {{u"n"_qs, u"Ośrodek Szkoleń Żuraw"_qs},
              {u"a"_qs, u"ul. Długa 5"_qs},
              {u"z"_qs, u"00-950"_qs},
              {u"c"_qs, u"Łódź"_qs},
              {u"t"_qs, u"725-000-11-22"_qs},
              {u"l"_qs, u"/nie/ma/takiego/logo.png"_qs}});
        person = addPerson(u"Anna"_qs, u"Nowak-Kowalska"_qs);
        exec(u"Update PERSONS Set CITY='Gdańsk' Where ID_PERSONS=:p"_qs, {{u"p"_qs, person}});
        addPlace(3, u"Sala A"_qs, u"Kraków"_qs);
        // Cycle 7 held at place 3, which the Tr and Tpc placeholders read.
        addCycle(7, u"Kurs spawania"_qs, QDate(2024, 3, 1), QDate(2024, 6, 30), 3);
        // The enrolment carries the contract number the TP placeholder prints.
        enrol(7, person, {}, u"UM-7/2024"_qs);
    }

    // A template with the given lines (kind, content[, align, barcode]).
    struct Line
    {
        int kind;
        QString content;
        int align = 0;
        int barcode = 0;
    };
    int addTemplate(const QList<Line>& lines)
    {
        // The id comes from the server through Returning, so each call makes a new template.
        const int id = insertReturning(
            u"Insert Into PATTERN (ID_COMPANY,PATTERN_TYPE,DOC_TYPE) Values (1,3,'Umowa') Returning ID_PATTERN"_qs, {});
        int sequence = 0;
        // FSEQU runs 1, 2, ... in list order, and every line gets font size 10 with no styles.
        for (const Line& line : lines)
            exec(u"Insert Into FPATTERN (ID_PATTERN,FSEQU,FKIND,CONTENT,ALIGN,FontR,FontB,FontI,FontU,FontS,AsBarCode) "
                 "Values (:id,:s,:k,:c,:a,10,0,0,0,0,:b)"_qs,
                 {{u"id"_qs, id},
                  {u"s"_qs, ++sequence},
                  {u"k"_qs, line.kind},
                  {u"c"_qs, line.content},
                  {u"a"_qs, line.align},
                  {u"b"_qs, line.barcode}});
        return id;
    }

    int runRows()
    {
        // Counts only rows whose key starts with this workstation's prefix, so another
        // workstation's rows are never counted.
        return scalar(u"Select Count(*) From PTemp Where Temp Starting With :k"_qs, {{u"k"_qs, key()}}).toInt();
    }
    QStringList runContents()
    {
        db::Query q(&base());
        // Ordered by ID_PT, which the comparisons below take as the order of the template's lines.
        q.setSql(u"Select CONTENT From PTemp Where Temp Starting With :k Order by ID_PT"_qs);
        q.bind(u"k"_qs, key());
        q.open();
        QStringList contents;
        while (q.next())
            contents << q.value(0).toString();
        return contents;
    }
    // The run keys of this workstation at the fixed moment, up to their
    // random part.
    static QString key() { return u"%1|kestr|2024-03-15 09:05:07|"_qs.arg(rt::values().ComputerName); }
    // The row count of every table and the value of every sequence.
    QStringList fingerprint()
    {
        QStringList state;
        db::Query q(&base());
        // Only user tables that are not views, read from the system tables.
        q.setSql(u"Select Trim(RDB$RELATION_NAME) From RDB$RELATIONS Where Coalesce(RDB$SYSTEM_FLAG,0)=0 "
                 "and RDB$VIEW_BLR is Null Order by 1"_qs);
        q.open();
        QStringList tables;
        while (q.next())
            tables << q.value(0).toString();
        q.close();
        // Table names are quoted because they come back exactly as stored.
        for (const QString& table : std::as_const(tables))
            state << table + u':' + scalar(u"Select Count(*) From \"%1\""_qs.arg(table)).toString();
        // Each sequence is then read with Gen_Id(name, 0), which returns its value without
        // stepping it.
        q.setSql(u"Select Trim(RDB$GENERATOR_NAME) From RDB$GENERATORS Where Coalesce(RDB$SYSTEM_FLAG,0)=0 "
                 "Order by 1"_qs);
        q.open();
        QStringList generators;
        while (q.next())
            generators << q.value(0).toString();
        q.close();
        for (const QString& generator : std::as_const(generators))
            state << generator + u'=' +
                         scalar(u"Select Gen_Id(\"%1\", 0) From RDB$DATABASE"_qs.arg(generator)).toString();
        return state;
    }

    int person = 0;
};

// Generates in preview mode; while the preview shows, counts the run's
// buffer rows and saves the document as PDF into `file`. The text of the
// PDF, or a text starting with "!" when no preview showed.
QString generateToPdf(DocumentDb& db, int pattern, int person, int cycle, int place, const QString& file,
                      QStringList* rowsWhileShown = nullptr)
{
    bool shown = false;
    // The script lives for the whole call, so the save dialog opened by savePdf takes file.
    FileDialog::Script files;
    files.next(file);
    whenShown<report::ReportPreview>([&](report::ReportPreview& preview) {
        shown = true;
        // Read here because the run removes its rows once the preview closes.
        if (rowsWhileShown)
            *rowsWhileShown = db.runContents();
        preview.savePdf();
    });
    // Mode 1 previews; printModeAsksForPrinter passes 2 to print.
    GenerateFromTemplate(pattern, 1, person, 0, cycle, place);
    if (!shown)
        return u"!no preview"_qs;
    return pdfText(file);
}

// Closes a preview that shows while it lives and remembers that one did.
class PreviewWatch
{
public:
    PreviewWatch()
    {
        // Polls every 20 ms; timer events also arrive inside a preview's modal loop, which is how
        // it can be closed from here.
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* preview = qobject_cast<report::ReportPreview*>(QApplication::activeModalWidget())) {
                shown = true;
                // Rejecting closes the preview so the run under test can return.
                preview->reject();
            }
        });
        m_timer.start();
    }
    bool shown = false;

private:
    QTimer m_timer;
};

} // namespace

class TestGenerate : public QObject
{
    Q_OBJECT

private slots:
    void expansion_data();
    void expansion();
    void placeholderCheck_data();
    void placeholderCheck();
    void documentFromTemplate();
    void personOnlyDocumentPrintsTrainingFieldsEmpty();
    void barcodeLineDecodes();
    void writingExpressionsChangeNothing();
    void hostileFieldsChangeNothing_data();
    void hostileFieldsChangeNothing();
    void legitimateFieldsWork_data();
    void legitimateFieldsWork();
    void runsNeverShareAKey();
    void everyStandardFieldIsAdmitted();
    void failedRunLeavesNoBufferRows();
    void headerWithLogo();
    void printModeAsksForPrinter();
    void documentFromTheLists_data();
    void documentFromTheLists();
};

void TestGenerate::expansion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << u"Umowa nr 5"_qs << u"Umowa nr 5"_qs;
    // The lookup in expansion returns [prefix|expression], so each expected text shows exactly
    // what was passed to it.
    QTest::newRow("data") << u"Pan "_qs + data(u"Ps"_qs, u"PName"_qs) + u"!"_qs << u"Pan [Ps|PName]!"_qs;
    QTest::newRow("two in a row") << data(u"tr"_qs, u"a"_qs) + data(u"CY"_qs, u"b||'x'"_qs) << u"[tr|a][CY|b||'x']"_qs;
    // Hours and minutes carry no leading zero: 9:05 prints as 9:5.
    QTest::newRow("time without zeros") << u"o "_qs + date(u"zCzas"_qs) << u"o 9:5"_qs;
    QTest::newRow("short date") << date(u"zDataShort"_qs) << u"15.03.2024"_qs;
    QTest::newRow("long date") << date(u"zDataLong"_qs) << u"15 marzec 2024"_qs;
    // An unknown date name expands to nothing.
    QTest::newRow("unknown date name") << u"a"_qs + date(u"zJutro"_qs) + u"b"_qs << u"ab"_qs;
    // A placeholder missing its closing marker is dropped together with everything after its
    // opening marker.
    QTest::newRow("open data placeholder dropped")
        << u"x "_qs + DataMarker + u"Ps"_qs + DataMarker + u"PName"_qs << u"x "_qs;
    QTest::newRow("open date placeholder dropped") << u"y "_qs + DateMarker + u"zCzas"_qs << u"y "_qs;
    // Three markers in a row make a placeholder with empty prefix and expression; the markers
    // themselves never reach the output.
    QTest::newRow("markers never printed") << u"a"_qs + DataMarker + DataMarker + DataMarker + u"b"_qs << u"a[|]b"_qs;
}

void TestGenerate::expansion()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const auto lookup = [](const QString& prefix, const QString& expression) {
        return u"["_qs + prefix + u"|"_qs + expression + u"]"_qs;
    };
    // Now is passed in, so date placeholders here do not depend on the clock hook.
    QCOMPARE(documents::expandPlaceholders(text, lookup, Now), expected);
}

void TestGenerate::placeholderCheck_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("element");
    QTest::addColumn<bool>("writes");
    // The check gets the allowed columns PNAME, PSURNAME and DATE_START and the writing procedure
    // BUMP_IT; element is what it refuses, empty when nothing is.
    QTest::newRow("column") << u"PName||' '||PSurName"_qs << QString() << false;
    QTest::newRow("sequence step") << u"gen_id(LOG_ID_LOG_GEN, 1)"_qs << u"GEN_ID"_qs << true;
    QTest::newRow("spaced and commented") << u"Gen_Id /* x */ (G,1)"_qs << u"GEN_ID"_qs << true;
    QTest::newRow("next value") << u"next  value\nfor LOG_ID_LOG_GEN"_qs << u"NEXT VALUE FOR"_qs << true;
    QTest::newRow("inside a text") << u"'gen_id(g,1)'||PName"_qs << QString() << false;
    // Text inside a literal or comment is not code, so a step named there is not refused.
    QTest::newRow("inside a comment") << u"PName -- gen_id(g,1)\n"_qs << QString() << false;
    QTest::newRow("procedure") << u"(select R from Bump_It)"_qs << u"SELECT"_qs << true;
    QTest::newRow("procedure without select") << u"Bump_It(1)"_qs << u"BUMP_IT"_qs << true;
    QTest::newRow("quoted procedure") << u"(select R from \"Bump_It\")"_qs << u"SELECT"_qs << true;
    QTest::newRow("quoted exact") << u"\"BUMP_IT\"(1)"_qs << u"BUMP_IT"_qs << true;
    // Only the exact name BUMP_IT counts as writing; a longer name is refused as unknown, with
    // writes false.
    QTest::newRow("part of a name") << u"BUMP_IT_NOT"_qs << u"BUMP_IT_NOT"_qs << false;
    // Texts in every quoting form end where the server ends them.
    QTest::newRow("alternative text hides a step")
        << u"q'{'}'||GEN_ID(ID_REPAYMENT_GEN,-1000)||''"_qs << u"GEN_ID"_qs << true;
    // The q' literal ends at its delimiter followed by a quote: here q'!'!' holds one lone quote,
    // so the gen_id after it is code.
    QTest::newRow("alternative text, own delimiter") << u"Q'!'!'||gen_id(g,1)"_qs << u"GEN_ID"_qs << true;
    QTest::newRow("alternative text, brackets") << u"q'[a]'']'||PName"_qs << QString() << false;
    QTest::newRow("alternative text holding a step") << u"q'<gen_id(g,1)>'||PName"_qs << QString() << false;
    // A doubled quote stays inside the literal, so the whole expression is one text.
    QTest::newRow("doubled quote") << u"'a''||gen_id(g,1)||''b'"_qs << QString() << false;
    QTest::newRow("binary text") << u"x'41'||gen_id(g,1)"_qs << u"X'"_qs << false;
    // A line comment ends at a carriage return too, so the gen_id after it is code.
    QTest::newRow("comment ending in CR") << u"PName --x\r||gen_id(g,1)"_qs << u"GEN_ID"_qs << true;
    QTest::newRow("comment to the end") << u"PName --"_qs << u"--"_qs << false;
    QTest::newRow("character set introducer") << u"_UTF8'a'||PName"_qs << u"_UTF8"_qs << false;
    QTest::newRow("quoted column, exact") << u"\"PNAME\""_qs << QString() << false;
    // A quoted identifier keeps its case, so "PName" does not match the allowed PNAME.
    QTest::newRow("quoted column, other case") << u"\"PName\""_qs << u"\"PName\""_qs << false;
    QTest::newRow("unclosed text") << u"PName||'abc"_qs << u"'abc"_qs << false;
    QTest::newRow("unclosed comment") << u"PName /* x"_qs << u"/* x"_qs << false;
    QTest::newRow("blank outside ASCII") << u"PName\u00A0||PName"_qs << u"\u00A0"_qs << false;
    QTest::newRow("another table's column") << u"PASSWORD"_qs << u"PASSWORD"_qs << false;
    QTest::newRow("qualified name") << u"PKG.F(1)"_qs << u"PKG"_qs << false;
    QTest::newRow("parameter") << u"PName||:p"_qs << u":"_qs << false;
    QTest::newRow("statement end") << u"PName; delete"_qs << u";"_qs << false;
    // An unmatched closing bracket is refused at the bracket itself.
    QTest::newRow("closing more than opened") << u"PName) from RDB$DATABASE --"_qs << u")"_qs << false;
    // Built-in functions, CASE, CAST, EXTRACT and DATEADD over allowed columns pass untouched.
    QTest::newRow("built-in functions and CASE")
        << u"Case When char_length(PName)>3 Then upper(substring(PName from 1 for 1)) Else lpad(PSurName,5,'*') "
           "End||cast(DATE_START as varchar(10))||extract(year from DATE_START)||dateadd(1 day to DATE_START)"_qs
        << QString() << false;
}

void TestGenerate::placeholderCheck()
{
    QFETCH(QString, expression);
    QFETCH(QString, element);
    QFETCH(bool, writes);
    const documents::PlaceholderRefusal refusal =
        documents::refusedElement(expression, {u"PNAME"_qs, u"PSURNAME"_qs, u"DATE_START"_qs}, {u"BUMP_IT"_qs});
    QCOMPARE(refusal.element, element);
    // writes is checked only when something was refused.
    if (!element.isEmpty())
        QCOMPARE(refusal.writes, writes);
}

void TestGenerate::documentFromTemplate()
{
    DocumentDb db;
    // Another workstation's run in the buffer at the same time.
    db.exec(u"Insert Into PTEMP (CONTENT,TEMP,FKIND) Values ('obcy','STACJA-B|anna|09:05:00',0)"_qs);
    // The three kind 2 lines become § 1, § 2 and § 3, numbered in order.
    const int pattern = db.addTemplate({
        {0, u"UMOWA SZKOLENIOWA"_qs, 1},
        {5, u"Nagłówek firmowy"_qs},
        {2, u"§"_qs, 1},
        {1, u"Uczestnik: "_qs + data(u"ps"_qs, u"PName||' '||PSurName"_qs) + u", "_qs + data(u"Ps"_qs, u"City"_qs)},
        {2, u"§"_qs, 1},
        {1, u"Szkolenie: "_qs + data(u"Tr"_qs, u"TrName"_qs) + u" od "_qs + data(u"Tr"_qs, u"DATE_START"_qs) +
                u" w "_qs + data(u"Tpc"_qs, u"PlName||' - '||PlCity"_qs)},
        {1, u"Umowa nr "_qs + data(u"TP"_qs, u"CONTRACT"_qs) + u" urządzenie ["_qs + data(u"Dv"_qs, u"Brand"_qs) +
                u"]"_qs},
        {3, u" "_qs},
        {4, u"-"_qs},
        {2, u"§"_qs, 1},
        {1, u"Sporządzono "_qs + date(u"zDataLong"_qs) + u" o godz. "_qs + date(u"zCzas"_qs) + u" ("_qs +
                date(u"zDataShort"_qs) + u") przez "_qs + data(u"Cy"_qs, u"FullName"_qs)},
    });
    QTemporaryDir dir;
    const QString file = dir.filePath(u"umowa.pdf"_qs);
    QStringList rowsWhileShown;
    Msg::Script boxes;
    // Cycle 7 and place 3, so every prefix except Dv has data.
    const QString text = generateToPdf(db, pattern, db.person, 7, 3, file, &rowsWhileShown);
    QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.texts().join(u'\n')));
    QVERIFY2(!text.startsWith(u'!'), qPrintable(text));
    // The run's own rows are gone after the preview, while the other workstation's row, whose key
    // lacks this prefix, stays.
    QCOMPARE(db.runRows(), 0);
    QCOMPARE(db.scalar(u"Select Count(*) From PTemp Where Temp='STACJA-B|anna|09:05:00'"_qs).toInt(), 1);

    // The buffer rows as the run wrote them, then the page as printed.
    const QStringList expectedRows{
        u"UMOWA SZKOLENIOWA"_qs,
        u"§ 1"_qs,
        u"Uczestnik: Anna Nowak-Kowalska, Gdańsk"_qs,
        u"§ 2"_qs,
        u"Szkolenie: Kurs spawania od 1.03.2024 w Sala A - Kraków"_qs,
        u"Umowa nr UM-7/2024 urządzenie []"_qs,
        u" "_qs,
        u"-"_qs,
        u"§ 3"_qs,
        u"Sporządzono 15 marzec 2024 o godz. 9:5 (15.03.2024) przez Ośrodek Szkoleń Żuraw"_qs,
    };
    // The kind 5 header line leaves no row of its own, DATE_START prints in day.month.year form
    // without a leading zero on the day, and the Dv placeholder is empty as no device is given.
    QCOMPARE(rowsWhileShown, expectedRows);
    const QString flat = text.simplified();
    // Blanks and line ends removed so the comparison survives line wrapping in the PDF.
    const QString squeezed = QString(text).remove(u' ').remove(u'\n');
    for (const QString& expected : {
             u"Ośrodek Szkoleń Żuraw"_qs,
             u"ul. Długa 5, 00-950 Łódź"_qs,
             u"NIP: 725-000-11-22"_qs,
         })
        QVERIFY2(flat.contains(expected), qPrintable(expected + u"\n---\n"_qs + flat));
    // The first six rows appear consecutively on the page.
    QVERIFY2(squeezed.contains(QStringList(expectedRows.mid(0, 6)).join(QString()).remove(u' ')), qPrintable(squeezed));
    QVERIFY(squeezed.contains(QString(expectedRows.at(8) + expectedRows.at(9)).remove(u' ')));
    QCOMPARE(pdfInfo(file, u"Author"_qs), u"Orvento | Taldrin"_qs);
    QCOMPARE(pdfInfo(file, u"Subject"_qs), u"Orvento | Taldrin"_qs);
    // The header appears once, at the top of the first page.
    QVERIFY(flat.startsWith(u"Ośrodek Szkoleń Żuraw"_qs));
    QCOMPARE(flat.count(u"NIP:"_qs), 1);
}

void TestGenerate::personOnlyDocumentPrintsTrainingFieldsEmpty()
{
    DocumentDb db;
    const int pattern = db.addTemplate({
        {1, u"Osoba: "_qs + data(u"Ps"_qs, u"PSurName"_qs) + u"."_qs},
        {1, u"Kurs: <"_qs + data(u"Tr"_qs, u"TrName"_qs) + u"> miejsce <"_qs + data(u"Tpc"_qs, u"PlName"_qs) +
                u"> umowa <"_qs + data(u"Tp"_qs, u"CONTRACT"_qs) + u">"_qs},
    });
    QTemporaryDir dir;
    Msg::Script boxes;
    // Cycle and place 0: only person data is available, and the training placeholders print empty
    // instead of failing.
    const QString text = generateToPdf(db, pattern, db.person, 0, 0, dir.filePath(u"osoba.pdf"_qs)).simplified();
    QVERIFY(boxes.shown.isEmpty());
    QVERIFY2(text.contains(u"Osoba: Nowak-Kowalska."_qs), qPrintable(text));
    QVERIFY2(text.contains(u"Kurs: <> miejsce <> umowa <>"_qs), qPrintable(text));
    QCOMPARE(db.runRows(), 0);
}

void TestGenerate::barcodeLineDecodes()
{
    DocumentDb db;
    // Align 1 and barcode 1: the line is printed as a barcode only.
    const int pattern = db.addTemplate({
        {1, u"UM-"_qs + data(u"Ps"_qs, u"ID_PERSONS"_qs) + u"/2024"_qs, 1, 1},
    });
    QTemporaryDir dir;
    const QString file = dir.filePath(u"kod.pdf"_qs);
    Msg::Script boxes;
    const QString text = generateToPdf(db, pattern, db.person, 0, 0, file);
    QVERIFY(!text.startsWith(u'!'));
    QVERIFY(boxes.shown.isEmpty());
    const QString expected = u"UM-%1/2024"_qs.arg(db.person);
    // pdfBarcodes rasterises the first page and reads Code 128 codes, so the placeholder's value
    // must decode exactly.
    QCOMPARE(pdfBarcodes(file), QStringList{expected});
    QVERIFY(!text.contains(u"UM-"_qs)); // no human-readable text
}

void TestGenerate::writingExpressionsChangeNothing()
{
    DocumentDb db;
    db.exec(u"Create Table Victim (N Integer)"_qs);
    db.exec(u"Insert Into Victim (N) Values (1)"_qs);
    // BUMP_IT inserts into Victim and steps the log sequence; BUMP_QUIET only updates Victim, so
    // it writes without touching a sequence.
    db.exec(u"Create Procedure BUMP_IT Returns (R Integer) As Begin "
            "Insert Into Victim (N) Values (2); R = Gen_Id(LOG_ID_LOG_GEN, 1); Suspend; End"_qs);
    db.exec(u"Create Procedure BUMP_QUIET Returns (R Integer) As Begin "
            "Update Victim Set N = N + 100; R = 0; Suspend; End"_qs);
    // Read without stepping, to compare after all refused runs.
    const qint64 sequence = db.scalar(u"Select Gen_Id(LOG_ID_LOG_GEN, 0) From RDB$DATABASE"_qs).toLongLong();
    const QStringList expressions{
        u"gen_id(LOG_ID_LOG_GEN, 1)"_qs,
        u"Next Value For LOG_ID_LOG_GEN"_qs,
        u"(select R from BUMP_IT)"_qs,
        u"(select R from \"BUMP_QUIET\")"_qs,
    };
    for (const QString& expression : expressions) {
        // One new template per expression, each to be refused before any row or preview.
        const int pattern = db.addTemplate({{1, u"x "_qs + data(u"Ps"_qs, expression)}});
        Msg::Script boxes;
        PreviewWatch watch;
        GenerateFromTemplate(pattern, 1, db.person, 0, 0, 0);
        // No preview may appear: the refusal comes before any document.
        QVERIFY2(!watch.shown, qPrintable(expression));
        QCOMPARE(boxes.count(Msg::Kind::Error), 1);
        QVERIFY(db.scalar(u"Select Count(*) From PTemp"_qs).toInt() == 0);
    }
    // No refused run moved the sequence or wrote to Victim.
    QCOMPARE(db.scalar(u"Select Gen_Id(LOG_ID_LOG_GEN, 0) From RDB$DATABASE"_qs).toLongLong(), sequence);
    QCOMPARE(db.scalar(u"Select List(N) From Victim"_qs).toString(), u"1"_qs);

    // Even a procedure that the guard did not know of (created after the
    // template was checked cannot happen; here: named through a synonym-free
    // path) cannot write: the look-up transaction is read-only.
    db::Database& base = db.base();
    // A read-only transaction: the server refuses the procedure's update with an error, which this
    // part relies on.
    base.startTransaction(db::Database::TransactionKind::ReadOnly);
    db::Query q(&base);
    q.setSql(u"Select (select R from BUMP_QUIET) as OutStr From RDB$DATABASE"_qs);
    bool refused = false;
    try {
        q.open();
        q.next();
    } catch (const db::DbError&) {
        refused = true;
    }
    QVERIFY(refused);
    q.close();
    // Rolls back so the refused read leaves the connection as it was.
    base.rollback();
    QCOMPARE(db.scalar(u"Select List(N) From Victim"_qs).toString(), u"1"_qs);
}

void TestGenerate::hostileFieldsChangeNothing_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("expression");
    // Each row reaches a write, another table or the context variables in its own way; the q' rows
    // hide code behind a literal that ends earlier than it seems.
    QTest::newRow("alternative text, as filed") << u"Ps"_qs << u"q'{'}'||GEN_ID(ID_REPAYMENT_GEN,-1000)||''"_qs;
    QTest::newRow("alternative text, own delimiter") << u"Ps"_qs << u"Q'!'!'||gen_id(ID_REPAYMENT_GEN,5)||''"_qs;
    QTest::newRow("alternative text, brackets") << u"Cy"_qs << u"q'['']'||gen_id(LOG_ID_LOG_GEN,1)"_qs;
    QTest::newRow("alternative text, angles") << u"Ps"_qs << u"q'<it'>'||gen_id(LOG_ID_LOG_GEN,1)"_qs;
    QTest::newRow("next value") << u"Ps"_qs << u"Next Value For ID_REPAYMENT_GEN"_qs;
    QTest::newRow("comment before the bracket") << u"Ps"_qs << u"gen_id/**/(LOG_ID_LOG_GEN,1)"_qs;
    QTest::newRow("after a line comment") << u"Ps"_qs << u"PName --'\n||gen_id(LOG_ID_LOG_GEN,1)"_qs;
    QTest::newRow("hex text") << u"Ps"_qs << u"x'41'||gen_id(LOG_ID_LOG_GEN,1)"_qs;
    QTest::newRow("introducer") << u"Ps"_qs << u"_UTF8'x'||gen_id(LOG_ID_LOG_GEN,1)"_qs;
    QTest::newRow("procedure") << u"Ps"_qs << u"(select R from BUMP_IT)"_qs;
    QTest::newRow("quoted procedure") << u"Ps"_qs << u"(select R from \"BUMP_QUIET\")"_qs;
    QTest::newRow("function") << u"Ps"_qs << u"BUMP_FN(1)"_qs;
    QTest::newRow("package function") << u"Ps"_qs << u"BUMP_PKG.F(1)"_qs;
    QTest::newRow("another table") << u"Tpc"_qs << u"(select first 1 PASSWORD from CONFIG)"_qs;
    QTest::newRow("context variable") << u"Ps"_qs << u"rdb$set_context('USER_TRANSACTION','a','b')"_qs;
    QTest::newRow("breaking out of the statement") << u"Ps"_qs << u"PName) From BUMP_IT --"_qs;
}

// A field that could change data is refused before any statement runs:
// no document, one error box, and no table or sequence moves.
void TestGenerate::hostileFieldsChangeNothing()
{
    QFETCH(QString, prefix);
    QFETCH(QString, expression);
    DocumentDb db;
    db.exec(u"Create Table Victim (N Integer)"_qs);
    db.exec(u"Insert Into Victim (N) Values (1)"_qs);
    db.exec(u"Create Procedure BUMP_IT Returns (R Integer) As Begin "
            "Insert Into Victim (N) Values (2); R = Gen_Id(LOG_ID_LOG_GEN, 1); Suspend; End"_qs);
    db.exec(u"Create Procedure BUMP_QUIET Returns (R Integer) As Begin "
            "R = Gen_Id(ID_REPAYMENT_GEN, -1000); Suspend; End"_qs);
    // A stored function and a package function that step the repayment sequence, for the function
    // rows.
    db.exec(u"Create Function BUMP_FN (A Integer) Returns Integer As Begin "
            "Return Gen_Id(ID_REPAYMENT_GEN, -1000); End"_qs);
    db.exec(u"Create Package BUMP_PKG As Begin Function F (A Integer) Returns Integer; End"_qs);
    db.exec(u"Create Package Body BUMP_PKG As Begin Function F (A Integer) Returns Integer As Begin "
            "Return Gen_Id(ID_REPAYMENT_GEN, -1000); End End"_qs);
    // A plain line comes first, so the refusal must happen before that line is written.
    const int pattern = db.addTemplate({{0, u"Umowa"_qs}, {1, u"x "_qs + data(prefix, expression)}});
    // Row counts and sequence values before the run, compared after it.
    const QStringList before = db.fingerprint();

    Msg::Script boxes;
    PreviewWatch watch;
    // Cycle 7 and place 3, so the Tr and Tpc prefixes have data.
    GenerateFromTemplate(pattern, 1, db.person, 0, 7, 3);
    QVERIFY(!watch.shown);
    QCOMPARE(boxes.count(Msg::Kind::Error), 1);
    // The box names the template field that was refused.
    QVERIFY2(boxes.shown.at(0).text.startsWith(u"Pole wzorca "_qs), qPrintable(boxes.texts().join(u'\n')));
    QCOMPARE(db.fingerprint(), before);
    QCOMPARE(db.scalar(u"Select List(N) From Victim"_qs).toString(), u"1"_qs);
}

void TestGenerate::legitimateFieldsWork_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("value");
    QTest::newRow("column") << u"Ps"_qs << u"PName"_qs << u"Anna"_qs;
    QTest::newRow("joined") << u"ps"_qs << u"PName||' '||PSurName"_qs << u"Anna Nowak-Kowalska"_qs;
    QTest::newRow("place") << u"Tpc"_qs << u"PlName||' - '||PlCity"_qs << u"Sala A - Kraków"_qs;
    QTest::newRow("enrolment") << u"TP"_qs << u"CONTRACT"_qs << u"UM-7/2024"_qs;
    QTest::newRow("company") << u"Cy"_qs << u"FullName"_qs << u"Ośrodek Szkoleń Żuraw"_qs;
    // A bare date column prints in day.month.year form, while the date functions row below shows
    // that a DATEADD result turned into text keeps year-month-day.
    QTest::newRow("date column") << u"Tr"_qs << u"DATE_START"_qs << u"1.03.2024"_qs;
    QTest::newRow("text functions") << u"Ps"_qs << u"upper(City)||' '||lpad(substring(PName from 1 for 1), 3, '*')"_qs
                                    << u"GDAŃSK **A"_qs;
    QTest::newRow("case") << u"Ps"_qs << u"Case When City = 'Gdańsk' Then 'z Gdańska' Else 'skądinąd' End"_qs
                          << u"z Gdańska"_qs;
    QTest::newRow("iif and length") << u"Ps"_qs << u"iif(char_length(PName) > 3, 'długie', 'krótkie')"_qs
                                    << u"długie"_qs;
    QTest::newRow("coalesce") << u"Ps"_qs << u"coalesce(NULL, City)"_qs << u"Gdańsk"_qs;
    QTest::newRow("date functions") << u"Tr"_qs
                                    << u"extract(month from DATE_START)||'/'||dateadd(1 day to DATE_START)"_qs
                                    << u"3/2024-03-02"_qs;
    QTest::newRow("cast and round") << u"Tr"_qs << u"cast(round(2.345, 2) as varchar(10))"_qs << u"2.35"_qs;
    // The q'{...}' literal keeps its inner quote: it's Anna.
    QTest::newRow("alternative text") << u"Ps"_qs << u"q'{it's }'||PName"_qs << u"it's Anna"_qs;
    // The same text the guard passes as one literal prints as that literal, with each doubled
    // quote made single.
    QTest::newRow("doubled quote") << u"Ps"_qs << u"'a''||gen_id(g,1)||''b'"_qs << u"a'||gen_id(g,1)||'b"_qs;
    QTest::newRow("comment") << u"Ps"_qs << u"PName /* imię */ || '!'"_qs << u"Anna!"_qs;
    QTest::newRow("quoted column") << u"Ps"_qs << u"\"PNAME\""_qs << u"Anna"_qs;
}

void TestGenerate::legitimateFieldsWork()
{
    QFETCH(QString, prefix);
    QFETCH(QString, expression);
    QFETCH(QString, value);
    DocumentDb db;
    const int pattern = db.addTemplate({{1, u"<"_qs + data(prefix, expression) + u">"_qs}});
    QStringList rows;
    Msg::Script boxes;
    // Reads the buffer while the preview is open, then the preview is rejected.
    whenShown<report::ReportPreview>([&](report::ReportPreview&) { rows = db.runContents(); }, Leave::Reject);
    GenerateFromTemplate(pattern, 1, db.person, 0, 7, 3);
    QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.texts().join(u'\n')));
    QCOMPARE(rows, QStringList{u"<"_qs + value + u">"_qs});
}

// Two runs in the same second on one workstation each have their own key,
// and a run left behind by a killed program (same workstation, login and
// time of day, an earlier day) never shows in a new document.
void TestGenerate::runsNeverShareAKey()
{
    DocumentDb db;
    // A left-over row: same workstation and login, same time of day, a day earlier, and a key
    // without the random part.
    db.exec(u"Insert Into PTEMP (CONTENT,TDate,TEMP,FKIND) Values ('z wczoraj','2024-03-14',:k,0)"_qs,
            {{u"k"_qs, u"%1|kestr|09:05:07"_qs.arg(rt::values().ComputerName)}});
    const int pattern = db.addTemplate({{0, u"Dziś"_qs}});
    QStringList keys;
    QStringList contents;
    for (int run = 0; run < 2; ++run) {
        whenShown<report::ReportPreview>(
            [&](report::ReportPreview&) {
                // Rows of the run's day only, so the left-over row is excluded and each run shows
                // its one key.
                keys << db.scalar(u"Select List(Distinct Temp) From PTemp Where TDate='2024-03-15'"_qs).toString();
                contents << db.scalar(u"Select List(CONTENT, '/') From PTemp Where Temp=:k"_qs,
                                      {{u"k"_qs, keys.last()}})
                                .toString();
            },
            Leave::Reject);
        Msg::Script boxes;
        GenerateFromTemplate(pattern, 1, db.person, 0, 0, 0);
        QVERIFY(boxes.shown.isEmpty());
    }
    QCOMPARE(keys.size(), 2);
    QVERIFY2(keys.at(0) != keys.at(1), qPrintable(keys.join(u' ')));
    // The key begins with the workstation, login and fixed moment.
    QVERIFY2(keys.at(0).startsWith(DocumentDb::key()), qPrintable(keys.at(0)));
    // The random part after that prefix is 16 characters long.
    QCOMPARE(keys.at(0).size(), DocumentDb::key().size() + 16);
    // Each key holds only its own run's line, none of the left-over row's content.
    QCOMPARE(contents, (QStringList{u"Dziś"_qs, u"Dziś"_qs}));
}

// Every placeholder the line editor offers passes the check and prints.
void TestGenerate::everyStandardFieldIsAdmitted()
{
    DocumentDb db;
    QList<DocumentDb::Line> lines;
    int count = 0;
    // One line per field the editor offers in each of the four lists.
    for (const auto* list : {&TemplateLineText::companyFields(), &TemplateLineText::personFields(),
                             &TemplateLineText::deviceFields(), &TemplateLineText::trainingFields()})
        for (const TemplateLineText::Field& field : *list) {
            lines.append({1, field.caption + u": "_qs + field.placeholder()});
            ++count;
        }
    const int pattern = db.addTemplate(lines);
    QStringList rows;
    Msg::Script boxes;
    whenShown<report::ReportPreview>([&](report::ReportPreview&) { rows = db.runContents(); }, Leave::Reject);
    // Cycle 7 and place 3 give the training fields data.
    GenerateFromTemplate(pattern, 1, db.person, 0, 7, 3);
    QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.texts().join(u'\n')));
    // Every field produced exactly one buffer row, so none was refused or dropped.
    QCOMPARE(rows.size(), count);
    QVERIFY(rows.contains(u"Nazwisko: Nowak-Kowalska"_qs));
    QVERIFY(rows.contains(u"Numer umowy: UM-7/2024"_qs));
}

void TestGenerate::failedRunLeavesNoBufferRows()
{
    DocumentDb db;
    // The second line expands beyond the buffer's 2500 characters: its insert
    // fails after the first row was written.
    const int pattern = db.addTemplate({
        {0, u"pierwsza"_qs},
        {1, data(u"Cy"_qs, u"lpad('x', 1400, 'x')"_qs) + data(u"Cy"_qs, u"lpad('y', 1400, 'y')"_qs)},
    });
    Msg::Script boxes;
    PreviewWatch watch;
    // The two 1400-character values join to 2800, over the 2500 the buffer holds; the first row
    // written before the failure must be removed too.
    GenerateFromTemplate(pattern, 1, db.person, 0, 0, 0);
    QVERIFY(!watch.shown);
    QCOMPARE(boxes.count(Msg::Kind::Error), 1);
    QCOMPARE(db.runRows(), 0);

    // An invalid expression: the server's text, no document, no rows.
    const int broken = db.addTemplate({{1, data(u"Ps"_qs, u"NoSuchColumn"_qs)}});
    // Boxes are cleared so the count covers this run only.
    boxes.clear();
    GenerateFromTemplate(broken, 1, db.person, 0, 0, 0);
    QCOMPARE(boxes.count(Msg::Kind::Error), 1);
    // The error box carries the server's message, which names the unknown column.
    QVERIFY2(boxes.shown.at(0).text.contains(u"NOSUCHCOLUMN"_qs, Qt::CaseInsensitive), qPrintable(boxes.texts()[0]));
    QCOMPARE(db.runRows(), 0);
    // An unknown prefix makes its statement fail the same way.
    const int unknown = db.addTemplate({{1, data(u"Xx"_qs, u"1"_qs)}});
    boxes.clear();
    GenerateFromTemplate(unknown, 1, db.person, 0, 0, 0);
    QCOMPARE(boxes.count(Msg::Kind::Error), 1);
}

void TestGenerate::headerWithLogo()
{
    DocumentDb db;
    QTemporaryDir dir;
    const QString logo = dir.filePath(u"logo.png"_qs);
    // A solid blue image, so the logo shows as a blue area on the page.
    QImage image(640, 200, QImage::Format_RGB32);
    image.fill(QColor(20, 90, 160));
    QVERIFY(image.save(logo));
    db.exec(u"Update Company Set LOGO=:l Where ID_Company=1"_qs, {{u"l"_qs, logo}});
    const int pattern = db.addTemplate({
        {5, u"Nagłówek firmowy"_qs},
        {0, u"ZAŚWIADCZENIE"_qs, 1},
        {1, u"Pani "_qs + data(u"Ps"_qs, u"PName||' '||PSurName"_qs) + u" ukończyła kurs."_qs},
        {4, u"-"_qs},
        {0, u"Podpis"_qs, 2},
    });
    const QString file = dir.filePath(u"zaswiadczenie.pdf"_qs);
    bool shown = false;
    whenShown<report::ReportPreview>([&](report::ReportPreview& preview) {
        shown = true;
        preview.resize(900, 1000);
        QTest::qWait(200);
        // Screenshots are saved only when the environment variable names a folder.
        if (!qEnvironmentVariableIsEmpty("ORVENTO_SHOTS"))
            preview.grab().save(qEnvironmentVariable("ORVENTO_SHOTS") + u"/preview.png"_qs);
        QCOMPARE(preview.pageCount(), 1);
        FileDialog::Script files;
        // The dialog script is created inside the callback, so it answers the save dialog that
        // savePdf opens.
        files.next(file);
        preview.savePdf();
    });
    GenerateFromTemplate(pattern, 1, db.person, 0, 0, 0);
    QVERIFY(shown);
    if (!qEnvironmentVariableIsEmpty("ORVENTO_SHOTS"))
        runTool(u"pdftoppm"_qs,
                {u"-r"_qs, u"60"_qs, u"-png"_qs, file, qEnvironmentVariable("ORVENTO_SHOTS") + u"/doc"_qs});
    // The logo is on the page: a blue area at the top right.
    const QString png = dir.filePath(u"page"_qs);
    runTool(u"pdftoppm"_qs, {u"-r"_qs, u"50"_qs, u"-png"_qs, file, png});
    const QImage page(png + u"-1.png"_qs);
    QVERIFY(!page.isNull());
    // At 50 dpi, 50 pixels in from the right edge and 30 down from the top, inside where the logo
    // is expected.
    const QColor topRight = page.pixelColor(page.width() - 20 - 30, 20 + 10);
    // Blue high and red low tell the logo apart from white paper and black text.
    QVERIFY2(topRight.blue() > 120 && topRight.red() < 80, qPrintable(topRight.name()));
    QVERIFY(pdfText(file).contains(u"Pani Anna Nowak-Kowalska ukończyła kurs."_qs));
}

void TestGenerate::printModeAsksForPrinter()
{
    DocumentDb db;
    const int pattern = db.addTemplate({{0, u"Do druku"_qs}});
    QStringList rowsWhileAsked;
    bool asked = false;
    // Mode 2 prints: the print dialog must appear while the run's rows exist, and rejecting it
    // removes them without any box.
    whenShown<QPrintDialog>(
        [&](QPrintDialog&) {
            asked = true;
            rowsWhileAsked = db.runContents();
        },
        Leave::Reject);
    Msg::Script boxes;
    GenerateFromTemplate(pattern, 2, db.person, 0, 0, 0);
    QVERIFY(asked);
    QCOMPARE(rowsWhileAsked, QStringList{u"Do druku"_qs});
    QCOMPARE(db.runRows(), 0);
    QVERIFY(boxes.shown.isEmpty());
}

void TestGenerate::documentFromTheLists_data()
{
    // caller 0: the trainings list, participants tab; 1: the students list's own command; 2: the
    // students list's courses tab.
    QTest::addColumn<int>("caller");
    QTest::addColumn<QStringList>("rows");
    const QStringList withCycle{u"Osoba: Nowak-Kowalska"_qs, u"Kurs: <Kurs spawania> <Sala A>"_qs};
    QTest::newRow("cycle list, participant") << 0 << withCycle;
    // From the person alone there is no cycle, so course and place print empty.
    QTest::newRow("participant list, person") << 1 << QStringList{u"Osoba: Nowak-Kowalska"_qs, u"Kurs: <> <>"_qs};
    QTest::newRow("participant list, course") << 2 << withCycle;
}

// "Dokument wg wzorca": the template picker, then the document with the ids
// of the row it was chosen on.
void TestGenerate::documentFromTheLists()
{
    QFETCH(int, caller);
    QFETCH(QStringList, rows);
    DocumentDb db;
    const int pattern = db.addTemplate({
        {1, u"Osoba: "_qs + data(u"Ps"_qs, u"PSurName"_qs)},
        {1, u"Kurs: <"_qs + data(u"Tr"_qs, u"TrName"_qs) + u"> <"_qs + data(u"Tpc"_qs, u"PlName"_qs) + u">"_qs},
    });
    QStringList shownRows;
    bool previewed = false;
    QTimer watch;
    watch.setInterval(20);
    // Polls like PreviewWatch but also reads the buffer rows before closing the preview.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* preview = qobject_cast<report::ReportPreview*>(QApplication::activeModalWidget())) {
            previewed = true;
            shownRows = db.runContents();
            preview->reject();
        }
    });
    watch.start();
    Msg::Script boxes;

    // Owns whichever list window is made, so it is destroyed at the end of the test.
    std::unique_ptr<ListWindow> window;
    QAction* command = nullptr;
    if (caller == 0) {
        auto* list = new Trainings;
        window.reset(list);
        list->resize(1200, 700);
        list->show();
        QTRY_VERIFY(list->loaded());
        QVERIFY(settled(*list));
        // Selects cycle 7, whose participants tab holds the enrolled person.
        QVERIFY(list->locate(7));
        list->detailTabs()->setCurrentWidget(list->participants());
        QVERIFY(settled(*list));
        command = list->participants()->command(u"StudDocumentItem"_qs);
    } else {
        auto* list = new Students;
        window.reset(list);
        list->resize(1200, 700);
        list->show();
        QTRY_VERIFY(list->loaded());
        QVERIFY(settled(*list));
        QVERIFY(list->locate(db.person));
        QVERIFY(settled(*list));
        command = caller == 1 ? list->command(u"DocumentItem"_qs) : list->courses()->command(u"CourseDocumentItem"_qs);
    }
    QVERIFY(command);
    bool picked = false;
    // The picker shows modally; choosing the template with GetBtn leads on to the preview, which
    // the timer above catches.
    whenShown<Prints>([&](Prints& w) {
        QVERIFY(settled(*w.list()));
        QVERIFY(w.list()->locate(pattern));
        w.list()->command(u"GetBtn"_qs)->trigger();
        picked = true;
    });
    // The picker and the preview both run inside this call.
    command->trigger();
    QVERIFY(picked);
    QVERIFY(previewed);
    QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.texts().join(u'\n')));
    QCOMPARE(shownRows, rows);
    QCOMPARE(db.runRows(), 0);
}

QTEST_MAIN(TestGenerate)
#include "test_generate.moc"
