// SafeFile on a disk that is really full (a small tmpfs filled up): a failed
// write leaves the old file byte for byte, no partial file, and the
// system's reason.
#include "core/safefile.h"
#include "tests/support/fulldisk.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <cerrno>
#include <sys/stat.h>

using namespace testsupport;

class TestSafeFile : public QObject
{
    Q_OBJECT

private slots:
    void fullDiskKeepsTheOldFile_data();
    void fullDiskKeepsTheOldFile();
    void completeWriteReplacesAndKeepsPermissions();
    void cancelledOrUnwrittenLeavesNothing();
};

// The rows cover saveFile in a single call (10 bytes, and 3000000 bytes, which the row names as
// larger than the disk), SafeFile fed in 1000-byte slices, and SafeFile written through a
// QTextStream.
void TestSafeFile::fullDiskKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("size"); // bytes of new content
    QTest::newRow("one call, small") << "bytes" << 10;
    QTest::newRow("one call, larger than the disk") << "bytes" << 3000000;
    QTest::newRow("streamed") << "stream" << 200000;
    QTest::newRow("text stream") << "text" << 200000;
}

void TestSafeFile::fullDiskKeepsTheOldFile()
{
    QFETCH(QString, how);
    QFETCH(int, size);
    FullDisk disk;
    REQUIRE_FULL_DISK(disk);
    const QString target = disk.filePath(QStringLiteral("wzorzec.csv"));
    // The old content mixes CRLF line ends with non-ASCII text and is repeated 100 times, so the
    // byte-for-byte compare would catch any newline or encoding change.
    const QByteArray old = QByteArray("stara zawartość\r\n").repeated(100);
    QVERIFY(putFileBytes(target, old));
    // The disk is filled only after the old file is written, so the old file is complete and only
    // the new write meets the full disk.
    disk.fill();

    const QByteArray fresh(size, 'n');
    QString error;
    bool ok = true;
    if (how == u"bytes") {
        ok = saveFile(target, fresh, &error);
    } else {
        SafeFile file(target);
        QVERIFY(file.open());
        if (how == u"stream") {
            // 200000 bytes go out as 200 writes of 1000 bytes. The return values are not checked
            // here because the failure is read through commit() and failed().
            for (qsizetype at = 0; at < fresh.size(); at += 1000)
                file.write(fresh.mid(at, 1000));
        } else {
            QTextStream out(&file);
            out << QString::fromLatin1(fresh);
            // QTextStream buffers its text, so it must be flushed into the SafeFile before commit.
            // Otherwise the text would reach the file only when the stream is destroyed, after the
            // commit.
            out.flush();
        }
        ok = file.commit();
        // After the failed commit the file itself reports the failure, and errorString() gives the
        // text checked below.
        QVERIFY(file.failed());
        error = file.errorString();
    }
    QVERIFY(!ok);
    QCOMPARE(fileBytes(target), old);
    // Only the target name is left on the disk, so no temporary file stays behind after the
    // failure.
    QCOMPARE(disk.files(), QStringList{u"wzorzec.csv"_qs});
    // The same text is expected in all four rows: the fixed prefix, the target path, ": " and the
    // system's text for ENOSPC.
    QCOMPARE(error,
             QStringLiteral("Nie można zapisać pliku ") + target + QStringLiteral(": ") + qt_error_string(ENOSPC));

    // With the space back, the same write goes through.
    disk.release();
    // Once the space is back, 100000 bytes save and no extra file appears. This shows that the
    // earlier failures came from the lack of space and not from state left over.
    QVERIFY2(saveFile(target, fresh.left(100000), &error), qPrintable(error));
    QCOMPARE(fileBytes(target), fresh.left(100000));
    QCOMPARE(disk.files(), QStringList{u"wzorzec.csv"_qs});
}

void TestSafeFile::completeWriteReplacesAndKeepsPermissions()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(u"a.txt"_qs);
    QVERIFY(putFileBytes(target, "old"));
    // The 0640 mode is set before the rewrite, and the check further down shows that the
    // replacement carries the same mode.
    QVERIFY(::chmod(QFile::encodeName(target).constData(), 0640) == 0);
    SafeFile file(target);
    QVERIFY(file.open());
    // write returns the count of bytes taken: 4 for "new " and 7 for "content".
    QCOMPARE(file.write("new "), 4);
    QCOMPARE(file.write(QByteArray("content")), 7);
    // Nothing is visible under the name until the commit.
    QCOMPARE(fileBytes(target), QByteArray("old"));
    QVERIFY(file.commit());
    QCOMPARE(fileBytes(target), QByteArray("new content"));
    struct stat st = {};
    QVERIFY(::stat(QFile::encodeName(target).constData(), &st) == 0);
    QCOMPARE(int(st.st_mode & 0777), 0640);
    // QDir::Hidden is included so that a dot-named temporary file would also show up.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"a.txt"_qs});

    // A new file in a folder that does not exist: the reason, and no file.
    QString error;
    // The parent folder "brak" does not exist, so the save fails and the error carries the
    // system's text for ENOENT.
    QVERIFY(!saveFile(dir.filePath(u"brak/b.txt"_qs), "x", &error));
    QCOMPARE(error, QStringLiteral("Nie można zapisać pliku ") + dir.filePath(u"brak/b.txt"_qs) + QStringLiteral(": ") +
                        qt_error_string(ENOENT));
}

void TestSafeFile::cancelledOrUnwrittenLeavesNothing()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(u"c.txt"_qs);
    QVERIFY(putFileBytes(target, "old"));
    {
        SafeFile dropped(target);
        QVERIFY(dropped.open());
        dropped.write("half");
        // destroyed without commit
    }
    {
        SafeFile cancelled(target);
        QVERIFY(cancelled.open());
        cancelled.write("half");
        cancelled.cancelWriting();
        // After cancelWriting, commit returns false and the target keeps its old bytes.
        QVERIFY(!cancelled.commit());
    }
    QCOMPARE(fileBytes(target), QByteArray("old"));
    // Neither the dropped write nor the cancelled one leaves a temporary file in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"c.txt"_qs});
}

QTEST_GUILESS_MAIN(TestSafeFile)
#include "test_safefile.moc"
