/*
 * Checks the keys built from runtime values. Short and long temp keys are the computer name, the
 * login, today's date and the time of day plus three numbers, the long one with a form name in
 * front. Both are capped in length without splitting a surrogate pair, and repeated calls give
 * distinct keys. Print-run keys are pipe-separated, end in 16 hex digits and stay within 250
 * units. RemoveStalePrintRuns clears old or own rows from PTEMP. `init` sets a fixed computer name
 * and login before each test, so expected prefixes can be written out, and the tests that change
 * those names cannot affect the next test.
 */
#include "core/clock.h"
#include "core/runtime.h"
#include "db/query.h"
#include "services/locks.h"
#include "services/tempkeys.h"
#include "tests/services/servicedb.h"
#include "tests/support/testdb.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTime>

class TestTempKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }
    // Runs before each test function, restoring the names that longNamesAreCutToTheLimit and
    // printRunKeysNameTheMomentAndDiffer overwrite.
    void init()
    {
        rt::values().ComputerName = QStringLiteral("STACJA-A");
        rt::values().CurrentUserName = QStringLiteral("kestr");
    }

    void keysNameWorkstationLoginMomentAndThreeNumbers_data();
    void keysNameWorkstationLoginMomentAndThreeNumbers();
    void longNamesAreCutToTheLimit_data();
    void longNamesAreCutToTheLimit();
    void twoKeysDiffer();
    void printRunKeysNameTheMomentAndDiffer();
    void staleRunsAreRemoved();
};

void TestTempKeys::keysNameWorkstationLoginMomentAndThreeNumbers_data()
{
    QTest::addColumn<QString>("form");
    QTest::newRow("long, person editor") << QStringLiteral("Edycja_kontaktu");
    QTest::newRow("short") << QString();
}

void TestTempKeys::keysNameWorkstationLoginMomentAndThreeNumbers()
{
    QFETCH(QString, form);
    const QTime before = QTime::currentTime();
    const QString key = form.isEmpty() ? ShortTempKey() : LongTempKey(form);
    const QTime after = QTime::currentTime();

    // Only the long key starts with "form:"; then the computer name, the login, the date in the
    // locale's short format, and a dot.
    const QString prefix = (form.isEmpty() ? QString() : form + u':') + QStringLiteral("STACJA-A.kestr.") +
                           QLocale().toString(QDate::currentDate(), QLocale::ShortFormat) + u'.';
    QVERIFY2(key.startsWith(prefix), qPrintable(key));
    // The time, then three numbers below 1000 without leading zeros.
    const QString rest = key.mid(prefix.size());
    // The numbers part holds no dot, so the last dot marks where the time ends.
    const qsizetype dot = rest.lastIndexOf(u'.');
    const QString time = rest.left(dot);
    const QString numbers = rest.mid(dot + 1);
    bool timeMatches = false;
    // The key was made between before and after, so each whole second in between is tried; e.g.
    // before 10:00:00.700 and after 10:00:01.100 try 10:00:00 and 10:00:01.
    for (QTime t = before.addMSecs(-before.msec()); t <= after; t = t.addSecs(1))
        timeMatches = timeMatches || time == longTimeText(t);
    QVERIFY2(timeMatches, qPrintable(time));
    // Three numbers 0 to 999 run together; "0|[1-9]…" rules out a leading zero in any of them.
    QVERIFY2(QRegularExpression(QStringLiteral("^(0|[1-9][0-9]{0,2}){3}$")).match(numbers).hasMatch(),
             qPrintable(numbers));
}

void TestTempKeys::longNamesAreCutToTheLimit_data()
{
    QTest::addColumn<QString>("computer");
    QTest::addColumn<int>("longLength");
    QTest::addColumn<int>("shortLength");
    // 200 plain letters: the long key is cut to 150 units and the short one to 100.
    QTest::newRow("plain letters") << QString(200, u'K') << 150 << 100;
    // A character outside the basic plane takes two code units; a cut never
    // leaves half of one behind.
    QString emoji;
    // 100 emoji, two UTF-16 units each, give 200 units. The long key's 135 units of name would end
    // halfway through the 68th pair, so it keeps 134 units (149 in all). With "x" in front, 135
    // units end on a whole pair (150), while the short key's 100 units end halfway through a pair
    // and keep 99.
    for (int i = 0; i < 100; ++i)
        emoji += QString::fromUcs4(U"\U0001F5A5");
    QTest::newRow("pairs, long form cut inside one") << emoji << 149 << 100;
    QTest::newRow("pairs, short form cut inside one") << u'x' + emoji << 150 << 99;
}

void TestTempKeys::longNamesAreCutToTheLimit()
{
    QFETCH(QString, computer);
    QFETCH(int, longLength);
    QFETCH(int, shortLength);
    rt::values().ComputerName = computer;
    // "Edit_Trainings:" is 15 units: the long key then holds 135 units of the
    // name; the short one 100.
    const QString longKey = LongTempKey(QStringLiteral("Edit_Trainings"));
    const QString shortKey = ShortTempKey();
    QCOMPARE(longKey.size(), longLength);
    QCOMPARE(shortKey.size(), shortLength);
    QVERIFY(longKey.startsWith(QStringLiteral("Edit_Trainings:")));
    for (const QString& key : {longKey, shortKey}) {
        // The last unit must not be a high surrogate, so no pair is split.
        QVERIFY(!key.back().isHighSurrogate());
        // The short key has no colon, so indexOf gives -1 and the whole key is checked. Either way
        // what is left is a prefix of the computer name, so the cut falls inside the name.
        QVERIFY(computer.startsWith(key.mid(key.indexOf(u':') + 1)));
    }
}

void TestTempKeys::twoKeysDiffer()
{
    QSet<QString> keys;
    for (int i = 0; i < 20; ++i) {
        keys.insert(ShortTempKey());
        keys.insert(LongTempKey(QStringLiteral("Edit_TrSub")));
    }
    // 20 calls of each kind give 40 distinct keys, so no call repeats a key even within one
    // second.
    QCOMPARE(keys.size(), 40);
}

void TestTempKeys::printRunKeysNameTheMomentAndDiffer()
{
    const QDateTime now(QDate(2024, 3, 15), QTime(9, 5, 7));
    QSet<QString> keys;
    for (int i = 0; i < 50; ++i) {
        const QString key = PrintRunKey(now);
        // Computer, login, the given moment and 16 lowercase hex digits, joined by pipes.
        QVERIFY2(QRegularExpression(QStringLiteral("^STACJA-A\\|kestr\\|2024-03-15 09:05:07\\|[0-9a-f]{16}$"))
                     .match(key)
                     .hasMatch(),
                 qPrintable(key));
        keys.insert(key);
    }
    QCOMPARE(keys.size(), 50);
    // With 300-unit names the key still stays within 250 units.
    rt::values().ComputerName = QString(300, u'K');
    rt::values().CurrentUserName = QString(300, u'u');
    QVERIFY(PrintRunKey(now).size() <= 250);
}

// Rows of an earlier day, rows without a date and this workstation's own
// rows go; runs of other workstations and logins from today stay.
void TestTempKeys::staleRunsAreRemoved()
{
    testsupport::ServiceDb db;
    const QDate today = rt::today();
    const struct
    {
        const char* key;
        QDate date;
        bool stays;
    } rows[] = {
        {"STACJA-B|anna|2000-01-01 10:00:00|00000000000000aa", today.addDays(-1), false},
        {"STACJA-B|anna|10:00:00", QDate(), false},
        {"STACJA-A|kestr|09:05:07", today.addDays(-3), false},
        {"STACJA-A|kestr|x|0000000000000001", today, false},
        {"STACJA-B|anna|x|0000000000000002", today, true},
        {"STACJA-A|anna|x|0000000000000003", today, true},
        {"STACJA-A|kestrel|x|0000000000000004", today, true},
    };
    // An invalid date is stored as NULL in TDate, which covers the row without a date.
    for (const auto& row : rows)
        db.exec(QStringLiteral("Insert Into PTEMP (CONTENT,TDate,TEMP,FKIND) Values ('x',:d,:k,0)"),
                {{QStringLiteral("d"), row.date.isValid() ? QVariant(row.date) : QVariant()},
                 {QStringLiteral("k"), QString::fromLatin1(row.key)}});
    // Four rows have stays false. "STACJA-A|kestrel" stays although it begins with
    // "STACJA-A|kestr", because the login is matched as a whole field.
    QCOMPARE(RemoveStalePrintRuns(), 4);
    QStringList left;
    QStringList expected;
    for (const auto& row : rows)
        if (row.stays)
            expected << QString::fromLatin1(row.key);
    db::Query q(&db.base());
    q.setSql(QStringLiteral("Select Temp From PTemp"));
    q.open();
    while (q.next())
        left << q.value(0).toString();
    q.close();
    // Both lists are sorted, since the query gives no order.
    left.sort();
    expected.sort();
    QCOMPARE(left, expected);
}

QTEST_MAIN(TestTempKeys)
#include "test_tempkeys.moc"
