// The template export and the PDF writer on a disk that is really full (a
// small tmpfs filled up): an error with the system's reason instead of
// "Zakończono …", and the file of that name stays as it was.
#include "core/safefile.h"
#include "documents/report/report.h"
#include "documents/templatefile.h"
#include "tests/documents/templatedb.h"
#include "tests/support/fulldisk.h"
#include "ui/filedialogs.h"
#include "ui/messages.h"

#include <QFile>
#include <QTest>
#include <cerrno>

using namespace testsupport;

namespace {

// Builds the expected error from the system's own text for ENOSPC, so the comparison holds in any
// locale.
QString noSpace(const QString& file)
{
    return QStringLiteral("Nie można zapisać pliku ") + file + QStringLiteral(": ") + qt_error_string(ENOSPC);
}

} // namespace

class TestFullDiskExports : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initTestEnvironment(); }

    void templateExport();
    void pdf();
};

void TestFullDiskExports::templateExport()
{
    FullDisk disk;
    REQUIRE_FULL_DISK(disk);
    TemplateDb db;
    db.addTemplate(2, 0, u"Umowa"_qs, u"opis"_qs, {{1, 0, u"Treść umowy"_qs}, {2, 0, u"Podpis"_qs}});
    const QString target = disk.filePath(u"wzorzec.csv"_qs);
    // Old content in the exported format, written before the disk is filled so only the
    // replacement lacks room.
    const QByteArray old("//---   Wzorzec   ---\r\nstary wzorzec\r\n");
    QVERIFY(putFileBytes(target, old));
    disk.fill();

    Msg::Script msgs;
    // Answers yes to the overwrite question, the first box expected below.
    msgs.defaultAnswer = true; // replace the existing file
    FileDialog::Script files;
    files.next(target);
    QVERIFY(!TemplateFile::ExportTemplate(nullptr, 2));
    QCOMPARE(msgs.texts(), (QStringList{u"Taki plik już istnieje, czy chcesz go zastąpić?"_qs, noSpace(target)}));
    QCOMPARE(msgs.shown.last().kind, Msg::Kind::Error);
    // The old bytes must survive the failed write, and no second file may be left on the disk.
    QCOMPARE(fileBytes(target), old);
    QCOMPARE(disk.files(), QStringList{u"wzorzec.csv"_qs});

    // With room again the export goes through.
    disk.release();
    msgs.clear();
    // The earlier answer was used up by the first export, so the target is queued again.
    files.next(target);
    QVERIFY(TemplateFile::ExportTemplate(nullptr, 2));
    QCOMPARE(msgs.texts().last(), u"Zakończono eksport wzorca"_qs);
    QVERIFY(fileBytes(target).startsWith("//---   Wzorzec   ---\r\n"));
    QVERIFY(fileBytes(target) != old);
}

void TestFullDiskExports::pdf()
{
    FullDisk disk;
    REQUIRE_FULL_DISK(disk);
    const QString target = disk.filePath(u"raport.pdf"_qs);
    const QByteArray old("%PDF-1.4 stary raport");
    QVERIFY(putFileBytes(target, old));
    disk.fill();

    report::Report rep;
    // A data band of height 6 holding one text at 0,0 sized 100 by 6.
    report::Band band(report::Band::Kind::Data, 6);
    band.text({0, 0, 100, 6}, u"Nowa treść"_qs);
    rep.add(band);
    QString error;
    // writePdf reports failure through its return value and the error text.
    QVERIFY(!rep.writePdf(target, &error));
    QCOMPARE(error, noSpace(target));
    QCOMPARE(fileBytes(target), old);
    QCOMPARE(disk.files(), QStringList{u"raport.pdf"_qs});

    disk.release();
    QVERIFY2(rep.writePdf(target, &error), qPrintable(error));
    QVERIFY(fileBytes(target).startsWith("%PDF-"));
    // Success leaves only the target, with no temporary file beside it.
    QCOMPARE(disk.files(), QStringList{u"raport.pdf"_qs});
}

QTEST_MAIN(TestFullDiskExports)
#include "test_fulldisk_exports.moc"
