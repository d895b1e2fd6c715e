// A list whose worker attachment the server ended: the next run attaches
// anew instead of failing until the window is closed.
#include "db/database.h"
#include "db/listloader.h"
#include "db/query.h"
#include "tests/support/testdb.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

QString serverHost()
{
    return qEnvironmentVariable("ORVENTO_TEST_SERVER");
}

// Ends every other attachment of the database, as the server does to the
// attachments of a process it lost.
void disconnectOthers(db::Database& control)
{
    db::Query kill(&control);
    kill.setSql(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                               "AND MON$SYSTEM_FLAG = 0"));
    kill.exec();
}

int otherAttachments(db::Database& control)
{
    db::Query q(&control);
    q.setSql(QStringLiteral("Select Count(*) From MON$ATTACHMENTS Where MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                            "And MON$SYSTEM_FLAG = 0"));
    q.open();
    return q.next() ? q.value(0).toInt() : -1;
}

} // namespace

class TestListReconnect : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }

    void runAfterServerDisconnect_data();
    void runAfterServerDisconnect();
};

void TestListReconnect::runAfterServerDisconnect_data()
{
    QTest::addColumn<bool>("databaseReachable"); // can the new attachment be made?
    QTest::newRow("attaches anew") << true;
    QTest::newRow("server's text when that fails too") << false;
}

void TestListReconnect::runAfterServerDisconnect()
{
    QFETCH(bool, databaseReachable);
    if (serverHost().isEmpty())
        QSKIP("ORVENTO_TEST_SERVER is not set (no Firebird server)");
    testsupport::SharedFolder folder;
    db::ConnectionParams p;
    p.host = serverHost();
    p.database = folder.path() + QStringLiteral("/list.fdb");
    db::Database::create(p);
    db::Database control;
    control.open(p);
    db::Query make(&control);
    make.setSql(QStringLiteral("Create Table T (ID Integer)"));
    make.exec();
    make.setSql(QStringLiteral("Insert Into T (ID) Values (7)"));
    make.exec();

    db::ListLoader loader;
    QSignalSpy opened(&loader, &db::ListLoader::opened);
    QSignalSpy failed(&loader, &db::ListLoader::failed);
    const QString sql = QStringLiteral("Select ID From T");
    loader.start(p, sql, {}, 10);
    QVERIFY(opened.wait(20000));
    QCOMPARE(otherAttachments(control), 1);

    disconnectOthers(control);
    QTRY_COMPARE(otherAttachments(control), 0);
    if (!databaseReachable) {
        // With its last attachment gone the server closes the file, which
        // then is no longer where the list looks for it.
        control.close();
        QVERIFY(QFile::rename(p.database, p.database + QStringLiteral(".away")));
    }

    // The run after the disconnect (a refresh, a search).
    opened.clear();
    loader.start(p, sql, {}, 10);
    QTRY_VERIFY_WITH_TIMEOUT(opened.size() + failed.size() > 0, 20000);
    if (databaseReachable) {
        QCOMPARE(failed.size(), 0);
        const db::Rows rows = opened.at(0).at(2).value<db::Rows>();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).at(0).toInt(), 7);
        QCOMPARE(otherAttachments(control), 1);
    } else {
        QCOMPARE(opened.size(), 0);
        QCOMPARE(failed.size(), 1);
        // The text is that of the failed new attachment, not the dead one's.
        const QString text = failed.at(0).at(1).toString();
        QVERIFY2(!text.contains(u"shutdown"), qPrintable(text));
        QVERIFY2(text.contains(u"list.fdb"), qPrintable(text));
    }
    loader.cancel();
}

QTEST_GUILESS_MAIN(TestListReconnect)
#include "test_listreconnect.moc"
