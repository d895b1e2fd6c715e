// The e-mail address export on a disk that is really full (a small tmpfs
// filled up): the system's reason instead of "Zakończono eksport", and the
// file of that name stays as it was.
#include "tests/support/fulldisk.h"
#include "tests/support/listwait.h"
#include "tests/training/trainingdb.h"
#include "training/trainings.h"
#include "ui/filedialogs.h"
#include "ui/messages.h"

#include <QAction>
#include <QFile>
#include <QTest>
#include <cerrno>

using namespace testsupport;

class TestAddressFullDisk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initTestEnvironment(); }

    void exportOnAFullDisk();
};

void TestAddressFullDisk::exportOnAFullDisk()
{
    FullDisk disk;
    REQUIRE_FULL_DISK(disk);
    TrainingDb db;
    db.addCycle(1, u"Kurs"_qs, Today, Today);
    db.enrol(1, db.addPerson(u"A"_qs, u"Adam"_qs, u"adam@x.pl"_qs));
    const QString target = disk.filePath(u"adresy.csv"_qs);
    const QByteArray old("stare@x.pl;\r\n");
    QVERIFY(putFileBytes(target, old));
    disk.fill();

    Msg::Script msgs;
    msgs.defaultAnswer = true; // replace the existing file
    FileDialog::Script files;
    Trainings list;
    list.resize(1200, 700);
    list.show();
    QTRY_VERIFY(list.loaded());
    QVERIFY(settled(list));
    files.next(target);
    list.command(u"ExportItem"_qs)->trigger();
    QCOMPARE(msgs.texts(), (QStringList{u"Taki plik już istnieje, czy chcesz go zastąpić?"_qs,
                                        QStringLiteral("Nie można zapisać pliku ") + target + QStringLiteral(": ") +
                                            qt_error_string(ENOSPC)}));
    QCOMPARE(msgs.shown.last().kind, Msg::Kind::Error);
    QCOMPARE(fileBytes(target), old);
    QCOMPARE(disk.files(), QStringList{u"adresy.csv"_qs});
}

QTEST_MAIN(TestAddressFullDisk)
#include "test_address_fulldisk.moc"
