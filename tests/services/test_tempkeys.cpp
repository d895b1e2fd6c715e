#include "core/runtime.h"
#include "services/locks.h"
#include "services/tempkeys.h"
#include "tests/support/testdb.h"

#include <QDate>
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

    const QString prefix = (form.isEmpty() ? QString() : form + u':') + QStringLiteral("STACJA-A.kestr.") +
                           QLocale().toString(QDate::currentDate(), QLocale::ShortFormat) + u'.';
    QVERIFY2(key.startsWith(prefix), qPrintable(key));
    // The time, then three numbers below 1000 without leading zeros.
    const QString rest = key.mid(prefix.size());
    const qsizetype dot = rest.lastIndexOf(u'.');
    const QString time = rest.left(dot);
    const QString numbers = rest.mid(dot + 1);
    bool timeMatches = false;
    for (QTime t = before.addMSecs(-before.msec()); t <= after; t = t.addSecs(1))
        timeMatches = timeMatches || time == longTimeText(t);
    QVERIFY2(timeMatches, qPrintable(time));
    QVERIFY2(QRegularExpression(QStringLiteral("^(0|[1-9][0-9]{0,2}){3}$")).match(numbers).hasMatch(),
             qPrintable(numbers));
}

void TestTempKeys::longNamesAreCutToTheLimit_data()
{
    QTest::addColumn<QString>("computer");
    QTest::addColumn<int>("longLength");
    QTest::addColumn<int>("shortLength");
    QTest::newRow("plain letters") << QString(200, u'K') << 150 << 100;
    // A character outside the basic plane takes two code units; a cut never
    // leaves half of one behind.
    QString emoji;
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
        QVERIFY(!key.back().isHighSurrogate());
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
    QCOMPARE(keys.size(), 40);
}

QTEST_MAIN(TestTempKeys)
#include "test_tempkeys.moc"
