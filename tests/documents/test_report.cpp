/*
 * Tests the report engine directly. A Report is filled with Band objects that hold text, rules and
 * barcodes; it is then laid out into pages or written to PDF. The results are checked with PDF
 * tools that read back text, barcodes, metadata, fonts and page counts. Layout is inspected
 * through pages() before writing, and find() walks the placed items page by page. Each test that
 * writes a file uses its own temporary directory.
 */
#include "documents/report/barcode.h"
#include "documents/report/report.h"
#include "tests/documents/pdftools.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace report;
using namespace testsupport;

class TestReport : public QObject
{
    Q_OBJECT

private slots:
    void barcodeDecodes_data();
    void barcodeDecodes();
    void barcodeRefusesOtherCharacters();
    void pdfCarriesAuthorAndSubject();
    void pdfOverwritesAndFailsCleanly();
    void bandsGrowAndFlowOverPages();
    void arialPrintsWithMetricTwin();
    void findWalksThroughTheText();
};

void TestReport::barcodeDecodes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("align");
    // The rows cover left, centred and right alignment, along with blanks, digits, punctuation and
    // braces that subset B can encode.
    QTest::newRow("contract number") << u"UM/2024/0315-7"_qs << int(Qt::AlignLeft);
    QTest::newRow("mixed case, blanks, centred") << u"Orvento abc 42 {~}"_qs << int(Qt::AlignHCenter);
    QTest::newRow("right") << u"X"_qs << int(Qt::AlignRight);
}

void TestReport::barcodeDecodes()
{
    QFETCH(QString, text);
    QFETCH(int, align);
    QTemporaryDir dir;
    Report rep;
    Band band(Band::Kind::Data, 17);
    // The bars fill 15 of the band's 17 units, starting 1 unit below its top and spanning the full
    // content width.
    band.barcode({0, 1, ContentWidth, 15}, text, Qt::Alignment(align));
    rep.add(band);
    const QString file = dir.filePath(u"code.pdf"_qs);
    QString error;
    QVERIFY2(rep.writePdf(file, &error), qPrintable(error));
    // Decoding the bars from the PDF must give back exactly the input, so no alignment may clip a
    // bar.
    QCOMPARE(pdfBarcodes(file), QStringList{text});
    // No human-readable text under the bars.
    QCOMPARE(pdfText(file).trimmed(), QString());
}

void TestReport::barcodeRefusesOtherCharacters()
{
    // Subset B has no Polish letters and no control characters.
    QVERIFY(!encodeCode128B(u"Zażółć"_qs).error.isEmpty());
    // A tab is a control character, so it is refused as well.
    QVERIFY(!encodeCode128B(u"a\tb"_qs).error.isEmpty());
    QVERIFY(encodeCode128B(u"ABC"_qs).error.isEmpty());
    // The encoder reports its width in modules; three characters plus the start, check and stop
    // symbols give well over 30.
    QVERIFY(encodeCode128B(u"ABC"_qs).modules > 30);

    // Such a line is printed as its text instead of vanishing.
    QTemporaryDir dir;
    Report rep;
    Band band(Band::Kind::Data, 17);
    // The text holds Polish letters, which subset B cannot encode, so this call falls back to
    // printing the text itself.
    band.barcode({0, 1, ContentWidth, 15}, u"Łódź 12"_qs);
    rep.add(band);
    const QString file = dir.filePath(u"tekst.pdf"_qs);
    QVERIFY(rep.writePdf(file));
    QCOMPARE(pdfText(file).trimmed(), u"Łódź 12"_qs);
}

void TestReport::pdfCarriesAuthorAndSubject()
{
    QTemporaryDir dir;
    Report rep;
    rep.title = u"Umowa"_qs;
    Band band(Band::Kind::Data, 0);
    // A band declared with height 0 still prints its wrapped text, and the text must come back
    // intact with its Polish letters.
    band.text({0, 0, ContentWidth, 6}, u"Zażółć gęślą jaźń"_qs, {}, Qt::AlignLeft, true);
    rep.add(band);
    const QString file = dir.filePath(u"umowa.pdf"_qs);
    QVERIFY(rep.writePdf(file));
    QCOMPARE(pdfInfo(file, u"Author"_qs), u"Orvento | Taldrin"_qs);
    QCOMPARE(pdfInfo(file, u"Subject"_qs), u"Orvento | Taldrin"_qs);
    // The page-size text reported for the PDF ends with the paper name, which here must be A4.
    QVERIFY(pdfInfo(file, u"Page size"_qs).endsWith(u"(A4)"_qs));
    QVERIFY(pdfText(file).contains(u"Zażółć gęślą jaźń"_qs));
    // No temporary file is left beside the document.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"umowa.pdf"_qs});
}

void TestReport::pdfOverwritesAndFailsCleanly()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"stary.pdf"_qs);
    {
        // A file that is not a PDF already occupies the path; writing must replace it rather than
        // fail or append to it.
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("not a pdf at all");
    }
    Report rep;
    Band band(Band::Kind::Data, 6);
    band.text({0, 0, ContentWidth, 6}, u"Nowa treść"_qs);
    rep.add(band);
    QString error;
    QVERIFY2(rep.writePdf(file, &error), qPrintable(error));
    QVERIFY(pdfText(file).contains(u"Nowa treść"_qs));

    // A folder that does not exist: a reason, and no file.
    const QString missing = dir.filePath(u"brak/plik.pdf"_qs);
    // The subfolder is never created, so writing fails, the error names the target path and no
    // file appears.
    QVERIFY(!rep.writePdf(missing, &error));
    QVERIFY(error.contains(u"brak/plik.pdf"_qs));
    QVERIFY(!QFile::exists(missing));

    // A cut-off PDF cannot be stamped: the reason comes back.
    const QString cut = dir.filePath(u"cut.pdf"_qs);
    QFile::copy(file, cut);
    // Truncating the file to 200 bytes leaves a PDF that cannot be parsed, so stamping the
    // metadata must fail and give a reason.
    QFile::resize(cut, 200);
    QVERIFY(!stampPdfInfo(cut, PdfAuthor, PdfAuthor, &error));
    QVERIFY(!error.isEmpty());
}

void TestReport::bandsGrowAndFlowOverPages()
{
    Report rep;
    Band title(Band::Kind::Title, 10);
    title.text({0, 0, ContentWidth, 8}, u"NAGŁÓWEK FIRMY"_qs, Font{u"Arial"_qs, 12, true});
    rep.add(title);
    // 300 repetitions make 1800 characters, far more than one 5-unit line holds across the content
    // width, so the band must grow.
    const QString longText = QString(u"słowo "_qs).repeated(300);
    Band grown(Band::Kind::Data, 5);
    grown.text({0, 0, ContentWidth, 5}, longText, {}, Qt::AlignLeft, true);
    grown.vline(0);
    // atBottom keeps this rule on the band's bottom edge, which moves down as the band grows.
    grown.hline(0).atBottom = true;
    rep.add(grown);
    // Sixty rows of 6 units each, after the grown band, overflow the first page and force at least
    // one page break.
    for (int i = 1; i <= 60; ++i) {
        Band row(Band::Kind::Data, 6);
        row.text({0, 0, 50, 6}, u"Wiersz %1"_qs.arg(i));
        rep.add(row);
    }
    Band summary(Band::Kind::Summary, 8);
    summary.text({0, 0, 60, 8}, u"Razem: koniec"_qs);
    rep.add(summary);

    const QVector<Page>& pages = rep.pages();
    QVERIFY(pages.size() >= 2);
    // The long text made its band taller than its least height; its rules followed.
    const Placed& text = pages.at(0).items.at(1);
    QVERIFY(text.rect.height() > 20);
    const Placed& rule = pages.at(0).items.at(2);
    QCOMPARE(rule.rect.bottom(), text.rect.bottom());
    QCOMPARE(pages.at(0).items.at(3).rect.top(), text.rect.bottom());
    // Nothing crosses the bottom margin; the title is on the first page only.
    for (int p = 0; p < pages.size(); ++p) {
        for (const Placed& item : pages.at(p).items) {
            // The tolerance of 0.001 absorbs floating-point rounding in the layout.
            QVERIFY(item.rect.bottom() <= PageHeight - Margin + 0.001);
            QVERIFY(item.rect.top() >= Margin - 0.001);
            // Band 0 is the title band, which is placed only on the first page.
            if (p > 0)
                QVERIFY(item.band != 0);
        }
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(u"dlugi.pdf"_qs);
    QVERIFY(rep.writePdf(file));
    // The extracted page texts are separated by form feeds, so the list index matches the page
    // index.
    const QStringList pageTexts = pdfText(file).split(u'\f');
    QCOMPARE(pdfInfo(file, u"Pages"_qs).toInt(), int(pages.size()));
    QVERIFY(pageTexts.at(0).contains(u"NAGŁÓWEK FIRMY"_qs));
    QVERIFY(!pageTexts.at(1).contains(u"NAGŁÓWEK FIRMY"_qs));
    QVERIFY(pageTexts.at(pages.size() - 1).contains(u"Razem: koniec"_qs));
    QVERIFY(pageTexts.at(pages.size() - 1).contains(u"Wiersz 60"_qs));
}

void TestReport::arialPrintsWithMetricTwin()
{
    QTemporaryDir dir;
    Report rep;
    Band band(Band::Kind::Data, 8);
    band.text({0, 0, ContentWidth, 8}, u"Pogrubiony"_qs, Font{u"Arial"_qs, 12, true});
    rep.add(band);
    const QString file = dir.filePath(u"font.pdf"_qs);
    QVERIFY(rep.writePdf(file));
    const QString fonts = runTool(u"pdffonts"_qs, {file});
    // Bold Arial may be embedded as Arial itself or as its metric-compatible twin, depending on
    // the fonts installed.
    QVERIFY2(fonts.contains(u"Arial"_qs) || fonts.contains(u"LiberationSans-Bold"_qs), qPrintable(fonts));
}

void TestReport::findWalksThroughTheText()
{
    Report rep;
    for (int i = 0; i < 80; ++i) {
        Band row(Band::Kind::Data, 6);
        // Rows 39 and 79 carry the searched phrase; at 6 units per row, the checks below require
        // them to land on different pages.
        row.text({0, 0, 80, 6}, i % 40 == 39 ? u"Umowa szkoleniowa"_qs : u"wiersz"_qs);
        rep.add(row);
    }
    // The search ignores case. Passing back the page and item of a hit continues the search after
    // it, and page -1 means there is no further hit.
    const Report::Hit first = rep.find(u"UMOWA"_qs, 0);
    QCOMPARE(first.page, 0);
    const Report::Hit second = rep.find(u"umowa"_qs, first.page, first.item);
    QVERIFY(second.page > 0);
    QVERIFY(second.rect.width() > 0);
    QCOMPARE(rep.find(u"umowa"_qs, second.page, second.item).page, -1);
}

QTEST_MAIN(TestReport)
#include "test_report.moc"
