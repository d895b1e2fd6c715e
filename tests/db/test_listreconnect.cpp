// A list whose worker attachment the server ended: the next run attaches
// anew instead of failing until the window is closed.
#include "db/database.h"
#include "db/query.h"
#include "tests/support/testdb.h"
#include "ui/querymodel.h"

#include <QSignalSpy>
#include <QTest>

namespace {

QString serverHost()
{
    return qEnvironmentVariable("ORVENTO_TEST_SERVER");
}

void exec(db::Database& base, const QString& sql)
{
    db::Query q(&base);
    q.setSql(sql);
    q.exec();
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
    QTest::addColumn<bool>("databaseOpen"); // does the server take a new attachment?
    QTest::newRow("attaches anew") << true;
    QTest::newRow("server's text when that fails too") << false;
}

void TestListReconnect::runAfterServerDisconnect()
{
    QFETCH(bool, databaseOpen);
    if (serverHost().isEmpty())
        QSKIP("ORVENTO_TEST_SERVER is not set (no Firebird server)");
    testsupport::SharedFolder folder;
    db::ConnectionParams p;
    p.host = serverHost();
    p.database = folder.path() + QStringLiteral("/list.fdb");
    db::Database::create(p);
    db::Database shared; // the program's shared connection, which the list follows
    shared.open(p);
    exec(shared, QStringLiteral("Create Table T (ID Integer)"));
    exec(shared, QStringLiteral("Insert Into T (ID) Values (7)"));
    // The server refuses new attachments while CLOSED has a row.
    exec(shared, QStringLiteral("Create Table CLOSED (X Integer)"));
    exec(shared, QStringLiteral("Create Exception E_CLOSED 'Baza zamknięta do konserwacji'"));
    exec(shared, QStringLiteral("Create Trigger NO_ENTRY On Connect As Begin "
                                "If (Exists(Select * From CLOSED)) Then Exception E_CLOSED; End"));

    QueryModel model(&shared);
    model.setLoading(QueryModel::Loading::Worker);
    QSignalSpy failures(&model, &QueryModel::failed);
    const auto settle = [&model] { return QTest::qWaitFor([&model] { return !model.isLoading(); }, 20000); };
    model.setQuery(QStringLiteral("Select ID From T"));
    QVERIFY(settle());
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(otherAttachments(shared), 1);

    // The server ends the list's attachment, as after a restart.
    exec(shared, QStringLiteral("Delete From MON$ATTACHMENTS Where MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                "And MON$SYSTEM_FLAG = 0"));
    QTRY_COMPARE(otherAttachments(shared), 0);
    if (!databaseOpen)
        exec(shared, QStringLiteral("Insert Into CLOSED (X) Values (1)"));

    // The next refresh (or search).
    QVERIFY(model.reload());
    QVERIFY(settle());
    if (databaseOpen) {
        QCOMPARE(failures.size(), 0);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.value(0, QStringLiteral("ID")).toInt(), 7);
        QCOMPARE(otherAttachments(shared), 1);
    } else {
        // The text is the server's answer to the new attachment, not the
        // dead one's.
        QCOMPARE(failures.size(), 1);
        const QString text = failures.at(0).at(0).toString();
        QVERIFY2(text.contains(u"Baza zamknięta do konserwacji"), qPrintable(text));
        exec(shared, QStringLiteral("Delete From CLOSED"));
    }
}

QTEST_MAIN(TestListReconnect)
#include "test_listreconnect.moc"
