/*
 * Tests the template list window (Prints) and TemplateFile's text exchange format: the number
 * encoding of text, export to a CR LF file with marker lines, import back into the database,
 * refusal of damaged or header-less files, reports on refused lines, deleting, and the picker.
 * Each test builds a TemplateDb fixture and opens a Window that triggers list commands by name.
 * FileDialog::Script and Msg::Script stand in for the file dialogs and message boxes, so the tests
 * can supply answers and check the texts shown. TemplateFile::setPause swaps real waits for a
 * recording hook. main also serves as a helper process: given --import-child it runs one import
 * and prints its progress, so that killedImportLeavesNothing can kill it partway through.
 */
#include "app/menu.h"
#include "core/clock.h"
#include "documents/prints.h"
#include "documents/templatefile.h"
#include "services/launchers.h"
#include "services/listwindow.h"
#include "tests/documents/templatedb.h"
#include "tests/support/listwait.h"
#include "tests/support/modal.h"
#include "tests/support/typing.h"
#include "ui/desktop.h"
#include "ui/filedialogs.h"
#include "ui/messages.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace testsupport;

namespace {

// Message texts the program shows. They are compared exactly with what Msg::Script records, so any
// change of wording on either side fails the tests.
const QString HeaderError = u"Błąd nagłówka wzorca!"_qs;
const QString ExportDone = u"Zakończono eksport wzorca"_qs;
const QString ImportDone = u"Koniec importu"_qs;
const QString Overwrite = u"Taki plik już istnieje, czy chcesz go zastąpić?"_qs;
const QString DeleteQuestion = u"Czy na pewno chcesz usunąć wzorzec?"_qs;

// Error texts for a file that is refused whole; whenever one of these shows, the database must
// stay unchanged.
const QString Damaged = u"Plik wzorca jest uszkodzony: jego ostatni wiersz jest niepełny. Nic nie zaimportowano."_qs;
const QString NoTemplate = u"W pliku nie ma wzorca (brak rodzaju, opisu i pozycji wzorca). Nic nie zaimportowano."_qs;
const QString ImportStopped = u"Import przerwano; nic nie zapisano."_qs;

// Placeholder marks inside a template text: a name sits between two Bel marks and a date name
// between two Sub marks. The format encodes them like any other character, as the "marks" row
// shows (7. and 26.).
const QChar Bel(0x0007);
const QChar Sub(0x001A);

// A line as text, NULL spelled out, so that lists of lines compare plainly.
QStringList described(const QList<QVariantHash>& lines)
{
    QStringList out;
    for (const QVariantHash& row : lines) {
        QStringList cells;
        // The column order is fixed, so two lists compare cell by cell. A missing key also prints
        // NULL, because value() then returns an invalid QVariant.
        for (const char* c :
             {"FSEQU", "FKIND", "CONTENT", "ALIGN", "FONT", "FONTR", "FONTB", "FONTI", "FONTU", "FONTS", "ASBARCODE"}) {
            const QVariant v = row.value(QString::fromLatin1(c));
            cells << (v.isNull() ? u"NULL"_qs : v.toString());
        }
        out << cells.join(u'|');
    }
    return out;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty array, which the caller's comparison then
    // reports as a mismatch.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // QVERIFY inside a helper marks the test failed and returns from this helper only.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The template list opened on its own, as the main menu opens it.
struct Window
{
    // Shows the window, then waits until it is exposed and its list has loaded, so row counts and
    // commands see real data.
    Window()
    {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(settled(*w.list()));
    }
    // Triggers a list command by its object name and waits for the list to settle again. By the
    // time this returns, the tests expect every box the command raised to be recorded.
    void run(const char* command)
    {
        w.list()->command(QString::fromLatin1(command))->trigger();
        QVERIFY(settled(*w.list()));
    }
    int rows() { return w.list()->model()->rowCount(); }
    Prints w;
};

// The template of the round trip: Polish letters, both placeholder marks, a
// TAB inside a text, a company header with no attributes at all, a barcode.
QList<TemplateLine> richLines()
{
    // Values follow the order sequence, kind, content, ALIGN, FONTR, FONTB, FONTI, FONTU, FONTS,
    // ASBARCODE and then FONT, as entry 5's exported line shows ("2\tArial\t36" for 2, 36,
    // "Arial"). Entry 1's empty braces become NULL columns, and entry 3 is the only one with the
    // barcode flag set.
    return {
        {1, 5, u"Nagłówek firmowy"_qs, {}, {}, {}, {}, {}, {}, {}},
        {2, 2, u"§"_qs, 1, 12, 1, 0, 0, 0, 0},
        {3, 1,
         u"Pan "_qs + Bel + u"Ps"_qs + Bel + u"PName"_qs + Bel + u" z "_qs + Bel + u"Tr"_qs + Bel + u"TrName"_qs + Bel +
             u", dnia "_qs + Sub + u"zDataShort"_qs + Sub + u" – zażółć gęślą jaźń ŻÓŁĆ"_qs,
         0, 10, 0, 1, 1, 0, 1},
        {4, 4, u"-"_qs, 0, 3, 0, 0, 0, 0, 0},
        {5, 0, u"Kolumna\tdruga \"w cudzysłowie\""_qs, 2, 36, 0, 0, 0, 1, 0, u"Arial"_qs},
        {6, 3, u" "_qs, 0, 10, 0, 0, 0, 0, 0},
    };
}

// A file of `count` text lines "Wiersz 1" … in the exchange format.
QByteArray longFile(int count)
{
    // Header: the two marker lines, the type line, the document type Długi, an empty description
    // line, then the lines marker.
    QByteArray bytes = "//---   Wzorzec   ---\r\n//---   Nag\xB3\xF3wek   ---\r\n49.\r\n" +
                       TemplateFile::encode(u"Długi"_qs).toLatin1() + "\r\n\r\n//---   Pozycje   ---\r\n";
    for (int i = 1; i <= count; ++i)
        bytes += QByteArray::number(i) + '\t' + QByteArray(i % 2 ? "1" : "0") + '\t' +
                 TemplateFile::encode(u"Wiersz %1 – treść"_qs.arg(i)).toLatin1() + "\t0\tArial\t10\t0\t0\t0\t0\r\n";
    return bytes;
}

// Imports through the template list as a user does.
void importFile(const QString& path)
{
    // The Window and the file script live only for this call, while a Msg::Script made by the
    // caller still records the boxes.
    Window win;
    FileDialog::Script files;
    files.next(path);
    win.run("ImportBtn");
}

// The helper process of killedImportLeavesNothing: imports FILE into the
// database DATABASE (host:path) and tells each line done on its output.
int importChild(const QString& database, const QString& path)
{
    // Returns 2 when the file or the standard output cannot be opened, and 0 otherwise, whatever
    // the import itself did.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    db::ConnectionParams params;
    // The argument is split at its first colon: the host comes before it, and everything after it,
    // colons included, is the database path.
    params.host = database.section(u':', 0, 0);
    params.database = database.section(u':', 1);
    params.route = db::ConnectionParams::Route::Remote;
    db::Database base;
    base.open(params);
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 2;
    // Each progress call prints the count of lines done on its own output line and flushes it at
    // once, so the parent can read it before the kill. The 2 ms sleep stretches 2,000 lines to
    // several seconds. Returning true lets the import go on.
    TemplateFile::importInto(base, file.readAll(), [&out](int done, int) {
        out.write(QByteArray::number(done) + '\n');
        out.flush();
        QThread::msleep(2);
        return true;
    });
    return 0;
}

} // namespace

// QtTest runs the private slots in the order they are declared, and each _data slot supplies the
// rows for the slot of the same name without the suffix.
class TestTemplateFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }

    void numberEncoding_data();
    void numberEncoding();
    void pausesWaitWithoutATestHook();
    void listShowsTemplatesAboveZero();
    void exportThenImportReproducesTheTemplate();
    void firstLineMustMatchExactly_data();
    void firstLineMustMatchExactly();
    void handMadeFileImports();
    void refusedLineIsReportedAndSkipped_data();
    void refusedLineIsReportedAndSkipped();
    void existingFileIsReplacedOnlyAfterYes();
    void fileErrorsAreShown();
    void deleteAsksAndTakesTheLines();
    void pickerReturnsChosenTemplateOrZero();
    void menuItemOpensTheList();
    void emptyTypeLineImportsAsTextOnly();
    void damagedFileIsRefusedWhole_data();
    void damagedFileIsRefusedWhole();
    void cancelledImportLeavesNothing();
    void killedImportLeavesNothing();
    void longLineGivesABoxThatFitsTheScreen();
};

void TestTemplateFile::numberEncoding_data()
{
    // Each character becomes the decimal value of its UTF-16 code unit followed by a dot. For
    // example, "abc" gives 97.98.99., Ł gives 321., and a character outside the BMP gives two
    // numbers, one for each surrogate. An empty text encodes to nothing.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("abc") << u"abc"_qs << u"97.98.99."_qs;
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("polish") << u"Łódź"_qs << u"321.243.100.378."_qs;
    QTest::newRow("marks") << (QString(Bel) + Sub) << u"7.26."_qs;
    QTest::newRow("surrogates") << QString::fromUtf16(u"\U0001F600") << u"55357.56832."_qs;
}

void TestTemplateFile::numberEncoding()
{
    QFETCH(QString, text);
    QFETCH(QString, encoded);
    QCOMPARE(TemplateFile::encode(text), encoded);
    QCOMPARE(TemplateFile::decode(encoded), text);
    // Digits after the last "." are lost; other characters are no part of a number.
    QCOMPARE(TemplateFile::decode(encoded + u"65"_qs), text);
    // Characters other than digits and dots are skipped while the digits around them join, so "6
    // 5." reads as 65, "x66." as 66, and ".." adds nothing, giving AB.
    QCOMPARE(TemplateFile::decode(u"6 5.x66.."_qs), u"AB"_qs);
    // A number above the 16-bit range yields no character, so 70000. is dropped and only 65.
    // remains.
    QCOMPARE(TemplateFile::decode(u"70000.65."_qs), u"A"_qs);
}

void TestTemplateFile::pausesWaitWithoutATestHook()
{
    // The other tests record the pauses; the program really waits.
    TemplateFile::setPause({});
    QElapsedTimer clock;
    clock.start();
    TemplateFile::pause(TemplateFile::PauseAfterNewTemplate);
    // PauseAfterNewTemplate is in milliseconds; the recorded call below shows that it is 500.
    QVERIFY(clock.elapsed() >= TemplateFile::PauseAfterNewTemplate);
    QList<int> recorded;
    // With a hook installed, pause only passes the length to it. Clearing the hook afterwards
    // leaves the plain behaviour for later tests.
    TemplateFile::setPause([&](int ms) { recorded.append(ms); });
    TemplateFile::pause(TemplateFile::PauseAfterNewTemplate);
    TemplateFile::setPause({});
    QCOMPARE(recorded, QList<int>{500});
}

void TestTemplateFile::listShowsTemplatesAboveZero()
{
    TemplateDb db;
    // A template with id 0 does not appear in the list, so only template 3 makes a row.
    db.addTemplate(0, 0, u"Ukryty"_qs, {}, {});
    db.addTemplate(3, 1, u"Umowa"_qs, u"Opis umowy"_qs, {});
    Window win;
    QCOMPARE(win.w.windowTitle(), u"Wzorce wydruków umów, gwarancji i innych"_qs);
    QCOMPARE(win.rows(), 1);
    QStringList captions;
    for (int c = 0; c < win.w.list()->model()->columnCount(); ++c)
        captions << win.w.list()->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(captions, (QStringList{u"Rodzaj dokumentu"_qs, u"Opis dokumentu"_qs, u"Data utworzenia"_qs,
                                    u"Data ost. edycji"_qs, u"Ostatnio edytował"_qs}));
    // GetBtn stays hidden when the list is opened from here; it is visible when the list serves as
    // a picker (see pickerReturnsChosenTemplateOrZero).
    QVERIFY(!win.w.list()->command(u"GetBtn"_qs)->isVisible());
    // placement turns a screen size into a window rect. A 1024x768 screen leaves 100 pixels on
    // each side (824 = 1024 - 200), and a 1920x1080 screen leaves 150 (1620 = 1920 - 300, 780 =
    // 1080 - 300).
    QCOMPARE(Prints::placement({1024, 768}), QRect(100, 100, 824, 568));
    QCOMPARE(Prints::placement({1920, 1080}), QRect(150, 150, 1620, 780));

    // Desktop::Script records the page the help command asks to open, instead of opening it.
    Desktop::Script desktop;
    win.run("HelpBtn");
    QCOMPARE(desktop.opened.value(0).path(), Prints::HelpPagePath);
}

void TestTemplateFile::exportThenImportReproducesTheTemplate()
{
    TemplateDb db;
    // Template 7, of type 3, has Polish letters in both its document type and its description.
    db.addTemplate(7, 3, u"Umowa – żółć"_qs, u"Zażółć gęślą jaźń ŁÓDŹ"_qs, richLines());
    QTemporaryDir dir;
    const QString path = dir.filePath(u"wzór.csv"_qs);
    Window win;
    // The scripts must exist before the command runs: the file dialog answers with path, and the
    // message script records the boxes.
    Msg::Script msgs;
    FileDialog::Script files;
    files.next(path);
    win.run("ExportBtn");
    QCOMPARE(msgs.texts(), QStringList{ExportDone});
    // The save dialog proposes the name Wzorzec and a CSV text filter.
    QCOMPARE(files.proposals, QStringList{u"Wzorzec"_qs});
    QVERIFY(files.filters.value(0).startsWith(u"Plik tekstowy CSV"_qs));

    // The bytes: CR LF everywhere, ASCII everywhere but the second marker
    // line, which is Windows-1250.
    const QByteArray bytes = readAll(path);
    QVERIFY(bytes.endsWith("\r\n"));
    // chopped(1) drops the final LF so that the split yields no empty last item; each piece then
    // still ends in its CR.
    const QList<QByteArray> lines = bytes.chopped(1).split('\n');
    // Six header lines (two markers, type, document type, description, lines marker) plus the six
    // template lines.
    QCOMPARE(lines.size(), 6 + 6);
    for (int i = 0; i < lines.size(); ++i) {
        QVERIFY2(lines[i].endsWith('\r'), qPrintable(QString::number(i)));
        const QByteArray line = lines[i].chopped(1);
        QVERIFY(!line.contains('\r'));
        if (i != 1)
            for (char c : line)
                QVERIFY2(uchar(c) < 128, qPrintable(QString::number(i)));
    }
    QCOMPARE(lines[0], QByteArray("//---   Wzorzec   ---\r"));
    QCOMPARE(lines[1], QByteArray("//---   Nag\xB3\xF3wek   ---\r"));
    QCOMPARE(lines[2], QByteArray("51.\r"));
    QCOMPARE(lines[5], QByteArray("//---   Pozycje   ---\r"));
    // A line without attributes keeps all seven attribute fields empty, so its content is followed
    // by exactly seven tabs.
    QCOMPARE(lines[6], QByteArray("1\t5\t") + TemplateFile::encode(u"Nagłówek firmowy"_qs).toLatin1() +
                           QByteArray("\t\t\t\t\t\t\t\r"));
    // In the file the font name sits between alignment and size, and no barcode field is written,
    // so a record has ten fields.
    QCOMPARE(lines[10], QByteArray("5\t0\t") + TemplateFile::encode(richLines()[4].content).toLatin1() +
                            QByteArray("\t2\tArial\t36\t0\t0\t0\t1\r"));

    msgs.clear();
    files.next(path);
    win.run("ImportBtn");
    QCOMPARE(msgs.texts(), QStringList{ImportDone});
    // The import adds a second template next to template 7.
    QCOMPARE(win.rows(), 2);
    // Of the two templates, the imported one is whichever does not have id 7.
    const QVariantHash made = db.row(u"Select * From PATTERN Where ID_PATTERN<>7"_qs);
    const int newId = made.value(u"ID_PATTERN"_qs).toInt();
    QCOMPARE(made.value(u"PATTERN_TYPE"_qs).toInt(), 3);
    QCOMPARE(made.value(u"DOC_TYPE"_qs).toString(), u"Umowa – żółć"_qs);
    QCOMPARE(made.value(u"DESCRIPTION"_qs).toString(), u"Zażółć gęślą jaźń ŁÓDŹ"_qs);
    QCOMPARE(made.value(u"ID_COMPANY"_qs).toInt(), 1);
    QCOMPARE(made.value(u"DATE_C"_qs).toDate(), rt::today());
    // TEMP holds today's date in the locale's short format, followed by "import".
    QCOMPARE(made.value(u"TEMP"_qs).toString(), QLocale().toString(rt::today(), QLocale::ShortFormat) + u"import"_qs);

    // Everything comes back but the barcode flag.
    QList<QVariantHash> expected = db.lines(7);
    for (QVariantHash& row : expected)
        row.insert(u"ASBARCODE"_qs, QVariant());
    QCOMPARE(described(db.lines(newId)), described(expected));
    QVERIFY(db.pauses.isEmpty()); // the import runs in one transaction on a worker and does not wait
}

void TestTemplateFile::firstLineMustMatchExactly_data()
{
    // Each row spoils only the first line; the rest of the file is one that would import.
    QTest::addColumn<QByteArray>("first");
    QTest::newRow("one blank more") << QByteArray("//---    Wzorzec   ---");
    QTest::newRow("one blank less") << QByteArray("//---  Wzorzec   ---");
    QTest::newRow("trailing blank") << QByteArray("//---   Wzorzec   --- ");
    QTest::newRow("leading blank") << QByteArray(" //---   Wzorzec   ---");
    // A byte-order mark in front is not skipped; it also counts as a mismatch.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF//---   Wzorzec   ---");
    // An empty file fails on the header as well, with HeaderError rather than NoTemplate.
    QTest::newRow("empty file") << QByteArray();
}

void TestTemplateFile::firstLineMustMatchExactly()
{
    QFETCH(QByteArray, first);
    TemplateDb db;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"w.csv"_qs);
    // An empty row writes an empty file. Otherwise the spoiled line heads an otherwise valid file.
    writeAll(path, first.isEmpty() ? QByteArray()
                                   : first + "\r\n//---   Nag\xB3\xF3wek   ---\r\n48.\r\n65.\r\n66.\r\n"
                                             "//---   Pozycje   ---\r\n1\t0\t67.\t0\t\t10\t0\t0\t0\t0\r\n");
    // snapshot captures the database contents, so comparing the two snapshots shows that nothing
    // was written.
    const auto before = db.snapshot();
    Window win;
    Msg::Script msgs;
    FileDialog::Script files;
    files.next(path);
    win.run("ImportBtn");
    QCOMPARE(msgs.texts(), QStringList{HeaderError});
    QCOMPARE(msgs.shown.value(0).kind, Msg::Kind::Error);
    QCOMPARE(db.snapshot(), before);
    QVERIFY(db.pauses.isEmpty());
}

void TestTemplateFile::handMadeFileImports()
{
    TemplateDb db;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"recznie.txt"_qs);
    // Written from the description of the format, byte by byte: type 1,
    // "Umowa", "Łódź"; a company header with empty attributes; a bold centred
    // paragraph; a data line with a person placeholder and a date placeholder,
    // two fields too many; a text whose last number lacks its "."; an empty
    // line left by hand.
    writeAll(path, "//---   Wzorzec   ---\r\n"
                   "//---   Nag\xB3\xF3wek   ---\r\n"
                   "49.\r\n"
                   "85.109.111.119.97.\r\n"
                   "321.243.100.378.\r\n"
                   "//---   Pozycje   ---\r\n"
                   "1\t5\t78.97.103.322.243.119.101.107.32.102.105.114.109.111.119.121.\t\t\t\t\t\t\t\r\n"
                   "2\t2\t167.\t1\t\t12\t1\t0\t0\t0\r\n"
                   "3\t1\t80.97.110.32.7.80.115.7.80.78.97.109.101.7.32.100.110.105.97.32.26.122.68.97.116.97.83.104."
                   "111.114.116.26.\t0\tArial\t10\t0\t1\t0\t0\tEXTRA\t99\r\n"
                   "\r\n"
                   "4\t0\t65.66.67\t2\t\t8\t0\t0\t1\t1\r\n");
    // The Window is opened only after the file exists, and the scripts are set up before the
    // import command.
    Window win;
    Msg::Script msgs;
    FileDialog::Script files;
    files.next(path);
    win.run("ImportBtn");
    QCOMPARE(msgs.texts(), QStringList{ImportDone});
    const QVariantHash made = db.row(u"Select * From PATTERN"_qs);
    QCOMPARE(made.value(u"PATTERN_TYPE"_qs).toInt(), 1);
    QCOMPARE(made.value(u"DOC_TYPE"_qs).toString(), u"Umowa"_qs);
    QCOMPARE(made.value(u"DESCRIPTION"_qs).toString(), u"Łódź"_qs);
    const QStringList expected{
        u"1|5|Nagłówek firmowy|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL"_qs,
        u"2|2|§|1|NULL|12|1|0|0|0|NULL"_qs,
        u"3|1|Pan "_qs + Bel + u"Ps"_qs + Bel + u"PName"_qs + Bel + u" dnia "_qs + Sub + u"zDataShort"_qs + Sub +
            u"|0|Arial|10|0|1|0|0|NULL"_qs,
        u"4|0|AB|2|NULL|8|0|0|1|1|NULL"_qs,
    };
    QCOMPARE(described(db.lines(made.value(u"ID_PATTERN"_qs).toInt())), expected);
}

void TestTemplateFile::refusedLineIsReportedAndSkipped_data()
{
    QTest::addColumn<QByteArray>("badLine");
    QTest::addColumn<QString>("shownContent");
    // A kind that is not a number is refused, and the box shows the refused line's content decoded
    // (ZLE).
    QTest::newRow("kind not a number") << QByteArray("2\tx\t90.76.69.") << u"ZLE"_qs;
    // A content of 1,501 characters is refused as too long; the box then shows the whole decoded
    // text.
    const QString longText(1501, u'a');
    QTest::newRow("text too long") << (QByteArray("2\t0\t") + TemplateFile::encode(longText).toLatin1() +
                                       QByteArray("\t0\t\t10\t0\t0\t0\t0"))
                                   << longText;
}

void TestTemplateFile::refusedLineIsReportedAndSkipped()
{
    QFETCH(QByteArray, badLine);
    QFETCH(QString, shownContent);
    TemplateDb db;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"w.csv"_qs);
    // Records 1 and 3 are valid and the bad line sits between them; the description line is empty.
    writeAll(path, "//---   Wzorzec   ---\r\n//---   Nag\xB3\xF3wek   ---\r\n48.\r\n65.\r\n\r\n"
                   "//---   Pozycje   ---\r\n1\t0\t49.\t0\t\t10\t0\t0\t0\t0\r\n" +
                       badLine + "\r\n3\t0\t51.\t0\t\t10\t0\t0\t0\t0\r\n");
    Window win;
    Msg::Script msgs;
    FileDialog::Script files;
    files.next(path);
    win.run("ImportBtn");
    // One box for the refused line, then the closing ImportDone box.
    QCOMPARE(msgs.shown.size(), 2);
    // The box text is the decoded content, a blank line, and then the reason the server gave.
    QVERIFY(msgs.shown[0].text.startsWith(shownContent + u"\n\n"_qs));
    QVERIFY(msgs.shown[0].text.size() > shownContent.size() + 2); // the server's reason follows
    QCOMPARE(msgs.shown[1].text, ImportDone);
    const int id = db.scalar(u"Select ID_PATTERN From PATTERN"_qs).toInt();
    QStringList contents;
    for (const QVariantHash& row : db.lines(id))
        contents << row.value(u"CONTENT"_qs).toString();
    // The lines around the refused one are kept: the import goes past a refused line instead of
    // dropping the template.
    QCOMPARE(contents, (QStringList{u"1"_qs, u"3"_qs}));
    QVERIFY(db.pauses.isEmpty());
}

void TestTemplateFile::existingFileIsReplacedOnlyAfterYes()
{
    TemplateDb db;
    // One template with a single line, so the export has something to write.
    db.addTemplate(2, 0, u"A"_qs, {}, {{1, 0, u"x"_qs}});
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Wzorzec.csv"_qs);
    // A file already exists at the chosen path, holding other bytes.
    writeAll(path, "stare");
    Window win;
    Msg::Script msgs;
    FileDialog::Script files;
    files.next(path);
    // Answering No to the overwrite question leaves the old bytes untouched and shows no
    // ExportDone.
    msgs.answer(false);
    win.run("ExportBtn");
    QCOMPARE(msgs.texts(), QStringList{Overwrite});
    QCOMPARE(msgs.shown[0].kind, Msg::Kind::WarningYesNo);
    QCOMPARE(readAll(path), QByteArray("stare"));

    msgs.clear();
    files.next(path);
    msgs.answer(true);
    win.run("ExportBtn");
    QCOMPARE(msgs.texts(), (QStringList{Overwrite, ExportDone}));
    QVERIFY(readAll(path).startsWith("//---   Wzorzec   ---\r\n"));

    // A cancelled dialog does nothing.
    msgs.clear();
    // No path is queued, so both file dialogs come back cancelled and no box shows.
    win.run("ExportBtn");
    win.run("ImportBtn");
    QVERIFY(msgs.texts().isEmpty());
}

void TestTemplateFile::fileErrorsAreShown()
{
    TemplateDb db;
    db.addTemplate(2, 0, u"A"_qs, {}, {{1, 0, u"x"_qs}});
    QTemporaryDir dir;
    Window win;
    Msg::Script msgs;
    FileDialog::Script files;
    // A folder that does not exist makes the export fail with a single error box and no
    // ExportDone.
    files.next(dir.filePath(u"brak/w.csv"_qs));
    win.run("ExportBtn");
    QCOMPARE(msgs.shown.size(), 1);
    QCOMPARE(msgs.shown[0].kind, Msg::Kind::Error);
    QVERIFY(!msgs.contains(ExportDone));

    msgs.clear();
    const auto before = db.snapshot();
    // A file that does not exist fails the import before anything is written.
    files.next(dir.filePath(u"nie-ma.csv"_qs));
    win.run("ImportBtn");
    QCOMPARE(msgs.shown.size(), 1);
    QCOMPARE(msgs.shown[0].kind, Msg::Kind::Error);
    QVERIFY(!msgs.contains(ImportDone));

    // Cut off after the marker lines: no template in it, nothing is written.
    msgs.clear();
    const QString cut = dir.filePath(u"cut.csv"_qs);
    // Only the two marker lines are present: the type, the document type and the description are
    // all missing.
    writeAll(cut, "//---   Wzorzec   ---\r\n//---   Nag\xB3\xF3wek   ---\r\n");
    files.next(cut);
    win.run("ImportBtn");
    QCOMPARE(msgs.texts(), QStringList{NoTemplate});
    QCOMPARE(msgs.shown[0].kind, Msg::Kind::Error);
    QCOMPARE(db.snapshot(), before);
}

void TestTemplateFile::deleteAsksAndTakesTheLines()
{
    TemplateDb db;
    db.addTemplate(4, 0, u"A"_qs, {}, {{1, 0, u"x"_qs}, {2, 0, u"y"_qs}});
    db.addTemplate(5, 0, u"B"_qs, {}, {{1, 0, u"z"_qs}});
    Window win;
    // locate makes template 4 the current row, so DelBtn acts on it.
    win.w.list()->locate(4);
    Msg::Script msgs;
    // The question is preselected to No, and answering No keeps both rows.
    msgs.answer(false);
    win.run("DelBtn");
    QCOMPARE(msgs.texts(), QStringList{DeleteQuestion});
    QCOMPARE(msgs.shown[0].kind, Msg::Kind::Question);
    QCOMPARE(msgs.shown[0].preselect, Msg::Preselect::No);
    QCOMPARE(win.rows(), 2);

    msgs.answer(true);
    win.run("DelBtn");
    QCOMPARE(win.rows(), 1);
    // Yes removes the template together with its FPATTERN lines, while template 5's line stays.
    QCOMPARE(db.scalar(u"Select Count(*) From FPATTERN Where ID_PATTERN=4"_qs).toInt(), 0);
    QCOMPARE(db.scalar(u"Select Count(*) From FPATTERN Where ID_PATTERN=5"_qs).toInt(), 1);
}

void TestTemplateFile::pickerReturnsChosenTemplateOrZero()
{
    TemplateDb db;
    db.addTemplate(4, 0, u"A"_qs, {}, {});
    db.addTemplate(9, 0, u"B"_qs, {}, {});
    bool shown = false;
    // whenShown arranges the callback for the next Prints window, which SelectTemplate then opens
    // as a picker.
    whenShown<Prints>([&](Prints& w) {
        QVERIFY(settled(*w.list()));
        shown = w.list()->command(u"GetBtn"_qs)->isVisible();
        w.list()->locate(9);
        // Double-clicking a row picks it, so SelectTemplate yields 9.
        doubleClickRow(w.list()->grid(), w.list()->currentRow());
    });
    QCOMPARE(SelectTemplate().value_or(0), 9);
    QVERIFY(shown);

    whenShown<Prints>([&](Prints& w) {
        QVERIFY(settled(*w.list()));
        // GetBtn takes whatever row is current; only a positive id is required.
        w.list()->command(u"GetBtn"_qs)->trigger();
    });
    QVERIFY(SelectTemplate().value_or(0) > 0);

    whenShown<Prints>([&](Prints& w) {
        QVERIFY(settled(*w.list()));
        w.list()->command(u"CloseBtn"_qs)->trigger();
    });
    // Closing without a choice yields 0 through value_or, whether the result is empty or holds 0.
    QCOMPARE(SelectTemplate().value_or(0), 0);
    whenShown<Prints>([&](Prints& w) { QVERIFY(settled(*w.list())); }); // closed by its frame
    QCOMPARE(SelectTemplate().value_or(0), 0);
}

void TestTemplateFile::menuItemOpensTheList()
{
    TemplateDb db;
    db.addTemplate(4, 0, u"A"_qs, {}, {});
    Menu menu;
    // The menu item is looked up by its object name; it must be enabled and bound to Ctrl+W.
    auto* item = menu.findChild<QAction*>(u"PatternsItem"_qs);
    QVERIFY(item->isEnabled());
    QCOMPARE(item->shortcut(), QKeySequence(u"Ctrl+W"_qs));
    int rows = -1;
    whenShown<Prints>([&](Prints& w) {
        QVERIFY(settled(*w.list()));
        rows = w.list()->model()->rowCount();
    });
    // Triggering the item opens the list, and the callback sees the one template as one row.
    item->trigger();
    QCOMPARE(rows, 1);
}

// An empty type line imports: the type column takes no NULL, so the
// template becomes "Tylko tekst" (0), the type a new template starts with.
void TestTemplateFile::emptyTypeLineImportsAsTextOnly()
{
    TemplateDb db;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"bez-rodzaju.csv"_qs);
    // The type line is left empty, while the document type and description lines follow it.
    writeAll(path, "//---   Wzorzec   ---\r\n//---   Nag\xB3\xF3wek   ---\r\n\r\n65.\r\n\r\n"
                   "//---   Pozycje   ---\r\n1\t0\t67.\t0\t\t10\t0\t0\t0\t0\r\n");
    Msg::Script msgs;
    importFile(path);
    QCOMPARE(msgs.texts(), QStringList{ImportDone});
    const QVariantHash made = db.row(u"Select * From PATTERN"_qs);
    // Compared with QVariant(0), so a NULL type would fail here.
    QCOMPARE(made.value(u"PATTERN_TYPE"_qs), QVariant(0));
    QCOMPARE(made.value(u"DOC_TYPE"_qs).toString(), u"A"_qs);
    QCOMPARE(db.lines(made.value(u"ID_PATTERN"_qs).toInt()).size(), 1);
}

void TestTemplateFile::damagedFileIsRefusedWhole_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    // A complete 20-line file that the rows below cut in different places.
    const QByteArray whole = longFile(20);
    // Cut inside the record of line 12.
    const qsizetype line12 = whole.indexOf("12\t0\t");
    QTest::newRow("cut inside line 12 of 20") << whole.left(line12 + 12) << Damaged;
    // Cuts two bytes into the first "68." of the file, so the line ends in a number without its
    // dot and without a line end.
    QTest::newRow("cut inside the description") << whole.left(whole.indexOf("68.") + 2) << Damaged;
    // Drops only the final CR LF. The last record is complete but unterminated, and that still
    // counts as damaged.
    QTest::newRow("last line end missing") << whole.chopped(2) << Damaged;
    // Files that end cleanly but never reach a template line give NoTemplate instead of Damaged.
    QTest::newRow("only the first line") << QByteArray("//---   Wzorzec   ---\r\n") << NoTemplate;
    QTest::newRow("first lines without the lines marker")
        << QByteArray("//---   Wzorzec   ---\r\n//---   Nag\xB3\xF3wek   ---\r\n49.\r\n65.\r\n") << NoTemplate;
}

// A file that was cut off or holds no template writes nothing at all.
void TestTemplateFile::damagedFileIsRefusedWhole()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    TemplateDb db;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"w.csv"_qs);
    writeAll(path, bytes);
    const auto before = db.snapshot();
    Msg::Script msgs;
    importFile(path);
    QCOMPARE(msgs.texts(), QStringList{message});
    QCOMPARE(msgs.shown[0].kind, Msg::Kind::Error);
    // Nothing is written, not even the lines that came before the cut.
    QCOMPARE(db.snapshot(), before);
}

// The import runs with a progress dialog whose "Anuluj" stops it, also
// while its statement waits for another workstation: nothing is kept.
void TestTemplateFile::cancelledImportLeavesNothing()
{
    TemplateDb db;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"w.csv"_qs);
    writeAll(path, longFile(50));
    // Another workstation is in the middle of writing template 1: the
    // import's template row waits for it.
    const auto other = db.secondConnection();
    // The uncommitted insert of id 1 in the other transaction makes the import's own template row
    // wait until that transaction ends.
    other->startTransaction();
    db::Query hold(other.get());
    hold.setSql(u"Insert Into PATTERN (ID_PATTERN,ID_COMPANY,PATTERN_TYPE,DOC_TYPE) Values (1,1,0,'obcy')"_qs);
    hold.exec();

    Window win;
    Msg::Script msgs;
    bool cancelled = false;
    // The callback runs when the progress dialog opens. It lets the blocked worker wait for 300 ms
    // and then clicks Anuluj.
    whenShown<QProgressDialog>([&](QProgressDialog& progress) {
        QCOMPARE(progress.objectName(), u"ImportProgress"_qs);
        QTest::qWait(300); // the worker waits for the other workstation meanwhile
        auto* cancel = progress.findChild<QPushButton*>();
        QVERIFY(cancel);
        QCOMPARE(cancel->text(), u"Anuluj"_qs);
        QTest::mouseClick(cancel, Qt::LeftButton);
        cancelled = true;
    });
    QElapsedTimer clock;
    clock.start();
    FileDialog::Script files;
    files.next(path);
    win.run("ImportBtn");
    QVERIFY(cancelled);
    // Cancelling must end the command within 5 seconds, even though the worker's statement is
    // still blocked.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(msgs.texts(), QStringList{ImportStopped});
    // The other transaction is rolled back only after the cancel, so the counts below see nothing
    // from either side.
    other->rollback();
    QCOMPARE(db.scalar(u"Select Count(*) From PATTERN"_qs).toInt(), 0);
    QCOMPARE(db.scalar(u"Select Count(*) From FPATTERN"_qs).toInt(), 0);

    // Without the other workstation the same file imports whole.
    msgs.clear();
    importFile(path);
    QCOMPARE(msgs.texts(), QStringList{ImportDone});
    // All 50 lines arrive once nothing blocks the import.
    QCOMPARE(db.scalar(u"Select Count(*) From FPATTERN"_qs).toInt(), 50);
}

// A program killed in the middle of an import (here a helper process
// killed with SIGKILL after 285 of 2,000 lines) leaves no template behind.
void TestTemplateFile::killedImportLeavesNothing()
{
    // Runs only when the environment names a test server; otherwise the test is skipped.
    const QString server = qEnvironmentVariable("ORVENTO_TEST_SERVER");
    if (server.isEmpty())
        QSKIP("ORVENTO_TEST_SERVER is not set");
    TestDatabase tdb;
    SharedFolder shared;
    // The database copy goes into a shared folder, and the server opens it by that path.
    const QString path = shared.path() + u"/wzorce.fdb"_qs;
    QVERIFY(QFile::copy(tdb.path(), path));
    // 0x6666 combines the Qt flags for read and write by owner, user, group and others.
    QFile::setPermissions(path, QFileDevice::Permissions(0x6666));
    const QString file = shared.path() + u"/dlugi.csv"_qs;
    writeAll(file, longFile(2000));

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The same test binary is started with --import-child, and main passes it on to importChild.
    child.start(QCoreApplication::applicationFilePath(), {u"--import-child"_qs, server + u':' + path, file});
    QVERIFY(child.waitForStarted());
    int done = 0;
    QByteArray pending;
    // Reads progress until 285 lines are done or the child stops. A partial line stays in pending
    // until its newline arrives, and done keeps the last complete count.
    while (done < 285 && child.state() == QProcess::Running) {
        child.waitForReadyRead(10000);
        pending += child.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            done = pending.left(end).toInt();
            pending.remove(0, end + 1);
        }
    }
    // The child must be past 285 lines but short of all 2,000, so that the kill lands mid-import.
    QVERIFY2(done >= 285 && done < 2000, qPrintable(QString::number(done)));
    // kill sends SIGKILL on Unix, which gives the child no chance to roll back on its own.
    child.kill();
    QVERIFY(child.waitForFinished());

    db::ConnectionParams params;
    params.host = server;
    params.database = path;
    params.route = db::ConnectionParams::Route::Remote;
    db::Database base;
    base.open(params);
    const auto count = [&base](const QString& sql) {
        db::Query q(&base);
        q.setSql(sql);
        q.open();
        // Yields -1 when the query returns no row.
        return q.next() ? q.value(0).toInt() : -1;
    };
    // The server notices the lost attachment; its transaction never counts.
    QTRY_COMPARE_WITH_TIMEOUT(count(u"Select Count(*) From FPATTERN"_qs), 0, 10000);
    QCOMPARE(count(u"Select Count(*) From PATTERN"_qs), 0);
}

// A refused line of 900 KB gives a box that fits on the screen.
void TestTemplateFile::longLineGivesABoxThatFitsTheScreen()
{
    TemplateDb db;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"w.csv"_qs);
    QString huge;
    // 300,000 letters repeating a to z. Each letter encodes as two or three digits plus a dot, so
    // the line exceeds 900,000 bytes.
    for (int i = 0; i < 300000; ++i)
        huge += QChar(u'a' + i % 26);
    writeAll(path, "//---   Wzorzec   ---\r\n//---   Nag\xB3\xF3wek   ---\r\n48.\r\n65.\r\n\r\n"
                   "//---   Pozycje   ---\r\n1\t0\t" +
                       TemplateFile::encode(huge).toLatin1() + "\t0\t\t10\t0\t0\t0\t0\r\n");
    QVERIFY(QFileInfo(path).size() > 900000);
    QSize boxSize;
    QString boxText;
    // No script: real boxes show.
    QTimer watch;
    watch.setInterval(20);
    // Every 20 ms, looks for a modal message box. The first one found is given 50 ms to lay out
    // before its size and text are recorded. Every box found is accepted so that the import can go
    // on.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            if (boxSize.isEmpty()) {
                QTest::qWait(50);
                boxSize = box->size();
                boxText = box->text();
                // If the environment names a folder for screenshots, a picture of the box is saved
                // there.
                if (!qEnvironmentVariableIsEmpty("ORVENTO_SHOTS"))
                    box->grab().save(qEnvironmentVariable("ORVENTO_SHOTS") + u"/long_line_box.png"_qs);
            }
            box->accept();
        }
    });
    watch.start();
    Window win;
    FileDialog::Script files;
    files.next(path);
    win.run("ImportBtn");
    QVERIFY(!boxSize.isEmpty());
    // availableSize leaves out the areas of the screen the desktop reserves.
    const QSize screen = QApplication::primaryScreen()->availableSize();
    QVERIFY2(boxSize.width() <= screen.width() && boxSize.height() <= screen.height(),
             qPrintable(u"%1x%2"_qs.arg(boxSize.width()).arg(boxSize.height())));
    // The text is cut far below the 300,000 letters but still starts with the first 80 of them.
    QVERIFY(boxText.size() < 10000);
    QVERIFY(boxText.startsWith(huge.left(80)));
}

int main(int argc, char** argv)
{
    // With --import-child and two more arguments, the binary acts as the helper of
    // killedImportLeavesNothing under a QCoreApplication without widgets, and exits with
    // importChild's code.
    if (argc == 4 && qstrcmp(argv[1], "--import-child") == 0) {
        QCoreApplication app(argc, argv);
        return importChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QApplication app(argc, argv);
    // AA_Use96Dpi makes the application use 96 DPI whatever the screen reports.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestTemplateFile test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_templatefile.moc"
