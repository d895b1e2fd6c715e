/*
 * Checks the attendance-sheet PDFs through their extracted text: a sheet for one class and one for
 * a whole cycle, printed through PrintAttendanceSheet with scripted file dialogs and message
 * boxes, and a long cycle written directly by CycleAttendanceSheet from a loaded AttendanceBook.
 * Each test builds its own TrainingDb, so its data exists only for that test. Page text is read
 * with pdftotext in layout mode, so the checks rely on words staying on the lines the sheet lays
 * out.
 */
#include "db/datamodule.h"
#include "documents/attendancesheets.h"
#include "services/attendance.h"
#include "services/launchers.h"
#include "tests/documents/pdftools.h"
#include "tests/training/trainingdb.h"
#include "ui/filedialogs.h"
#include "ui/messages.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;

class TestAttendanceSheets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initTestEnvironment(); }

    void sheetsShowEveryParticipantAndClass();
    void wideCycleContinuesOnFurtherPages();
};

void TestAttendanceSheets::sheetsShowEveryParticipantAndClass()
{
    TrainingDb db;
    db.addPlace(3, u"Sala A"_qs, u"Kraków"_qs);
    // The colon and slash in the cycle name are what the file-name proposals below must replace.
    db.addCycle(1, u"Kurs: spawanie/MIG"_qs, Today, Today.addDays(9), 3);
    db.addSubject(1, u"Spawanie MIG"_qs);
    db.addSubject(2, u"BHP"_qs);
    const int teacher = db.addPerson(u"Jan"_qs, u"Kowal"_qs, {}, {}, true);
    const int first = db.addClass({1, 1, Today, QTime(8, 0), QTime(10, 0), {}, 1, teacher});
    db.addClass({1, 2, Today.addDays(7), QTime(12, 30), QTime(14, 0), {}, 2, 0});
    const int anna = db.addPerson(u"Anna"_qs, u"Żak"_qs);
    db.enrol(1, anna);
    db.enrol(1, db.addPerson(u"Łukasz"_qs, u"Nowak"_qs));
    // Enrolled with a date, which the sheets show as a resignation next to Piotr's name.
    db.enrol(1, db.addPerson(u"Piotr"_qs, u"Zięba"_qs), Today);
    // Anna is marked absent from the first class; the sheets print that as nb after her name.
    db.markAttendance(1, first, anna, false);

    QTemporaryDir dir;
    FileDialog::Script files;
    Msg::Script boxes;
    // Each queued file name answers the next save dialog, so the order of next() calls and print
    // calls must match.
    files.next(dir.filePath(u"klasa.pdf"_qs));
    PrintAttendanceSheet(1, first, 3);
    files.next(dir.filePath(u"cykl.pdf"_qs));
    PrintAttendanceSheet(1, 0, 3);
    QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(u'\n')));
    // Safe file names: no colon, no slash.
    QCOMPARE(files.proposals, (QStringList{u"Lista_obecności_-_Kurs__spawanie_MIG_-_15_03_2024.pdf"_qs,
                                           u"Lista_obecności_-_Kurs__spawanie_MIG.pdf"_qs}));

    const QString one = pdfLines(dir.filePath(u"klasa.pdf"_qs));
    for (const QString& expected :
         {u"Lista obecności na zajęciach"_qs, u"Kurs: spawanie/MIG"_qs, u"Temat: Spawanie MIG"_qs,
          u"Data i godzina: 15.03.2024 08:00 - 10:00"_qs, u"Miejsce: Sala A - Kraków"_qs, u"Prowadzący: Jan Kowal"_qs,
          u"Lp. Uczestnik Podpis"_qs, u"1. Anna Żak nb"_qs, u"2. Piotr Zięba (rezygnacja)"_qs, u"3. Łukasz Nowak"_qs,
          u"Podpis prowadzącego"_qs})
        QVERIFY2(one.contains(expected), qPrintable(expected + u"\n---\n"_qs + one));
    // The class sheet names only its own class's subject, so the second class's subject must not
    // appear.
    QVERIFY(!one.contains(u"BHP"_qs));

    const QString all = pdfLines(dir.filePath(u"cykl.pdf"_qs));
    // The item bounded by newlines requires the two class dates to form a heading line of their
    // own.
    for (const QString& expected : {u"Lista obecności"_qs, u"Sala A - Kraków"_qs, u"Zajęć: 2"_qs,
                                    u"\n15.03.2024 22.03.2024\n"_qs, u"Lp. Uczestnik 08:00 12:30"_qs,
                                    u"1. Anna Żak nb"_qs, u"2. Piotr Zięba (rezygnacja)"_qs, u"3. Łukasz Nowak"_qs})
        QVERIFY2(all.contains(expected), qPrintable(expected + u"\n---\n"_qs + all));
    QCOMPARE(pdfInfo(dir.filePath(u"cykl.pdf"_qs), u"Pages"_qs), u"1"_qs);
}

// 25 classes and 40 participants: four blocks of classes, each starting on a
// new page with every participant again, its headings on each of its pages,
// and no participant's row cut by a page end.
void TestAttendanceSheets::wideCycleContinuesOnFurtherPages()
{
    TrainingDb db;
    db.addCycle(1, u"Kurs długi"_qs, Today, Today.addDays(60));
    QStringList dates;
    // Classes every second day; the dates are kept in the locale's short form, which the sheet
    // headings are compared against.
    for (int c = 0; c < 25; ++c) {
        db.addClass({1, c + 1, Today.addDays(c * 2), QTime(9, 0), QTime(10, 0)});
        dates << QLocale().toString(Today.addDays(c * 2), QLocale::ShortFormat);
    }
    QStringList names;
    for (int p = 1; p <= 40; ++p) {
        // Two-digit padding, e.g. p = 7 gives Osoba07 Nazwisko07, so every name matches the row
        // pattern below.
        names << u"Osoba%1 Nazwisko%1"_qs.arg(p, 2, 10, QChar(u'0'));
        db.enrol(1,
                 db.addPerson(u"Osoba%1"_qs.arg(p, 2, 10, QChar(u'0')), u"Nazwisko%1"_qs.arg(p, 2, 10, QChar(u'0'))));
    }
    const AttendanceBook book = AttendanceBook::load(DM().DB_Corvex, 1);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"szeroka.pdf"_qs);
    QString error;
    QVERIFY2(CycleAttendanceSheet(book).writePdf(file, &error), qPrintable(error));

    QStringList pages = pdfText(file, true).split(u'\f');
    // pdftotext ends each page with a form feed, so the last piece can be empty and would count as
    // a page.
    if (pages.last().trimmed().isEmpty())
        pages.removeLast();
    const int blocks = 4; // 7 + 7 + 7 + 4 classes
    // Each block must fill the same number of pages, at least two, as the 40 rows are expected to
    // run onto a second page.
    QVERIFY2(pages.size() % blocks == 0 && pages.size() >= 2 * blocks, qPrintable(QString::number(pages.size())));
    const int pagesPerBlock = int(pages.size()) / blocks;
    static const QRegularExpression rowLine(u"^\\s*(\\d+)\\.\\s+(Osoba\\d+ Nazwisko\\d+)\\s*$"_qs);
    for (int b = 0; b < blocks; ++b) {
        const QStringList blockDates = dates.mid(b * SheetClassesPerPage, SheetClassesPerPage);
        QStringList seen;
        for (int i = 0; i < pagesPerBlock; ++i) {
            QString page = pages.at(b * pagesPerBlock + i);
            // Without this the period on the first page, which names the first and last dates,
            // would fail the no-other-date check below.
            page.remove(dates.first() + u" - "_qs + dates.last()); // the cycle's period on the first page
            const QString where = u"block %1 page %2"_qs.arg(b).arg(i);
            // For the last block, b = 3 with 4 dates, this expects Zajęcia 22 - 25 z 25.
            QVERIFY2(page.contains(u"Zajęcia %1 - %2 z 25"_qs.arg(b * 7 + 1).arg(b * 7 + blockDates.size())),
                     qPrintable(where));
            // The block's dates in one heading line, and no other date.
            QVERIFY2(page.simplified().contains(blockDates.join(u' ')), qPrintable(where));
            for (const QString& d : dates)
                QVERIFY2(blockDates.contains(d) ||
                             !page.contains(QRegularExpression(u"(^|\\s)"_qs + d + u"(\\s|$)"_qs)),
                         qPrintable(where + u' ' + d));
            // Each row keeps its number and name on one line of one page.
            for (const QString& line : page.split(u'\n')) {
                const auto m = rowLine.match(line);
                if (m.hasMatch()) {
                    // The row number must equal the name's 1-based position, so numbering carries
                    // on across the pages of a block.
                    QCOMPARE(names.indexOf(m.captured(2)) + 1, m.captured(1).toInt());
                    seen << m.captured(2);
                }
            }
        }
        // Each block lists every participant once and in order; a row cut by a page end would not
        // match the pattern and would be missing here.
        QCOMPARE(seen, names);
    }
    QVERIFY(pages.first().contains(u"Kurs długi"_qs));
    QVERIFY(!pages.at(1).contains(u"Kurs długi"_qs));
}

QTEST_MAIN(TestAttendanceSheets)
#include "test_attendancesheets.moc"
