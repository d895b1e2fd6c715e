// The plain logic under the update check: the file version of an updater
// program, the comparison of versions and the download addresses.
#include "core/peversion.h"
#include "core/text.h"
#include "core/updatesite.h"
#include "core/versioncompare.h"
#include "tests/support/pefile.h"

#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using testsupport::buildPeFile;

class TestUpdateLogic : public QObject
{
    Q_OBJECT

private slots:
    // A fixed Polish locale makes every result here the same whatever the machine's own locale is.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland)); }

    void versionOfABuiltImage_data();
    void versionOfABuiltImage();
    void everyCutOffImageGivesNoVersion();
    void damagedImagesGiveNoVersion_data();
    void damagedImagesGiveNoVersion();
    void everyChangedByteIsSurvived();
    void fileVersionTextOfFiles();
    void newerVersion_data();
    void newerVersion();
    void downloadAddressCarriesDateAndTime();
    void textFilesFromAnyWorkstation_data();
    void textFilesFromAnyWorkstation();
};

void TestUpdateLogic::versionOfABuiltImage_data()
{
    QTest::addColumn<bool>("pe32plus");
    QTest::addColumn<QList<int>>("version");
    QTest::newRow("PE32 1.0.0.9") << false << QList<int>{1, 0, 0, 9};
    QTest::newRow("PE32 1.0.0.10") << false << QList<int>{1, 0, 0, 10};
    // 65535 is the largest value a 16-bit version word holds, so this row shows that no part is
    // cut or read as signed.
    QTest::newRow("PE32+ high words") << true << QList<int>{65535, 2, 40000, 4};
    QTest::newRow("PE32 zero") << false << QList<int>{0, 0, 0, 0};
}

void TestUpdateLogic::versionOfABuiltImage()
{
    QFETCH(bool, pe32plus);
    QFETCH(QList<int>, version);
    const PeVersion::Version v{quint16(version[0]), quint16(version[1]), quint16(version[2]), quint16(version[3])};
    // Builds a whole image around v, as PE32 or PE32+, and reads the version back from those
    // bytes.
    const auto read = PeVersion::fileVersion(buildPeFile(v, pe32plus));
    QVERIFY(read);
    QCOMPARE(*read, v);
}

void TestUpdateLogic::everyCutOffImageGivesNoVersion()
{
    // The version block stands at the very end, so every shorter file lacks
    // a part of it (or of the way to it).
    const QByteArray image = buildPeFile({1, 2, 3, 4});
    // Lengths 0 up to one byte short of the full image: each prefix must give no version rather
    // than a partly read one.
    for (qsizetype length = 0; length < image.size(); ++length)
        QVERIFY2(!PeVersion::fileVersion(QByteArrayView(image).first(length)), qPrintable(QString::number(length)));
}

void TestUpdateLogic::damagedImagesGiveNoVersion_data()
{
    QTest::addColumn<QByteArray>("image");
    const QByteArray good = buildPeFile({1, 2, 3, 4});
    const auto patched = [&good](qsizetype at, QByteArray bytes) {
        QByteArray b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    // Little-endian helpers, the byte order of PE files, for overwriting one field of the good
    // image.
    const auto u32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    const auto u16 = [](quint16 v) {
        QByteArray b(2, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    // pe is where this image's PE header begins, opt the optional header after the 4-byte
    // signature and 20-byte file header, and rsrc where its resource data begins; the rows below
    // patch fields at offsets from these, as their names say.
    const qsizetype pe = 0x80;
    const qsizetype opt = pe + 24;
    const qsizetype rsrc = 0x400;
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text file") << QByteArray("20210903\r\n");
    // A fixed seed gives the same noise on every run, so a failing row can be repeated.
    QRandomGenerator random(20210903);
    QByteArray noise(4096, '\0');
    // noise.size() / 4 = 1024 words of 32 bits fill all 4096 bytes.
    random.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    QTest::newRow("random bytes") << noise;
    QTest::newRow("MZ and random bytes") << QByteArray("MZ") + noise;
    // 0x3C holds the offset of the PE header; 0xFFFFFFF0 sends it far past the end, so the reader
    // has to reject it before following it.
    QTest::newRow("PE header far beyond the end") << patched(0x3C, u32(0xFFFFFFF0));
    QTest::newRow("no PE signature") << patched(pe, "NE\0\0");
    QTest::newRow("unknown optional header") << patched(opt, u16(0x107));
    QTest::newRow("no resource directory") << patched(opt + 96 + 16, u32(0));
    QTest::newRow("two data directories only") << patched(opt + 92, u32(2));
    QTest::newRow("resources outside every section") << patched(opt + 96 + 16, u32(0x9000));
    QTest::newRow("resources in memory only") << patched(opt + 96 + 16, u32(0x1800));
    // A section count of 65535 claims far more section headers than the image holds.
    QTest::newRow("65535 sections") << patched(pe + 4 + 2, u16(0xFFFF));
    QTest::newRow("no version type") << patched(rsrc + 0x18, u32(6));
    QTest::newRow("65535 resource entries") << patched(rsrc + 14, u16(0xFFFF));
    QTest::newRow("version type points at a leaf") << patched(rsrc + 0x1C, u32(0x60));
    QTest::newRow("subdirectory beyond the end") << patched(rsrc + 0x44, u32(0x8FFFFFFF));
    QTest::newRow("data beyond the end") << patched(rsrc + 0x64, u32(0x10000));
    // An RVA of 0xFFFFFFFF overflows 32 bits as soon as any size or base is added to it.
    QTest::newRow("data RVA wraps around") << patched(rsrc + 0x60, u32(0xFFFFFFFF));
    QTest::newRow("other key") << patched(rsrc + 0x78 + 6, u16('X'));
    QTest::newRow("no fixed part") << patched(rsrc + 0x78 + 2, u16(0));
    // Offset 40 in the version block is the signature of its fixed part; the two file version
    // words follow 8 and 12 bytes after it, which everyChangedByteIsSurvived relies on.
    QTest::newRow("wrong signature") << patched(rsrc + 0x78 + 40, u32(0xFEEF04BE));
}

void TestUpdateLogic::damagedImagesGiveNoVersion()
{
    QFETCH(QByteArray, image);
    QVERIFY(!PeVersion::fileVersion(image));
}

void TestUpdateLogic::everyChangedByteIsSurvived()
{
    // Whatever one byte holds, reading stays within the image (the address
    // sanitizer build checks that) and gives either a version or none.
    const QByteArray good = buildPeFile({1, 2, 3, 4}, true);
    for (qsizetype i = 0; i < good.size(); ++i) {
        // Three byte values at each position: zero, the largest positive char and all bits set.
        for (char value : {char(0x00), char(0x7F), char(0xFF)}) {
            QByteArray b = good;
            b[i] = value;
            const auto v = PeVersion::fileVersion(b);
            if (v && *v != PeVersion::Version{1, 2, 3, 4})
                QVERIFY(i >= 0x400 + 0x78 + 40 + 8 && i < 0x400 + 0x78 + 40 + 16); // only the version words
        }
    }
}

void TestUpdateLogic::fileVersionTextOfFiles()
{
    QTemporaryDir dir;
    const auto write = [&dir](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write(QStringLiteral("upgrade_starter.exe"), buildPeFile({1, 0, 0, 10}));
    write(QStringLiteral("cut.exe"), buildPeFile({1, 0, 0, 10}).first(300));
    write(QStringLiteral("empty.exe"), {});
    QCOMPARE(PeVersion::fileVersionText(dir.filePath(QStringLiteral("upgrade_starter.exe"))), u"1.0.0.10"_qs);
    QCOMPARE(PeVersion::fileVersionText(dir.filePath(QStringLiteral("cut.exe"))), u"0.0.0.0"_qs);
    QCOMPARE(PeVersion::fileVersionText(dir.filePath(QStringLiteral("empty.exe"))), u"0.0.0.0"_qs);
    QCOMPARE(PeVersion::fileVersionText(dir.filePath(QStringLiteral("missing.exe"))), u"0.0.0.0"_qs);
    QCOMPARE(PeVersion::fileVersionText(dir.path()), u"0.0.0.0"_qs);
}

void TestUpdateLogic::newerVersion_data()
{
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("local");
    QTest::addColumn<bool>("newer");
    QTest::newRow("10 after 9") << "1.0.0.10"
                                << "1.0.0.9" << true;
    QTest::newRow("9 before 10") << "1.0.0.9"
                                 << "1.0.0.10" << false;
    QTest::newRow("equal") << "2.1.0.3"
                           << "2.1.0.3" << false;
    QTest::newRow("anything against a missing file") << "0.0.0.1"
                                                     << "0.0.0.0" << true;
    QTest::newRow("first place decides") << "2.0.0.0"
                                         << "1.99.99.99" << true;
    QTest::newRow("missing places are 0") << "1.2"
                                          << "1.2.0.0" << false;
    // Up to six places count: 1.2.0.0.0.1 beats 1.2 at the sixth place, while a seventh place is
    // ignored.
    QTest::newRow("fifth and sixth places count") << "1.2.0.0.0.1"
                                                  << "1.2" << true;
    QTest::newRow("seventh place does not") << "1.2.3.4.5.6.7"
                                            << "1.2.3.4.5.6" << false;
    QTest::newRow("not a number is 0") << "x.1"
                                       << "0.1" << false;
    QTest::newRow("empty line") << ""
                                << "0.0.0.0" << false;
    QTest::newRow("blanks around") << " 1.0.0.10 "
                                   << "1.0.0.9" << true;
    // 5000000000 does not fit in 32 bits, and the comparison still orders it above 4999999999.
    QTest::newRow("larger than 32 bits") << "5000000000.0"
                                         << "4999999999.9" << true;
}

void TestUpdateLogic::newerVersion()
{
    QFETCH(QString, remote);
    QFETCH(QString, local);
    QFETCH(bool, newer);
    QCOMPARE(isNewerVersion(remote, local), newer);
}

void TestUpdateLogic::downloadAddressCarriesDateAndTime()
{
    const QDateTime when(QDate(2021, 9, 3), QTime(7, 5, 9));
    // The stamp gives the day without a leading zero, and the month, hour, minute and second with
    // one.
    QCOMPARE(UpdateSite::cacheBreaker(when), u"3.09.2021 07:05:09"_qs);
    const QUrl url = UpdateSite::downloadUrl(u"http://127.0.0.1:8000/"_qs, UpdateSite::VersionFile.serverPath, when);
    // The stamp becomes the query, its space encoded as %20 while the colons stay as they are.
    QCOMPARE(url.toString(QUrl::FullyEncoded),
             u"http://127.0.0.1:8000/download/orvento/orvento.ver?3.09.2021%2007:05:09"_qs);
    // The news page is the category path appended to the site address.
    QCOMPARE(UpdateSite::newsPage(u"https://www.example.pl"_qs).toString(),
             u"https://www.example.pl/category/aktualnosci/"_qs);
}

void TestUpdateLogic::textFilesFromAnyWorkstation_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    const QStringList polish{u"Zażółć gęślą jaźń"_qs, u"ĄĆĘŁŃÓŚŹŻ"_qs};
    // Plain UTF-8 bytes; decodeTextFile must tell them apart from the Windows-1250 row, which
    // decodes to the same two lines.
    QTest::newRow("UTF-8") << QByteArray("Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 g\xc4\x99\xc5\x9bl\xc4\x85 "
                                         "ja\xc5\xba\xc5\x84\n\xc4\x84\xc4\x86\xc4\x98\xc5\x81\xc5\x83\xc3\x93\xc5\x9a"
                                         "\xc5\xb9\xc5\xbb\n")
                           << polish;
    // The byte order mark is dropped, CR LF ends each line, and an empty line stays as an empty
    // string.
    QTest::newRow("UTF-8 with mark, Windows line ends") << QByteArray("\xef\xbb\xbf"
                                                                      "a\r\nb\r\n\r\nc")
                                                        << QStringList{u"a"_qs, u"b"_qs, QString(), u"c"_qs};
    QTest::newRow("Windows-1250") << QByteArray("Za\xbf\xf3\xb3\xe6 g\xea\x9cl\xb9 ja\x9f\xf1\r\n"
                                                "\xa5\xc6\xca\xa3\xd1\xd3\x8c\x8f\xaf")
                                  << polish;
    // The explicit size 8 keeps the embedded zero bytes, where a C string would stop.
    QTest::newRow("UTF-16 with mark") << QByteArray("\xff\xfe"
                                                    "a\0\n\0b\0",
                                                    8)
                                      << QStringList{u"a"_qs, u"b"_qs};
    // No bytes give no lines at all, not one empty line.
    QTest::newRow("empty") << QByteArray() << QStringList();
}

void TestUpdateLogic::textFilesFromAnyWorkstation()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QCOMPARE(textLines(decodeTextFile(bytes)), lines);
}

QTEST_GUILESS_MAIN(TestUpdateLogic)
#include "test_updatelogic.moc"
