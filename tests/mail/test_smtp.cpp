// The SMTP client against a real SMTP server on loopback (aiosmtpd): plain and
// implicit TLS, each authentication method, wrong credentials, servers that
// are missing, silent or hang up, and the message as a mail parser reads it.
#include "mail/mailmessage.h"
#include "mail/smtpclient.h"
#include "tests/mail/officemail.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <ctime>

using testsupport::officeSendingSettings;
using testsupport::SmtpServer;

namespace {

// Holds one stepDone emission: which conversation step it was, its error code (0 on success, an
// SMTP reply code such as 535 or 421, NetworkErrorBase plus a socket error, or TimeoutError) and
// the text that came with it.
struct Step
{
    int step;
    int error;
    QString text;
};

// Collects everything one send reports. Steps and lines keep the order in which the signals
// arrived, and ms is the wall time that run measured.
struct Outcome
{
    // Stays false when run gives up waiting, so ok is meaningful only once finished is true.
    bool finished = false;
    bool ok = false;
    QList<Step> steps;
    QStringList lines;
    qint64 ms = 0;

    // Reduces the steps to their numbers in arrival order, so a whole conversation can be compared
    // against one list.
    QList<int> stepNumbers() const
    {
        QList<int> n;
        for (const Step& s : steps)
            n.append(s.step);
        return n;
    }
    // Tests call this only after at least one step was recorded; an empty steps list must not
    // reach it.
    const Step& last() const { return steps.last(); }
};

// Sends one message and records what the client reports. Three lambdas append to a local Outcome
// while the event loop runs until finished fires or waitMs passes. If the wait runs out, only a
// warning is printed and finished stays false, so callers assert it themselves.
Outcome run(SmtpClient& client, const MailMessage& message, int waitMs = 20000)
{
    Outcome out;
    // The connections use guard as their context object, so they are cut when run returns. Without
    // that, a late signal from the client would write into an Outcome that no longer exists.
    QObject guard;
    QObject::connect(&client, &SmtpClient::stepDone, &guard, [&](int step, int error, const QString& text) {
        out.steps.append({step, error, text});
    });
    QObject::connect(&client, &SmtpClient::protocolLine, &guard, [&](const QString& l) { out.lines.append(l); });
    QObject::connect(&client, &SmtpClient::finished, &guard, [&](bool ok) {
        out.finished = true;
        out.ok = ok;
    });
    // Timing starts just before send, so ms includes connecting; the refusal and silence tests
    // bound it.
    QElapsedTimer timer;
    timer.start();
    client.send(message);
    // qWaitFor keeps processing events, which is what lets the client's socket make progress
    // inside this single-threaded test.
    if (!QTest::qWaitFor([&] { return out.finished; }, waitMs))
        qWarning("the conversation did not end");
    out.ms = timer.elapsed();
    return out;
}

// Non-ASCII letters and an em dash force the subject to be encoded before it can travel in an
// ASCII header.
const QString PolishSubject = QStringLiteral("Zażółć gęślą jaźń — przypomnienie o płatności za kurs ŻÓŁW 2026");
// Uses bare LF line ends, which the tests expect back as CRLF. It also has a line starting with a
// dot, which must survive SMTP dot-stuffing unchanged.
const QString PolishBody = QStringLiteral("Dzień dobry,\n\nKwota: 1500,5 zł\n.kropka na początku wiersza\nŁódź");
const QString Signature = QStringLiteral("--\nAgnieszka Świętochowska\nwww:     e-mail: ");

// Builds the shared test message. The envelope recipients come from the To field with empty Cc and
// Bcc, so envelope and header agree unless a test overrides recipients.
MailMessage polishMessage(const QString& to = QStringLiteral("jan@odbiorca.example"))
{
    MailMessage m;
    m.from = QStringLiteral("biuro@szkola.example");
    m.sender = QStringLiteral("Szkoła Językowa <biuro@szkola.example>");
    m.to = to;
    m.subject = PolishSubject;
    // The tests later expect PolishBody, a blank line and Signature, so the signature is joined
    // after one empty line.
    m.body = bodyWithSignature(PolishBody, Signature);
    m.recipients = envelopeRecipients(to, {}, {});
    return m;
}

} // namespace

// The first five slots exercise static helpers and defaults without a network. The conversation
// slots use a loopback SmtpServer, and the later ones check header encoding, address validation
// and what a real mail parser reads back.
class TestSmtp : public QObject
{
    Q_OBJECT

private slots:
    void addressFields_data();
    void addressFields();
    void greetingNames();
    void mechanismChoice();
    void clientWaitsFifteenSecondsByDefault();

    void plainServerWithoutAuthentication();
    void copyRecipientsTravelOnlyInTheEnvelope();
    void implicitTlsWithAuthentication_data();
    void implicitTlsWithAuthentication();
    void wrongPasswordFails();
    void serverNotListening();
    void serverThatNeverAnswers();
    void serverHangsUpDuringData();
    void tls11IsFixedWhenAskedFor();
    void unusableSettingsRaiseAtOnce();

    void dateHeader_data();
    void dateHeader();
    void toHeaderListsEveryAddress_data();
    void toHeaderListsEveryAddress();
    void recipientChecks_data();
    void recipientChecks();
    void parserReadsDateAndRecipients_data();
    void parserReadsDateAndRecipients();
    void errorReplyThenHangUpFailsOnce();
    void badRecipientNeverReachesTheServer();
    void attachmentsReachTheParserIntact();
};

// The rows show how splitAddressField splits on both semicolons and commas, trims blanks and drops
// empty parts. Separators inside double quotes do not split. envelopeRecipients then keeps only
// the bare address of each part.
void TestSmtp::addressFields_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<QStringList>("envelope");
    QTest::newRow("one") << "a@b.pl" << QStringList{"a@b.pl"} << QStringList{"a@b.pl"};
    QTest::newRow("semicolon and comma, blanks, empty parts")
        << " a@b.pl ;c@d.pl,, e@f.pl; " << QStringList{"a@b.pl", "c@d.pl", "e@f.pl"}
        << QStringList{"a@b.pl", "c@d.pl", "e@f.pl"};
    QTest::newRow("quoted part keeps its separators")
        << "\"Kowalski, Jan; dział\" <jan@b.pl>; x@y.pl" << QStringList{"\"Kowalski, Jan; dział\" <jan@b.pl>", "x@y.pl"}
        << QStringList{"jan@b.pl", "x@y.pl"};
    // A quoted bare address keeps its quotes as a part but loses them in the envelope.
    QTest::newRow("quoted address") << "\"a@b.pl\"" << QStringList{"\"a@b.pl\""} << QStringList{"a@b.pl"};
    // A field of only separators and blanks gives empty lists, not one empty string.
    QTest::newRow("empty") << "  ; , " << QStringList{} << QStringList{};
}

void TestSmtp::addressFields()
{
    QFETCH(QString, field);
    QFETCH(QStringList, parts);
    QFETCH(QStringList, envelope);
    QCOMPARE(splitAddressField(field), parts);
    QCOMPARE(envelopeRecipients(field, {}, {}), envelope);
}

// greetingName keeps a name that is a valid host name. Otherwise it falls back to the local
// address in square brackets.
void TestSmtp::greetingNames()
{
    const QHostAddress local(QStringLiteral("127.0.0.1"));
    QCOMPARE(SmtpClient::greetingName(QStringLiteral("mail.szkola.pl"), local), QStringLiteral("mail.szkola.pl"));
    // A company name is no host name: the address literal is always valid.
    QCOMPARE(SmtpClient::greetingName(QStringLiteral("Szkoła Językowa"), local), QStringLiteral("[127.0.0.1]"));
    // An empty name takes the same fallback as an invalid one.
    QCOMPARE(SmtpClient::greetingName({}, local), QStringLiteral("[127.0.0.1]"));
}

// The order of preference is CRAM-MD5, then LOGIN, then PLAIN. A lower-case offer still matches
// and comes back in upper case. A list with none of the three gives an empty string.
void TestSmtp::mechanismChoice()
{
    QCOMPARE(SmtpClient::chooseMechanism({"PLAIN", "LOGIN", "CRAM-MD5"}), QStringLiteral("CRAM-MD5"));
    QCOMPARE(SmtpClient::chooseMechanism({"PLAIN", "LOGIN"}), QStringLiteral("LOGIN"));
    QCOMPARE(SmtpClient::chooseMechanism({"plain", "XOAUTH2"}), QStringLiteral("PLAIN"));
    QCOMPARE(SmtpClient::chooseMechanism({"XOAUTH2"}), QString());
}

void TestSmtp::clientWaitsFifteenSecondsByDefault()
{
    SmtpClient client;
    // serverNotListening compares its elapsed time against DefaultTimeoutMs, which this value
    // backs.
    QCOMPARE(client.timeout(), 15000);
}

// Without authentication the client greets with HELO rather than EHLO and goes straight to MAIL
// FROM, one step per command.
void TestSmtp::plainServerWithoutAuthentication()
{
    SmtpServer server;
    QVERIFY(server.isRunning());
    SmtpClient client;
    client.setSettings(officeSendingSettings(server));
    const Outcome out = run(client, polishMessage());
    QVERIFY(out.finished);
    QVERIFY2(out.ok, qPrintable(out.lines.join(u'\n')));
    QCOMPARE(out.stepNumbers(), (QList<int>{SmtpClient::Connect, SmtpClient::Helo, SmtpClient::MailFrom,
                                            SmtpClient::RcptTo, SmtpClient::Data, SmtpClient::Quit}));
    // Each step of a successful conversation reports error 0.
    for (const Step& s : out.steps)
        QCOMPARE(s.error, 0);

    const auto mails = server.messages(1);
    QCOMPARE(mails.size(), 1);
    const auto& m = mails.first();
    QCOMPARE(m.subject, PolishSubject);
    // The body comes back with CRLF line ends and the dot-led line intact, so the client converted
    // the line ends and the server undid dot-stuffing.
    QCOMPARE(m.body, QString(PolishBody + QStringLiteral("\n\n") + Signature).replace(u'\n', QStringLiteral("\r\n")));
    QCOMPARE(m.mailFrom, QStringLiteral("biuro@szkola.example"));
    QCOMPARE(m.recipients, QStringList{"jan@odbiorca.example"});
    // Without authentication the greeting is HELO, with a valid name.
    QVERIFY(out.lines.contains(QStringLiteral("> HELO [127.0.0.1]")));
    // An empty tls field means the server saw a plain, unencrypted connection.
    QVERIFY(m.tls.isEmpty());
    QCOMPARE(m.header(QStringLiteral("From")), QStringList{"biuro@szkola.example"});
    QCOMPARE(m.header(QStringLiteral("Message-ID")).size(), 1);
    QCOMPARE(m.header(QStringLiteral("Date")).size(), 1);
    // Together with the base64 transfer encoding, this shows the Polish body is sent as UTF-8 and
    // encoded so that it stays ASCII on the wire.
    QVERIFY(m.header(QStringLiteral("Content-Type")).value(0).contains(QStringLiteral("charset=UTF-8")));
    QCOMPARE(m.header(QStringLiteral("Content-Transfer-Encoding")), QStringList{"base64"});
    // With readReceipt left unset, no receipt header is written; the next test sets it.
    QVERIFY(m.header(QStringLiteral("Disposition-Notification-To")).isEmpty());
    // Nothing but ASCII travels in the headers.
    const QByteArray head = m.raw.left(m.raw.indexOf("\r\n\r\n"));
    for (const char c : head)
        QVERIFY(uchar(c) < 128);
}

// Cc and Bcc addresses must reach the server as RCPT TO commands but never appear in the headers,
// where other recipients would see them.
void TestSmtp::copyRecipientsTravelOnlyInTheEnvelope()
{
    SmtpServer server;
    QVERIFY(server.isRunning());
    SmtpClient client;
    client.setSettings(officeSendingSettings(server));
    MailMessage message = polishMessage(QStringLiteral("Jan <jan@odbiorca.example>"));
    // The trailing "; " in the Cc field must not add an empty recipient, so exactly three
    // addresses are expected.
    message.recipients = envelopeRecipients(message.to, QStringLiteral("kopia@odbiorca.example; "),
                                            QStringLiteral("ukryta@odbiorca.example"));
    // Setting readReceipt with receiptTo makes the client write a Disposition-Notification-To
    // header carrying that address.
    message.readReceipt = true;
    message.receiptTo = message.from;
    const Outcome out = run(client, message);
    QVERIFY2(out.ok, qPrintable(out.lines.join(u'\n')));
    // One RcptTo step is emitted per envelope address: 1 To + 1 Cc + 1 Bcc = 3.
    QCOMPARE(out.stepNumbers().count(SmtpClient::RcptTo), 3);

    const auto mails = server.messages(1);
    QCOMPARE(mails.size(), 1);
    const auto& m = mails.first();
    QCOMPARE(m.recipients, (QStringList{"jan@odbiorca.example", "kopia@odbiorca.example", "ukryta@odbiorca.example"}));
    QCOMPARE(m.header(QStringLiteral("To")), QStringList{"Jan <jan@odbiorca.example>"});
    QVERIFY(m.header(QStringLiteral("Cc")).isEmpty());
    QVERIFY(m.header(QStringLiteral("Bcc")).isEmpty());
    const QByteArray head = m.raw.left(m.raw.indexOf("\r\n\r\n"));
    QVERIFY(!head.contains("kopia@"));
    QVERIFY(!head.contains("ukryta@"));
    QCOMPARE(m.header(QStringLiteral("Disposition-Notification-To")), QStringList{"biuro@szkola.example"});
}

// Each row gives the mechanisms the server offers, the one the client must pick and the security
// setting. It also gives the protocol name the server should report. Negotiated against a server
// accepting any version ends at TLSv1.3.
void TestSmtp::implicitTlsWithAuthentication_data()
{
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("used");
    QTest::addColumn<int>("security");
    QTest::addColumn<QString>("protocol");
    QTest::newRow("PLAIN, TLS 1.2") << "PLAIN"
                                    << "PLAIN" << int(SmtpSecurity::Tls12) << "TLSv1.2";
    QTest::newRow("LOGIN, negotiated") << "LOGIN"
                                       << "LOGIN" << int(SmtpSecurity::Negotiated) << "TLSv1.3";
    QTest::newRow("LOGIN preferred to PLAIN") << "PLAIN,LOGIN"
                                              << "LOGIN" << int(SmtpSecurity::Tls12) << "TLSv1.2";
    QTest::newRow("CRAM-MD5 preferred") << "PLAIN,LOGIN,CRAM-MD5"
                                        << "CRAM-MD5" << int(SmtpSecurity::Tls12) << "TLSv1.2";
}

void TestSmtp::implicitTlsWithAuthentication()
{
    QFETCH(QString, offered);
    QFETCH(QString, used);
    QFETCH(int, security);
    QFETCH(QString, protocol);
    // A non-ASCII password checks that credentials are encoded as UTF-8 before the authentication
    // exchange.
    const QString password = QStringLiteral("Hasło-źdźbło");
    SmtpServer server({true, QStringLiteral("any"), QStringLiteral("użytkownik"), password, offered});
    QVERIFY(server.isRunning());
    SmtpClient client;
    OutgoingMailSettings s = officeSendingSettings(server, SmtpSecurity(security));
    s.userName = QStringLiteral("użytkownik");
    s.password = password;
    s.authenticate = true;
    client.setSettings(s);
    const Outcome out = run(client, polishMessage());
    QVERIFY2(out.ok, qPrintable(out.lines.join(u'\n')));
    // With authentication the greeting becomes EHLO, and Auth must come before MailFrom.
    QCOMPARE(out.stepNumbers(),
             (QList<int>{SmtpClient::Connect, SmtpClient::Ehlo, SmtpClient::Auth, SmtpClient::MailFrom,
                         SmtpClient::RcptTo, SmtpClient::Data, SmtpClient::Quit}));
    const auto auth = server.authAttempts();
    // Exactly one attempt: the client does not retry with a second mechanism after choosing one.
    QCOMPARE(auth.size(), 1);
    QCOMPARE(auth.first().value(QStringLiteral("mechanism")).toString(), used);
    const auto mails = server.messages(1);
    QCOMPARE(mails.size(), 1);
    QCOMPARE(mails.first().tls, protocol);
    QCOMPARE(mails.first().login, QStringLiteral("użytkownik"));
    QCOMPARE(mails.first().subject, PolishSubject);
    // The password never shows in the conversation lines.
    QVERIFY(!out.lines.join(u'\n').contains(password));
    // Neither the password itself nor its base64 form may appear in the logged protocol lines.
    QVERIFY(!out.lines.join(u'\n').contains(QString::fromLatin1(password.toUtf8().toBase64())));
}

// A rejected login ends the conversation at the Auth step with the server's 535 code. The reply
// text is passed through, and no message is delivered.
void TestSmtp::wrongPasswordFails()
{
    SmtpServer server({true, QStringLiteral("any"), QStringLiteral("jan"), QStringLiteral("dobre"), {}});
    QVERIFY(server.isRunning());
    SmtpClient client;
    OutgoingMailSettings s = officeSendingSettings(server, SmtpSecurity::Tls12);
    s.userName = QStringLiteral("jan");
    s.password = QStringLiteral("złe");
    s.authenticate = true;
    client.setSettings(s);
    const Outcome out = run(client, polishMessage());
    QVERIFY(out.finished);
    QVERIFY(!out.ok);
    QCOMPARE(out.last().step, int(SmtpClient::Auth));
    QCOMPARE(out.last().error, 535);
    QVERIFY(out.last().text.startsWith(QStringLiteral("535")));
    QVERIFY(server.messages(0, 300).isEmpty());
}

// deadSmtpPort gives a port where nothing listens. A refused connection must be reported as one
// Connect step with NetworkErrorBase plus the socket error. It must arrive well under the default
// timeout, so the refusal is reported directly and not by waiting it out.
void TestSmtp::serverNotListening()
{
    SmtpClient client;
    OutgoingMailSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = testsupport::deadSmtpPort();
    client.setSettings(s);
    const Outcome out = run(client, polishMessage());
    QVERIFY(out.finished);
    QVERIFY(!out.ok);
    QCOMPARE(out.steps.size(), 1);
    QCOMPARE(out.last().step, int(SmtpClient::Connect));
    QCOMPARE(out.last().error, SmtpClient::NetworkErrorBase + int(QAbstractSocket::ConnectionRefusedError));
    QVERIFY(out.ms < SmtpClient::DefaultTimeoutMs);
}

// A silent server accepts the connection but never sends its greeting, so the step that times out
// is still Connect.
void TestSmtp::serverThatNeverAnswers()
{
    SmtpServer::Options o;
    o.silent = true;
    SmtpServer server(o);
    QVERIFY(server.isRunning());
    SmtpClient client;
    client.setSettings(officeSendingSettings(server));
    // 400 ms keeps the test short; run waits up to 5000 ms so a missing timeout fails the test
    // instead of hanging it.
    client.setTimeout(400);
    const Outcome out = run(client, polishMessage(), 5000);
    QVERIFY(out.finished);
    QVERIFY(!out.ok);
    QCOMPARE(out.last().step, int(SmtpClient::Connect));
    QCOMPARE(out.last().error, SmtpClient::TimeoutError);
    // The bounds of 300 to 3000 ms allow for timer coarseness and slow machines, while still
    // proving the 400 ms setting was used instead of the 15 s default.
    QVERIFY2(out.ms >= 300 && out.ms < 3000, qPrintable(QString::number(out.ms)));
}

// When the connection drops during DATA, the error is a socket error (at least NetworkErrorBase)
// rather than a reply code. No QUIT is attempted on the lost connection.
void TestSmtp::serverHangsUpDuringData()
{
    SmtpServer::Options o;
    o.dropInData = true;
    SmtpServer server(o);
    QVERIFY(server.isRunning());
    SmtpClient client;
    client.setSettings(officeSendingSettings(server));
    const Outcome out = run(client, polishMessage(), 5000);
    QVERIFY(out.finished);
    QVERIFY(!out.ok);
    QCOMPARE(out.last().step, int(SmtpClient::Data));
    QVERIFY(out.last().error >= SmtpClient::NetworkErrorBase);
    QVERIFY(!out.stepNumbers().contains(SmtpClient::Quit));
}

void TestSmtp::tls11IsFixedWhenAskedFor()
{
    // The server accepts only TLS 1.1, so the first client, set to TLS 1.1, succeeds. The second,
    // set to TLS 1.2, has to fail.
    SmtpServer server({true, QStringLiteral("1.1"), {}, {}, {}});
    QVERIFY(server.isRunning());
    {
        SmtpClient client;
        client.setSettings(officeSendingSettings(server, SmtpSecurity::Tls11));
        const Outcome out = run(client, polishMessage());
        QVERIFY2(out.ok, qPrintable(out.lines.join(u'\n')));
        // QSsl::TlsV1_1 is deprecated in Qt, so the deprecation warning is silenced around its one
        // use.
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        QCOMPARE(client.sessionProtocol(), QSsl::TlsV1_1);
        QT_WARNING_POP
        QCOMPARE(server.messages(1).value(0).tls, QStringLiteral("TLSv1.1"));
    }
    // TLS 1.2 fixed does not fall back to an older protocol.
    SmtpClient client;
    // The inner block already destroyed the first client. A failed handshake is reported as part
    // of the Connect step.
    client.setSettings(officeSendingSettings(server, SmtpSecurity::Tls12));
    const Outcome out = run(client, polishMessage());
    QVERIFY(!out.ok);
    QCOMPARE(out.last().step, int(SmtpClient::Connect));
}

// send throws SmtpError at once both without settings and with settings but an empty message.
// Neither case starts a conversation.
void TestSmtp::unusableSettingsRaiseAtOnce()
{
    SmtpClient client;
    QSignalSpy finished(&client, &SmtpClient::finished);
    QVERIFY_THROWS_EXCEPTION(SmtpError, client.send(polishMessage()));
    OutgoingMailSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = 25;
    client.setSettings(s);
    QVERIFY_THROWS_EXCEPTION(SmtpError, client.send(MailMessage()));
    QVERIFY(!client.isActive());
    // The short wait gives any queued finished signal time to arrive before the count is checked.
    QTest::qWait(50);
    QCOMPARE(finished.count(), 0);
}

void TestSmtp::dateHeader_data()
{
    // Rows: 0 gives +0000 and 3600 gives +0100. -(3*3600+1800) = -12600 s gives -0330, and
    // 5*3600+2700 = 20700 s gives +0545. The wall-clock time stays the same in every row, so the
    // client writes local time with its offset and does not convert to UTC.
    QTest::addColumn<int>("offset"); // seconds ahead of UTC
    QTest::addColumn<QString>("line");
    QTest::newRow("UTC") << 0 << "Date: Sun, 13 Dec 2026 05:37:50 +0000";
    QTest::newRow("Warsaw") << 3600 << "Date: Sun, 13 Dec 2026 05:37:50 +0100";
    QTest::newRow("behind UTC, half hour") << -(3 * 3600 + 1800) << "Date: Sun, 13 Dec 2026 05:37:50 -0330";
    QTest::newRow("quarter hour") << 5 * 3600 + 2700 << "Date: Sun, 13 Dec 2026 05:37:50 +0545";
}

void TestSmtp::dateHeader()
{
    QFETCH(int, offset);
    QFETCH(QString, line);
    // QTimeZone(int) builds a fixed offset from UTC, so the expected offset does not depend on any
    // zone database.
    const QDateTime date(QDate(2026, 12, 13), QTime(5, 37, 50), QTimeZone(offset));
    // Passing the date and Message-ID explicitly makes the output repeatable. The check also shows
    // that Date is the very first header line.
    const QByteArray text = polishMessage().toBytes(date, QStringLiteral("<id@szkola.example>"));
    QVERIFY2(text.startsWith(line.toLatin1() + "\r\n"), text.left(60).constData());
}

// The header joins parts with ", " whatever separators were typed. A display name containing
// characters such as a dot or parentheses is quoted, and a non-ASCII name becomes a UTF-8 encoded
// word. A bare address loses its quotes.
void TestSmtp::toHeaderListsEveryAddress_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("header");
    QTest::newRow("semicolons as typed") << "a@b.pl; c@d.pl;"
                                         << "a@b.pl, c@d.pl";
    QTest::newRow("names and commas") << "Jan Kowalski <jan@b.pl>,ewa@b.pl"
                                      << "Jan Kowalski <jan@b.pl>, ewa@b.pl";
    QTest::newRow("quoted name with separators") << "\"Kowalski, Jan; dzial A\" <jan@b.pl>; x@y.pl"
                                                 << "\"Kowalski, Jan; dzial A\" <jan@b.pl>, x@y.pl";
    QTest::newRow("name that needs quotes") << "Jan K. (biuro) <jan@b.pl>"
                                            << "\"Jan K. (biuro)\" <jan@b.pl>";
    QTest::newRow("name beyond ASCII") << "Łucja <lu@c.pl>"
                                       << "=?UTF-8?b?xYF1Y2ph?= <lu@c.pl>";
    QTest::newRow("quoted address") << "\"a@b.pl\""
                                    << "a@b.pl";
}

void TestSmtp::toHeaderListsEveryAddress()
{
    QFETCH(QString, field);
    QFETCH(QString, header);
    QCOMPARE(QString::fromLatin1(encodeAddressHeader(field)), header);
}

// firstBadRecipient returns the first part, as typed, that fails the address check, or an empty
// string when every part passes.
void TestSmtp::recipientChecks_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("firstBad");
    QTest::newRow("good list") << "Jan <jan@b.pl>; \"K, J\" <k@b.pl>, x.y+z@sub.b-c.pl"
                               << "";
    // Only the second part is reported, so the field is split at separators before each part is
    // checked, and CR LF inside a part makes it invalid.
    QTest::newRow("line break injects a header") << "a@b.pl; c@x.pl\r\nX-Injected: yes"
                                                 << "c@x.pl\r\nX-Injected: yes";
    QTest::newRow("tab") << "a@b\t.pl"
                         << "a@b\t.pl";
    QTest::newRow("two addresses without separator") << "a@b.pl c@d.pl"
                                                     << "a@b.pl c@d.pl";
    QTest::newRow("name then two addresses") << "Jan <a@b.pl> <c@d.pl>"
                                             << "Jan <a@b.pl> <c@d.pl>";
    QTest::newRow("text after the address") << "Jan <a@b.pl> c@d.pl"
                                            << "Jan <a@b.pl> c@d.pl";
    // Only the part whose domain has no dot is reported; the good part before it is passed over.
    QTest::newRow("cut domain") << "a@b.pl; ewa@examp"
                                << "ewa@examp";
    QTest::newRow("no at sign") << "kowalski"
                                << "kowalski";
    QTest::newRow("angle brackets in the address") << "<a<b@c.pl>"
                                                   << "<a<b@c.pl>";
    QTest::newRow("letters beyond ASCII") << "żółw@b.pl"
                                          << "żółw@b.pl";
    QTest::newRow("double dot") << "a..b@c.pl"
                                << "a..b@c.pl";
}

void TestSmtp::recipientChecks()
{
    QFETCH(QString, field);
    QFETCH(QString, firstBad);
    QCOMPARE(firstBadRecipient(field), firstBad);
    // For a list judged good, each envelope address must also pass plausibleAddress, keeping the
    // two checks in agreement.
    if (firstBad.isEmpty()) {
        for (const QString& r : envelopeRecipients(field, {}, {}))
            QVERIFY2(plausibleAddress(r), qPrintable(r));
    }
}

// The zones cover a zero offset, a whole-hour offset and a half-hour offset, so the parsed Date
// must carry the exact local offset.
void TestSmtp::parserReadsDateAndRecipients_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("UTC") << QByteArray("UTC");
    QTest::newRow("Warsaw") << QByteArray("Europe/Warsaw");
    QTest::newRow("St. John's") << QByteArray("America/St_Johns");
}

void TestSmtp::parserReadsDateAndRecipients()
{
    QFETCH(QByteArray, zone);
    // TZ is process-wide. The scope guard restores the previous value and rereads it even when a
    // failed comparison leaves the function early.
    const QByteArray kept = qgetenv("TZ");
    const auto restore = qScopeGuard([kept] {
        qputenv("TZ", kept);
        tzset();
    });
    qputenv("TZ", zone);
    // tzset makes the C library reread TZ, so the client's local time uses the zone under test.
    tzset();
    SmtpServer server;
    QVERIFY(server.isRunning());
    SmtpClient client;
    client.setSettings(officeSendingSettings(server));
    // The field mixes both separators, a quoted name containing a comma and a non-ASCII name.
    const QString to =
        QStringLiteral("Jan Kowalski <jan@b.pl>; ewa@b.pl, \"Nowak, Anna\" <anna@c.pl>; Łucja <lu@c.pl>");
    // Taken just before sending. The parsed Date must have the same offset and lie within 5
    // seconds of it.
    const QDateTime before = QDateTime::currentDateTime();
    const Outcome out = run(client, polishMessage(to));
    QVERIFY2(out.ok, qPrintable(out.lines.join(u'\n')));
    const auto mails = server.messages(1);
    QCOMPARE(mails.size(), 1);
    const auto& m = mails.first();
    // Python's own parser reads the time of sending with its zone.
    const QDateTime sent = m.parsedDate();
    QVERIFY2(sent.isValid(), qPrintable(m.date));
    QCOMPARE(sent.offsetFromUtc(), before.offsetFromUtc());
    QVERIFY2(qAbs(sent.secsTo(before)) <= 5, qPrintable(m.date));
    // ... and every address of "DO", with its name.
    QCOMPARE(m.toAddresses(), (QStringList{"jan@b.pl", "ewa@b.pl", "anna@c.pl", "lu@c.pl"}));
    QCOMPARE(m.to.at(2).first, QStringLiteral("Nowak, Anna"));
    QCOMPARE(m.to.at(3).first, QStringLiteral("Łucja"));
    // The envelope recipients are exactly the addresses listed in To, in the same order.
    QCOMPARE(m.recipients, m.toAddresses());
}

// The server answers MAIL FROM with a 421 reply and then closes the connection. The reply and the
// hang-up must together produce only one failure and one finished signal.
void TestSmtp::errorReplyThenHangUpFailsOnce()
{
    SmtpServer::Options o;
    o.refuseMailFrom = QStringLiteral("421 4.3.2 Service shutting down");
    SmtpServer server(o);
    QVERIFY(server.isRunning());
    SmtpClient client;
    client.setSettings(officeSendingSettings(server));
    int failures = 0;
    int finishedCount = 0;
    QObject guard;
    // Only failing steps are counted. qWait runs the event loop inside this handler, so the
    // server's disconnect is processed while the client is still reporting the 421.
    QObject::connect(&client, &SmtpClient::stepDone, &guard, [&](int, int error, const QString&) {
        if (error == 0)
            return;
        ++failures;
        // A listener that waits here, as a message box does, lets the
        // server's hang-up arrive meanwhile.
        QTest::qWait(500);
    });
    QObject::connect(&client, &SmtpClient::finished, &guard, [&] { ++finishedCount; });
    const Outcome out = run(client, polishMessage(), 5000);
    QVERIFY(out.finished);
    QVERIFY(!out.ok);
    // The extra wait lets any late duplicate signal arrive before the counts are checked.
    QTest::qWait(200);
    QCOMPARE(failures, 1);
    QCOMPARE(finishedCount, 1);
    QCOMPARE(out.last().step, int(SmtpClient::MailFrom));
    QCOMPARE(out.last().error, 421);
    QVERIFY(!client.isActive());
}

// recipients is set directly, bypassing the To field checks. send must throw before connecting, so
// no protocol line is emitted and nothing is received.
void TestSmtp::badRecipientNeverReachesTheServer()
{
    SmtpServer server;
    QVERIFY(server.isRunning());
    SmtpClient client;
    client.setSettings(officeSendingSettings(server));
    QSignalSpy lines(&client, &SmtpClient::protocolLine);
    MailMessage m = polishMessage();
    m.recipients = {QStringLiteral("jan@b.pl"), QStringLiteral("a@x.pl\r\nX-Injected: yes")};
    try {
        client.send(m);
        QFAIL("the message was sent");
    } catch (const SmtpError& e) {
        // The error names the offending address with CR and LF shown as backslash escapes, so the
        // message stays on one line.
        QCOMPARE(e.text(), QStringLiteral("Niepoprawny adres odbiorcy: a@x.pl\\r\\nX-Injected: yes"));
    }
    QVERIFY(!client.isActive());
    QCOMPARE(lines.count(), 0);
    QVERIFY(server.messages(0, 300).isEmpty());
}

void TestSmtp::attachmentsReachTheParserIntact()
{
    SmtpServer server;
    QVERIFY(server.isRunning());
    SmtpClient client;
    client.setSettings(officeSendingSettings(server));
    // Every byte value, lines that start with a dot and bare CR / LF: what
    // the line handling of SMTP and MIME would damage first.
    QByteArray pdf = "%PDF-1.4\n.\r\n..\r.x\n";
    // 40 passes over all 256 byte values add 10240 bytes after the awkward prefix.
    for (int i = 0; i < 256 * 40; ++i)
        pdf += char(i % 256);
    pdf += "\n%%EOF\n";
    const QByteArray ics = QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Orvento//PL\r\n"
                                          "BEGIN:VEVENT\r\nSUMMARY:Zajęcia w Łodzi\r\nEND:VEVENT\r\n"
                                          "END:VCALENDAR\r\n")
                               .toUtf8();
    // Long enough that the name is continued over several parameter lines.
    const QString pdfName = QStringLiteral("Zaświadczenie ukończenia kursu — Łukasz Żółtowski-Gęślański, Kraków.pdf");
    const QString icsName = QStringLiteral("Harmonogram zajęć – ŻÓŁW źdźbło.ics");
    MailMessage m = polishMessage(QStringLiteral("Łukasz Żółtowski <lz@odbiorca.example>"));
    // The first attachment is given with a directory path, and only the file name is expected
    // back. The expected types match the .pdf and .ics extensions.
    m.attachments = {{QStringLiteral("/tmp/wydruki/") + pdfName, pdf, {}}, {icsName, ics, {}}};
    const Outcome out = run(client, m);
    QVERIFY2(out.ok, qPrintable(out.lines.join(u'\n')));
    const auto mails = server.messages(1);
    QCOMPARE(mails.size(), 1);
    const auto& r = mails.first();
    QVERIFY(r.header(QStringLiteral("Content-Type")).value(0).startsWith(QStringLiteral("multipart/mixed")));
    QCOMPARE(r.subject, PolishSubject);
    QCOMPARE(r.body, QString(PolishBody + QStringLiteral("\n\n") + Signature).replace(u'\n', QStringLiteral("\r\n")));
    // The non-ASCII display name in To decodes back to its original form.
    QCOMPARE(r.to.value(0).first, QStringLiteral("Łukasz Żółtowski"));
    QCOMPARE(r.attachments.size(), 2);
    const struct
    {
        QString name;
        QString type;
        QByteArray data;
    } expected[] = {{pdfName, QStringLiteral("application/pdf"), pdf}, {icsName, QStringLiteral("text/calendar"), ics}};
    // The attachments come back in the order they were added.
    for (int i = 0; i < 2; ++i) {
        const auto& a = r.attachments.at(i);
        QCOMPARE(a.fileName, expected[i].name); // RFC 2231, Content-Disposition
        QCOMPARE(a.name, expected[i].name);     // RFC 2047, Content-Type
        QCOMPARE(a.contentType, expected[i].type);
        QCOMPARE(a.data, expected[i].data);
    }
    // Nothing but ASCII travels, and no line is longer than SMTP allows.
    for (const QByteArray& line : r.raw.split('\n')) {
        QVERIFY2(line.size() <= 998, line.left(80).constData());
        for (const char c : line)
            QVERIFY2(uchar(c) < 0x80, line.left(80).constData());
    }
}

// QTEST_MAIN supplies main and the application object whose event loop the sockets and qWait need.
QTEST_MAIN(TestSmtp)
#include "test_smtp.moc"
