// The bulk sender: prepared messages sent one each to a real SMTP server on
// loopback (aiosmtpd) from a worker thread, with per-recipient results,
// cancelling after the message in flight, the progress window, and the log
// entries the composer writes.
#include "core/runtime.h"
#include "mail/bulkmailer.h"
#include "mail/mailsettings.h"
#include "services/batchprogress.h"
#include "services/bulkmail.h"
#include "tests/mail/officemail.h"
#include "tests/services/servicedb.h"
#include "tests/support/modal.h"
#include "ui/messages.h"

#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

using testsupport::officeSendingSettings;
using testsupport::ServiceDb;
using testsupport::SmtpServer;
using testsupport::useOfficeMail;
using testsupport::whenShown;

namespace {

// In tests that set refuseRecipient, the server answers RCPT TO this address with 550.
const QString Refused = QStringLiteral("ewa@odbiorca.example");

// Builds one message with a fixed subject whose body and single PDF-like attachment both contain
// the name, so a received mail shows which item it came from; the name's UTF-8 bytes go into the
// attachment unchanged.
BulkMailItem item(const QString& name, const QString& address)
{
    BulkMailItem i;
    i.name = name;
    i.address = address;
    i.subject = QStringLiteral("Zaświadczenie ukończenia kursu");
    i.body = QStringLiteral("Dzień dobry, w załączniku zaświadczenie dla: ") + name;
    i.attachments = {{QStringLiteral("Zaświadczenie ") + name + QStringLiteral(".pdf"),
                      "%PDF-1.4\n" + name.toUtf8() + "\n%%EOF\n",
                      {}}};
    return i;
}

// The refused address first and the one without address second: the ones
// after them still go out.
QList<BulkMailItem> threeRecipients()
{
    return {item(QStringLiteral("Ewa Nowak"), Refused), item(QStringLiteral("Anna Wójcik"), QString()),
            item(QStringLiteral("Łukasz Żółtowski"), QStringLiteral("Łukasz Żółtowski <lz@odbiorca.example>"))};
}

// The spy is made before start so that an early finished signal is still caught; on a 30 s timeout
// only a warning is printed and whatever results exist are returned.
QList<BulkMailResult> runToEnd(BulkMailer& mailer, const QList<BulkMailItem>& items)
{
    QSignalSpy finished(&mailer, &BulkMailer::finished);
    mailer.start(items);
    if (!finished.wait(30000))
        qWarning("the batch did not end");
    return mailer.results();
}

} // namespace

class TestBulkMail : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void eachRecipientGetsHisOwnResult();
    void cancelStopsAfterTheMessageInFlight_data();
    void cancelStopsAfterTheMessageInFlight();
    void attachmentsAboveTheLimitAreRefused();
    void unreachableServerSendsNothing();

    void progressWindowOnlyClosesWhenFinished();
    void windowListsResultsAndLogsLikeTheComposer();
    void withoutSettingsNothingIsSent();

private:
    int logCount(ServiceDb& db, const QString& content, const QString& description);
};

void TestBulkMail::initTestCase()
{
    testsupport::initTestEnvironment();
}

void TestBulkMail::cleanup()
{
    // Fails any test that leaves a modal window open.
    QVERIFY(!QApplication::activeModalWidget());
}

// Counts LOG rows of table MAIL_SEND with the given content and description, passed as bound
// parameters.
int TestBulkMail::logCount(ServiceDb& db, const QString& content, const QString& description)
{
    return db
        .scalar(QStringLiteral("Select Count(*) From LOG Where TABLENAME='MAIL_SEND' and CONTENT=:c and "
                               "DESCRIPTION=:d"),
                {{QStringLiteral("c"), content}, {QStringLiteral("d"), description}})
        .toInt();
}

void TestBulkMail::eachRecipientGetsHisOwnResult()
{
    SmtpServer::Options o;
    o.refuseRecipient = Refused;
    SmtpServer server(o);
    QVERIFY(server.isRunning());
    BulkMailer mailer;
    mailer.setSettings(officeSendingSettings(server));
    mailer.setSignature(QStringLiteral("--\nSzkoła"));
    QList<int> started;
    // Records which item indexes started; the item without an address is skipped without starting,
    // so only 0 and 2 appear.
    connect(&mailer, &BulkMailer::itemStarting, this, [&](int i) { started.append(i); });
    const QList<BulkMailResult> results = runToEnd(mailer, threeRecipients());

    QCOMPARE(results.size(), 3);
    QCOMPARE(results.at(0).status, BulkMailResult::Failed);
    // The failure text begins with the server's 550 reply for the refused address.
    QVERIFY2(results.at(0).text.startsWith(QStringLiteral("550 5.1.1 <ewa@odbiorca.example>")),
             qPrintable(results.at(0).text));
    QCOMPARE(results.at(1).status, BulkMailResult::Skipped);
    QCOMPARE(results.at(1).text, NoAddressText);
    QCOMPARE(results.at(2).status, BulkMailResult::Sent);
    QCOMPARE(started, (QList<int>{0, 2}));

    // Exactly the message reported sent arrived, with its own attachment.
    const auto mails = server.messages(1, 3000);
    QCOMPARE(mails.size(), 1);
    QCOMPARE(mails.at(0).recipients, QStringList{QStringLiteral("lz@odbiorca.example")});
    // The envelope recipient is the bare address, while the To header keeps the display name from
    // the item's address.
    QCOMPARE(mails.at(0).to.value(0).first, QStringLiteral("Łukasz Żółtowski"));
    QCOMPARE(mails.at(0).subject, QStringLiteral("Zaświadczenie ukończenia kursu"));
    // The signature follows the body after a blank line, and lines arrive with CRLF endings.
    QCOMPARE(mails.at(0).body, QStringLiteral("Dzień dobry, w załączniku zaświadczenie dla: Łukasz "
                                              "Żółtowski\r\n\r\n--\r\nSzkoła"));
    QCOMPARE(mails.at(0).attachments.size(), 1);
    QCOMPARE(mails.at(0).attachments.at(0).fileName, QStringLiteral("Zaświadczenie Łukasz Żółtowski.pdf"));
    QCOMPARE(mails.at(0).attachments.at(0).data, QByteArray("%PDF-1.4\nŁukasz Żółtowski\n%%EOF\n"));
}

void TestBulkMail::cancelStopsAfterTheMessageInFlight_data()
{
    QTest::addColumn<int>("cancelAt"); // cancelled when this item starts
    QTest::addColumn<int>("sent");
    // Cancelling when item 0 starts still lets it go out, so 1 is sent; cancelling at item 1 gives
    // 2 sent.
    QTest::newRow("during the first") << 0 << 1;
    QTest::newRow("during the second") << 1 << 2;
}

void TestBulkMail::cancelStopsAfterTheMessageInFlight()
{
    QFETCH(int, cancelAt);
    QFETCH(int, sent);
    SmtpServer server;
    QVERIFY(server.isRunning());
    BulkMailer mailer;
    mailer.setSettings(officeSendingSettings(server));
    // cancel is called from the itemStarting handler, that is, while that item is on its way.
    connect(&mailer, &BulkMailer::itemStarting, this, [&](int i) {
        if (i == cancelAt)
            mailer.cancel();
    });
    QList<BulkMailItem> items;
    for (const char* a : {"a@odbiorca.example", "b@odbiorca.example", "c@odbiorca.example"})
        items.append(item(QString::fromLatin1(a), QString::fromLatin1(a)));
    const QList<BulkMailResult> results = runToEnd(mailer, items);
    QCOMPARE(results.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // Items up to and including the cancelled one are Sent, and the rest are Cancelled with
        // CancelledText.
        QCOMPARE(results.at(i).status, i < sent ? BulkMailResult::Sent : BulkMailResult::Cancelled);
        if (i >= sent)
            QCOMPARE(results.at(i).text, CancelledText);
    }
    QCOMPARE(server.messages(sent, 3000).size(), sent);
    // Waits a little and counts again, so that a message sent after the cancel would show up as an
    // extra mail.
    QTest::qWait(300);
    QCOMPARE(server.messages().size(), sent);
}

void TestBulkMail::attachmentsAboveTheLimitAreRefused()
{
    SmtpServer server;
    QVERIFY(server.isRunning());
    BulkMailer mailer;
    OutgoingMailSettings s = officeSendingSettings(server);
    s.attachmentLimit = 1024;
    mailer.setSettings(s);
    BulkMailItem big = item(QStringLiteral("Jan"), QStringLiteral("jan@odbiorca.example"));
    // Jan's own PDF is 19 bytes (9 + 3 + 7), so with the 1024-byte extra the total is 1043, above
    // the 1024 limit; Ewa's message has only its 19-byte PDF and goes out.
    big.attachments.append({QStringLiteral("duży.pdf"), QByteArray(1024, 'x'), {}});
    BulkMailItem small = item(QStringLiteral("Ewa"), QStringLiteral("ewa@odbiorca.example"));
    const QList<BulkMailResult> results = runToEnd(mailer, {big, small});
    QCOMPARE(results.at(0).status, BulkMailResult::Failed);
    // The refusal text is built from the total and the limit, here 1043 and 1024.
    QCOMPARE(results.at(0).text, attachmentLimitRefusal(1024 + big.attachments.at(0).data.size(), 1024));
    QCOMPARE(results.at(1).status, BulkMailResult::Sent);
    const auto mails = server.messages(1, 3000);
    QCOMPARE(mails.size(), 1);
    QCOMPARE(mails.at(0).recipients, QStringList{QStringLiteral("ewa@odbiorca.example")});
}

void TestBulkMail::unreachableServerSendsNothing()
{
    OutgoingMailSettings s;
    s.host = QStringLiteral("127.0.0.1");
    // A port that was free a moment ago, so each connection attempt finds nothing listening.
    s.port = testsupport::deadSmtpPort();
    s.fromHeader = QStringLiteral("biuro@szkola.example");
    BulkMailer mailer;
    mailer.setSettings(s);
    const QList<BulkMailResult> results = runToEnd(mailer, {item(QStringLiteral("A"), QStringLiteral("a@b.pl")),
                                                            item(QStringLiteral("B"), QStringLiteral("b@b.pl"))});
    // Both items fail, each with a non-empty error text.
    for (const BulkMailResult& r : results) {
        QCOMPARE(r.status, BulkMailResult::Failed);
        QVERIFY(!r.text.isEmpty());
    }
}

void TestBulkMail::progressWindowOnlyClosesWhenFinished()
{
    // Two rows in one column; nothing is sent, and the window is driven directly.
    BatchProgress window(QStringLiteral("Próba"), {QStringLiteral("Odbiorca")},
                         {{QStringLiteral("A")}, {QStringLiteral("B")}});
    QSignalSpy cancel(&window, &BatchProgress::cancelRequested);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* cancelBtn = window.findChild<QPushButton*>(QStringLiteral("CancelBtn"));
    auto* closeBtn = window.findChild<QPushButton*>(QStringLiteral("CloseBtn"));
    QVERIFY(cancelBtn && closeBtn);
    // While the batch runs, the close button is disabled.
    QVERIFY(!closeBtn->isEnabled());
    // Esc and the close box while running ask for cancelling, once, and keep the window.
    QTest::keyClick(&window, Qt::Key_Escape);
    window.close();
    QTest::mouseClick(cancelBtn, Qt::LeftButton);
    QVERIFY(window.isVisible());
    QCOMPARE(cancel.count(), 1);
    // Esc, the close box and the button together produced one request, after which the cancel
    // button is disabled.
    QVERIFY(!cancelBtn->isEnabled());
    window.setResult(0, BatchProgress::Done, QStringLiteral("wysłano"));
    window.setResult(1, BatchProgress::Cancelled, QStringLiteral("nie wysłano"));
    // finish ends the running state; after it Esc closes the window without another cancel
    // request.
    window.finish(QStringLiteral("Koniec"));
    QCOMPARE(window.findChild<QLabel*>(QStringLiteral("StatusLabel"))->text(), QStringLiteral("Koniec"));
    QCOMPARE(window.resultText(1), QStringLiteral("nie wysłano"));
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(!window.isVisible());
    QCOMPARE(cancel.count(), 1);
}

void TestBulkMail::windowListsResultsAndLogsLikeTheComposer()
{
    ServiceDb db;
    Msg::Script boxes;
    SmtpServer::Options o;
    o.refuseRecipient = Refused;
    SmtpServer server(o);
    QVERIFY(server.isRunning());
    // Writes the office account for company 1, pointing at this server, so SendBulkMail finds a
    // valid configuration.
    useOfficeMail(server);

    QList<BulkMailItem> items = threeRecipients();
    for (int i = 0; i < items.size(); ++i)
        items[i].logRecordId = 100 + i;
    QStringList shown;
    // The progress window is modal during SendBulkMail; the handler waits up to 30 s for the batch
    // to finish, reads the three result texts and closes the window.
    whenShown<BatchProgress>([&](BatchProgress& w) {
        QTRY_VERIFY_WITH_TIMEOUT(w.isFinished(), 30000);
        for (int i = 0; i < 3; ++i)
            shown.append(w.resultText(i));
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("CloseBtn")), Qt::LeftButton);
    });
    const QList<BulkMailResult> results = SendBulkMail(QStringLiteral("Wysyłanie zaświadczeń"), items);
    QCOMPARE(results.size(), 3);
    QCOMPARE(results.at(2).status, BulkMailResult::Sent);
    // Row texts: the failure text after a prefix, a fixed text for the missing address, and a
    // plain text for the sent message.
    QCOMPARE(shown.value(0), QStringLiteral("nie wysłano: ") + results.at(0).text);
    QCOMPARE(shown.value(1), QStringLiteral("pominięto: brak adresu e-mail"));
    QCOMPARE(shown.value(2), QStringLiteral("wysłano"));
    // No message box appeared for the refused or the skipped item.
    QVERIFY(boxes.shown.isEmpty());

    // Started and ended per message that went to the server, about its record.
    const QString started = QStringLiteral("Rozpoczęcie wysyłania wiadomości e-mail");
    const QString sent = QStringLiteral("Wiadomość e-mail wysłano!");
    const QString failed = QStringLiteral("Nastąpił błąd, wiadmości nie wysłano!");
    // The third item's full address, display name included, is what the log's description holds.
    const QString jan = items.at(2).address;
    QCOMPARE(logCount(db, started, Refused), 1);
    QCOMPARE(logCount(db, failed, Refused), 1);
    QCOMPARE(logCount(db, started, jan), 1);
    QCOMPARE(logCount(db, sent, jan), 1);
    // Two rows each for the refused and the sent message and none for the skipped one, 4 in all.
    QCOMPARE(db.scalar(QStringLiteral("Select Count(*) From LOG Where TABLENAME='MAIL_SEND'")).toInt(), 4);
    // The sent row refers to record 102, the third item's logRecordId, and its OPTION holds the
    // subject.
    QCOMPARE(db.scalar(QStringLiteral("Select Max(ID_TABLE) From LOG Where TABLENAME='MAIL_SEND' and CONTENT=:c"),
                       {{QStringLiteral("c"), sent}})
                 .toInt(),
             102);
    QCOMPARE(db.scalar(QStringLiteral("Select Max(OPTION) From LOG Where TABLENAME='MAIL_SEND' and CONTENT=:c"),
                       {{QStringLiteral("c"), sent}})
                 .toString(),
             items.at(2).subject);
    // Exactly one mail reached the server.
    QCOMPARE(server.messages(1, 3000).size(), 1);
}

void TestBulkMail::withoutSettingsNothingIsSent()
{
    ServiceDb db;
    Msg::Script boxes;
    // No office account was written, so instead of sending, one configuration message box appears;
    // no progress window handler is set.
    const QList<BulkMailResult> results = SendBulkMail(QStringLiteral("Próba"), threeRecipients());
    QCOMPARE(results.size(), 3);
    QCOMPARE(results.at(0).status, BulkMailResult::Failed);
    QCOMPARE(results.at(1).status, BulkMailResult::Skipped);
    // Both addressed items fail, the one without an address is still reported as skipped, and no
    // log row is written.
    QCOMPARE(results.at(2).status, BulkMailResult::Failed);
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Brak poprawnej konfiguracji e-mail")});
    QCOMPARE(db.scalar(QStringLiteral("Select Count(*) From LOG Where TABLENAME='MAIL_SEND'")).toInt(), 0);
}

QTEST_MAIN(TestBulkMail)
#include "test_bulkmail.moc"
