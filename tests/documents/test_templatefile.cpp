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
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;

namespace {

const QString HeaderError = u"Błąd nagłówka wzorca!"_qs;
const QString ExportDone = u"Zakończono eksport wzorca"_qs;
const QString ImportDone = u"Koniec importu"_qs;
const QString Overwrite = u"Taki plik już istnieje, czy chcesz go zastąpić?"_qs;
const QString DeleteQuestion = u"Czy na pewno chcesz usunąć wzorzec?"_qs;

const QChar Bel(0x0007);
const QChar Sub(0x001A);

// A line as text, NULL spelled out, so that lists of lines compare plainly.
QStringList described(const QList<QVariantHash>& lines)
{
    QStringList out;
    for (const QVariantHash& row : lines) {
        QStringList cells;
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
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The template list opened on its own, as the main menu opens it.
struct Window
{
    Window()
    {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(settled(*w.list()));
    }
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

} // namespace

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
};

void TestTemplateFile::numberEncoding_data()
{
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
    QCOMPARE(TemplateFile::decode(u"6 5.x66.."_qs), u"AB"_qs);
    QCOMPARE(TemplateFile::decode(u"70000.65."_qs), u"A"_qs);
}

void TestTemplateFile::pausesWaitWithoutATestHook()
{
    // The other tests record the pauses; the program really waits.
    TemplateFile::setPause({});
    QElapsedTimer clock;
    clock.start();
    TemplateFile::pause(TemplateFile::PauseAfterLine);
    QVERIFY(clock.elapsed() >= TemplateFile::PauseAfterLine);
    QList<int> recorded;
    TemplateFile::setPause([&](int ms) { recorded.append(ms); });
    TemplateFile::pause(TemplateFile::PauseAfterTemplate);
    TemplateFile::setPause({});
    QCOMPARE(recorded, QList<int>{250});
}

void TestTemplateFile::listShowsTemplatesAboveZero()
{
    TemplateDb db;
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
    QVERIFY(!win.w.list()->command(u"GetBtn"_qs)->isVisible());
    QCOMPARE(Prints::placement({1024, 768}), QRect(100, 100, 824, 568));
    QCOMPARE(Prints::placement({1920, 1080}), QRect(150, 150, 1620, 780));

    Desktop::Script desktop;
    win.run("HelpBtn");
    QCOMPARE(desktop.opened.value(0).path(), Prints::HelpPagePath);
}

void TestTemplateFile::exportThenImportReproducesTheTemplate()
{
    TemplateDb db;
    db.addTemplate(7, 3, u"Umowa – żółć"_qs, u"Zażółć gęślą jaźń ŁÓDŹ"_qs, richLines());
    QTemporaryDir dir;
    const QString path = dir.filePath(u"wzór.csv"_qs);
    Window win;
    Msg::Script msgs;
    FileDialog::Script files;
    files.next(path);
    win.run("ExportBtn");
    QCOMPARE(msgs.texts(), QStringList{ExportDone});
    QCOMPARE(files.proposals, QStringList{u"Wzorzec"_qs});
    QVERIFY(files.filters.value(0).startsWith(u"Plik tekstowy CSV"_qs));

    // The bytes: CR LF everywhere, ASCII everywhere but the second marker
    // line, which is Windows-1250.
    const QByteArray bytes = readAll(path);
    QVERIFY(bytes.endsWith("\r\n"));
    const QList<QByteArray> lines = bytes.chopped(1).split('\n');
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
    QCOMPARE(lines[6], QByteArray("1\t5\t") + TemplateFile::encode(u"Nagłówek firmowy"_qs).toLatin1() +
                           QByteArray("\t\t\t\t\t\t\t\r"));
    QCOMPARE(lines[10], QByteArray("5\t0\t") + TemplateFile::encode(richLines()[4].content).toLatin1() +
                            QByteArray("\t2\tArial\t36\t0\t0\t0\t1\r"));

    msgs.clear();
    files.next(path);
    win.run("ImportBtn");
    QCOMPARE(msgs.texts(), QStringList{ImportDone});
    QCOMPARE(win.rows(), 2);
    const QVariantHash made = db.row(u"Select * From PATTERN Where ID_PATTERN<>7"_qs);
    const int newId = made.value(u"ID_PATTERN"_qs).toInt();
    QCOMPARE(made.value(u"PATTERN_TYPE"_qs).toInt(), 3);
    QCOMPARE(made.value(u"DOC_TYPE"_qs).toString(), u"Umowa – żółć"_qs);
    QCOMPARE(made.value(u"DESCRIPTION"_qs).toString(), u"Zażółć gęślą jaźń ŁÓDŹ"_qs);
    QCOMPARE(made.value(u"ID_COMPANY"_qs).toInt(), 1);
    QCOMPARE(made.value(u"DATE_C"_qs).toDate(), rt::today());
    QCOMPARE(made.value(u"TEMP"_qs).toString(), QLocale().toString(rt::today(), QLocale::ShortFormat) + u"import"_qs);

    // Everything comes back but the barcode flag.
    QList<QVariantHash> expected = db.lines(7);
    for (QVariantHash& row : expected)
        row.insert(u"ASBARCODE"_qs, QVariant());
    QCOMPARE(described(db.lines(newId)), described(expected));
    QCOMPARE(db.pauses, (QList<int>{250, 25, 25, 25, 25, 25, 25}));
}

void TestTemplateFile::firstLineMustMatchExactly_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::newRow("one blank more") << QByteArray("//---    Wzorzec   ---");
    QTest::newRow("one blank less") << QByteArray("//---  Wzorzec   ---");
    QTest::newRow("trailing blank") << QByteArray("//---   Wzorzec   --- ");
    QTest::newRow("leading blank") << QByteArray(" //---   Wzorzec   ---");
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF//---   Wzorzec   ---");
    QTest::newRow("empty file") << QByteArray();
}

void TestTemplateFile::firstLineMustMatchExactly()
{
    QFETCH(QByteArray, first);
    TemplateDb db;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"w.csv"_qs);
    writeAll(path, first.isEmpty() ? QByteArray()
                                   : first + "\r\n//---   Nag\xB3\xF3wek   ---\r\n48.\r\n65.\r\n66.\r\n"
                                             "//---   Pozycje   ---\r\n1\t0\t67.\t0\t\t10\t0\t0\t0\t0\r\n");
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
    QTest::newRow("kind not a number") << QByteArray("2\tx\t90.76.69.") << u"ZLE"_qs;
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
    writeAll(path, "//---   Wzorzec   ---\r\n//---   Nag\xB3\xF3wek   ---\r\n48.\r\n65.\r\n\r\n"
                   "//---   Pozycje   ---\r\n1\t0\t49.\t0\t\t10\t0\t0\t0\t0\r\n" +
                       badLine + "\r\n3\t0\t51.\t0\t\t10\t0\t0\t0\t0\r\n");
    Window win;
    Msg::Script msgs;
    FileDialog::Script files;
    files.next(path);
    win.run("ImportBtn");
    QCOMPARE(msgs.shown.size(), 2);
    QVERIFY(msgs.shown[0].text.startsWith(shownContent + u"\n\n"_qs));
    QVERIFY(msgs.shown[0].text.size() > shownContent.size() + 2); // the server's reason follows
    QCOMPARE(msgs.shown[1].text, ImportDone);
    const int id = db.scalar(u"Select ID_PATTERN From PATTERN"_qs).toInt();
    QStringList contents;
    for (const QVariantHash& row : db.lines(id))
        contents << row.value(u"CONTENT"_qs).toString();
    QCOMPARE(contents, (QStringList{u"1"_qs, u"3"_qs}));
    QCOMPARE(db.pauses, (QList<int>{250, 25, 25, 25}));
}

void TestTemplateFile::existingFileIsReplacedOnlyAfterYes()
{
    TemplateDb db;
    db.addTemplate(2, 0, u"A"_qs, {}, {{1, 0, u"x"_qs}});
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Wzorzec.csv"_qs);
    writeAll(path, "stare");
    Window win;
    Msg::Script msgs;
    FileDialog::Script files;
    files.next(path);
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
    files.next(dir.filePath(u"brak/w.csv"_qs));
    win.run("ExportBtn");
    QCOMPARE(msgs.shown.size(), 1);
    QCOMPARE(msgs.shown[0].kind, Msg::Kind::Error);
    QVERIFY(!msgs.contains(ExportDone));

    msgs.clear();
    const auto before = db.snapshot();
    files.next(dir.filePath(u"nie-ma.csv"_qs));
    win.run("ImportBtn");
    QCOMPARE(msgs.shown.size(), 1);
    QCOMPARE(msgs.shown[0].kind, Msg::Kind::Error);
    QVERIFY(!msgs.contains(ImportDone));

    // Cut off after the marker lines: the type line is missing, the server
    // refuses the template and nothing is written.
    msgs.clear();
    const QString cut = dir.filePath(u"cut.csv"_qs);
    writeAll(cut, "//---   Wzorzec   ---\r\n//---   Nag\xB3\xF3wek   ---\r\n");
    files.next(cut);
    win.run("ImportBtn");
    QCOMPARE(msgs.shown.size(), 1);
    QCOMPARE(msgs.shown[0].kind, Msg::Kind::Error);
    QCOMPARE(db.snapshot(), before);
}

void TestTemplateFile::deleteAsksAndTakesTheLines()
{
    TemplateDb db;
    db.addTemplate(4, 0, u"A"_qs, {}, {{1, 0, u"x"_qs}, {2, 0, u"y"_qs}});
    db.addTemplate(5, 0, u"B"_qs, {}, {{1, 0, u"z"_qs}});
    Window win;
    win.w.list()->locate(4);
    Msg::Script msgs;
    msgs.answer(false);
    win.run("DelBtn");
    QCOMPARE(msgs.texts(), QStringList{DeleteQuestion});
    QCOMPARE(msgs.shown[0].kind, Msg::Kind::Question);
    QCOMPARE(msgs.shown[0].preselect, Msg::Preselect::No);
    QCOMPARE(win.rows(), 2);

    msgs.answer(true);
    win.run("DelBtn");
    QCOMPARE(win.rows(), 1);
    QCOMPARE(db.scalar(u"Select Count(*) From FPATTERN Where ID_PATTERN=4"_qs).toInt(), 0);
    QCOMPARE(db.scalar(u"Select Count(*) From FPATTERN Where ID_PATTERN=5"_qs).toInt(), 1);
}

void TestTemplateFile::pickerReturnsChosenTemplateOrZero()
{
    TemplateDb db;
    db.addTemplate(4, 0, u"A"_qs, {}, {});
    db.addTemplate(9, 0, u"B"_qs, {}, {});
    bool shown = false;
    whenShown<Prints>([&](Prints& w) {
        QVERIFY(settled(*w.list()));
        shown = w.list()->command(u"GetBtn"_qs)->isVisible();
        w.list()->locate(9);
        doubleClickRow(w.list()->grid(), w.list()->currentRow());
    });
    QCOMPARE(SelectTemplate(), 9);
    QVERIFY(shown);

    whenShown<Prints>([&](Prints& w) {
        QVERIFY(settled(*w.list()));
        w.list()->command(u"GetBtn"_qs)->trigger();
    });
    QVERIFY(SelectTemplate() > 0);

    whenShown<Prints>([&](Prints& w) {
        QVERIFY(settled(*w.list()));
        w.list()->command(u"CloseBtn"_qs)->trigger();
    });
    QCOMPARE(SelectTemplate(), 0);
    whenShown<Prints>([&](Prints& w) { QVERIFY(settled(*w.list())); }); // closed by its frame
    QCOMPARE(SelectTemplate(), 0);
}

void TestTemplateFile::menuItemOpensTheList()
{
    TemplateDb db;
    db.addTemplate(4, 0, u"A"_qs, {}, {});
    Menu menu;
    auto* item = menu.findChild<QAction*>(u"PatternsItem"_qs);
    QVERIFY(item->isEnabled());
    QCOMPARE(item->shortcut(), QKeySequence(u"Ctrl+W"_qs));
    int rows = -1;
    whenShown<Prints>([&](Prints& w) {
        QVERIFY(settled(*w.list()));
        rows = w.list()->model()->rowCount();
    });
    item->trigger();
    QCOMPARE(rows, 1);
}

QTEST_MAIN(TestTemplateFile)
#include "test_templatefile.moc"
