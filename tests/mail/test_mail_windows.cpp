// The composer, the recipient picker, the payment reminder and the mail
// settings page, driven as a user drives them, sending to a real SMTP server
// on loopback and reading the database afterwards.
#include "core/runtime.h"
#include "core/scramble.h"
#include "db/localsettings.h"
#include "mail/email_select.h"
#include "mail/mail_send.h"
#include "mail/mailcfgpage2.h"
#include "mail/mailmessage.h"
#include "mail/mailsettings.h"
#include "mail/reminder.h"
#include "mail/smtpclient.h"
#include "services/launchers.h"
#include "tests/mail/officemail.h"
#include "tests/services/servicedb.h"
#include "tests/support/modal.h"
#include "tests/support/typing.h"
#include "ui/filedialogs.h"
#include "ui/mainstatus.h"
#include "ui/messages.h"
#include "ui/querymodel.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using testsupport::child;
using testsupport::click;
using testsupport::ServiceDb;
using testsupport::SmtpServer;
using testsupport::whenShown;

namespace {

// The tests compare these texts exactly against message boxes, the status bar and the CONTENT
// column of LOG, so any change to the wording in the application must also be made here.
const QString Failed = QStringLiteral("Nastąpił błąd, wiadmości nie wysłano!");
const QString Started = QStringLiteral("Rozpoczęcie wysyłania wiadomości e-mail");
const QString Sent = QStringLiteral("Wiadomość e-mail wysłano!");
const QString NoArrears = QStringLiteral("Nie ma zaległości w płatności, chcesz kontynuować?");
// Raised by the settings page when Save is pressed before a successful test, or after the account
// changed since that test.
const QString SaveRefused = QStringLiteral("Przetestuj najpierw z powodzeniem konfigurację konta e-mail!");
// Raised when the settings page opens for a logged-in user who lacks the P3 code.
const QString NoPermission = QStringLiteral("Nie masz uprawnień do tej funkcji / operacji");

// Pastes `text` into the field as Ctrl+V does.
void paste(QLineEdit* field, const QString& text)
{
    // Going through the clipboard and QLineEdit::paste puts the text through the same path as a
    // user's Ctrl+V, so the field's own input limits apply, which setText would skip.
    QGuiApplication::clipboard()->setText(text);
    field->setFocus();
    // Selecting everything first makes the paste replace the field's whole content instead of
    // inserting at the cursor.
    field->selectAll();
    field->paste();
}

// The time and addresses a mail parser reads from a received message match
// the sending and the "DO" field.
void checkParsed(const testsupport::ReceivedMail& m, const QDateTime& before, const QStringList& to)
{
    // The raw Date header goes into the failure message, so a parse failure shows what the server
    // received.
    const QDateTime sent = m.parsedDate();
    QVERIFY2(sent.isValid(), qPrintable(m.date));
    // Equal offsets mean the header carries the sender's local zone, the same one
    // QDateTime::currentDateTime uses for `before`.
    QCOMPARE(sent.offsetFromUtc(), before.offsetFromUtc());
    // The window allows one second before `before`, for the header's whole-second precision, and
    // up to 15 seconds for the send itself.
    QVERIFY2(before.secsTo(sent) >= -1 && before.secsTo(sent) <= 15, qPrintable(m.date));
    QCOMPARE(m.toAddresses(), to);
}

// Writes the configuration row the composer reads, pointing at the loopback server. With the
// defaults there is no login and no SSL. Composer tests call this before opening a window; without
// it the composer shows its no-configuration state.
void storeConfig(const SmtpServer& server, int needSsl = 0, const QString& user = {}, const QString& password = {})
{
    // testsupport::officeMailRow supplies sender address, host and port for this server, and the
    // fields below override the account part.
    MailConfigRow row = testsupport::officeMailRow(server);
    row.userName = user;
    row.password = password;
    row.needSsl = needSsl;
    WriteMailConfig(row, 1);
}

// Writes a PNG named after `name` into the folder given by ORVENTO_SHOTS. If that variable is
// unset or empty, the call does nothing, so ordinary runs write no files.
void saveShot(QWidget& w, const char* name)
{
    const QByteArray folder = qgetenv("ORVENTO_SHOTS");
    if (!folder.isEmpty())
        w.grab().save(QString::fromLocal8Bit(folder) + u'/' + QString::fromLatin1(name) + QStringLiteral(".png"));
}

} // namespace

// Qt Test runs each private slot as one case. Slots ending in _data feed rows to the slot of the
// same name without the suffix. init rebuilds the database, the box script and the shared mail
// state before every case, so cases do not depend on their order.
class TestMailWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void composerWithoutConfigurationCannotSend();
    void composerSendsWithStoredSettings();
    void composerReportsAFailedSend();
    void emptySubjectOrRecipientSendsNothing();
    void errorAtTheStartIsShownByItsClass();
    void bodyArgumentAndLimits();
    void rememberedOptions();
    void exitLeavesWithoutSending();
    void receivedMessageParsesAsSent();
    void errorReplyAndHangUpShowOneBox();
    void unusableRecipientsAreRefused_data();
    void unusableRecipientsAreRefused();
    void composerSendsChosenAttachments();
    void attachmentsAboveTheLimitAreRefused_data();
    void attachmentsAboveTheLimitAreRefused();

    void pickerOffersCustomerAndPersons();
    void pickerAppendsToTheComposerField();

    void reminderTexts_data();
    void reminderTexts();
    void reminderAsksWhenNothingIsOwed();
    void reminderGoesThroughTheComposer();

    void pageRefusesToSaveBeforeATest();
    void pageTestsSavesAndReloadsPolishPassword();
    void pagePortsAndSecureBox();
    void pageLogsTwoTestsToTheLogFile();
    void pageCancelStopsARunningTest();
    void pageChecksItsFields();
    void pageIsOnTheConfigurationWindow();
    void pageSavesWhatItTested();
    void pageNeedsP3OnceSomebodyLoggedIn_data();
    void pageNeedsP3OnceSomebodyLoggedIn();

private:
    // Counts the LOG rows written by the composer for one exact text, letting a test tell a
    // started send from a finished or failed one.
    int logCount(const QString& content);

    // A fresh service database for each test; MAIL_CONFIG, LOG, CUSTOMER and PERSONS are read from
    // it.
    std::unique_ptr<ServiceDb> m_db;
    // Intercepts message boxes: it records each box's text and kind in `shown` and gives scripted
    // answers to questions. Resetting it lets real QMessageBox windows appear, as
    // errorReplyAndHangUpShowOneBox needs.
    std::unique_ptr<Msg::Script> m_boxes;
    // A temporary folder that stands in as the program directory for the whole run, so mail.log is
    // written there and not next to the test binary.
    QTemporaryDir m_exeDir;
};

void TestMailWindows::initTestCase()
{
    testsupport::initTestEnvironment();
}

void TestMailWindows::init()
{
    // The old script and database go before the new database is built, so two ServiceDb instances
    // never exist at once. The script is created last.
    m_boxes.reset();
    m_db.reset();
    m_db = std::make_unique<ServiceDb>();
    // Company 1 matches the second argument given to WriteMailConfig in every test and the
    // ID_COMPANY checked after a save.
    rt::values().CompanyId = 1;
    // The trailing slash matters: logFileName is later compared with the folder path plus
    // "/mail.log".
    rt::values().ExeDir = m_exeDir.path() + u'/';
    // Removing the log lets pageLogsTwoTestsToTheLogFile count exactly its own two tests.
    QFile::remove(m_exeDir.path() + QStringLiteral("/mail.log"));
    // Clears the application's stored QSettings so remembered options from one test cannot change
    // the defaults seen by the next.
    QSettings(QStringLiteral("Taldrin"), QStringLiteral("Orvento")).clear();
    MainStatus::clear();
    Memo_mail().clear();
    // The shared client settings are reset to a default-constructed value, because a save on the
    // settings page writes into them.
    globalMailSettings() = OutgoingMailSettings();
    m_boxes = std::make_unique<Msg::Script>();
}

void TestMailWindows::cleanup()
{
    // A modal left open would block every following test, so each test must close what it opened.
    QVERIFY(!QApplication::activeModalWidget());
}

int TestMailWindows::logCount(const QString& content)
{
    // The content is bound as a parameter, so Polish characters and quotes in the message need no
    // escaping in SQL.
    return m_db
        ->scalar(QStringLiteral("Select Count(*) From LOG Where TABLENAME='MAIL_SEND' and CONTENT=:c"),
                 {{QStringLiteral("c"), content}})
        .toInt();
}

// --- Composer -------------------------------------------------------------------

void TestMailWindows::composerWithoutConfigurationCannotSend()
{
    // No configuration is stored, so this test checks the composer's state without one. The flag
    // proves the callback ran at all, because assertions inside a callback that never runs would
    // pass silently.
    bool checked = false;
    whenShown<Mail_send>([&](Mail_send& w) {
        QVERIFY(child<QLabel>(w, "NoConfigLabel")->isVisible());
        QVERIFY(!child<QPushButton>(w, "SendBtn")->isEnabled());
        QCOMPARE(child<QLineEdit>(w, "ToEdit")->text(), QStringLiteral("jan@b.pl"));
        checked = true;
    });
    // The address given to OpenMailComposer still lands in the DO field even though sending is
    // impossible, and the call reports false.
    QVERIFY(!OpenMailComposer(QStringLiteral("jan@b.pl")));
    QVERIFY(checked);
    QCOMPARE(logCount(Started), 0);
}

void TestMailWindows::composerSendsWithStoredSettings()
{
    // A plain loopback SMTP server with no login. isRunning guards against a busy port turning the
    // test into a timeout.
    SmtpServer server;
    QVERIFY(server.isRunning());
    storeConfig(server);
    // Three buffer lines with an empty middle one; on the wire they become CRLF-separated, as the
    // body check below shows.
    Memo_mail().addLine(QStringLiteral("Dzień dobry,"));
    Memo_mail().addLine(QString());
    Memo_mail().addLine(QStringLiteral("Zażółć gęślą jaźń."));
    const QString subject = QStringLiteral("Przypomnienie o zaległej płatności — Łódź");
    bool shown = false;
    whenShown<Mail_send>([&](Mail_send& w) {
        shown = true;
        QVERIFY(!child<QLabel>(w, "NoConfigLabel")->isVisible());
        // The composer's client starts with the library default timeout, not a value from the
        // configuration row.
        QCOMPARE(w.client()->timeout(), SmtpClient::DefaultTimeoutMs);
        // The body comes from the shared buffer because the third argument below is exactly
        // "Memo_mail".
        QCOMPARE(child<QPlainTextEdit>(w, "BodyMemo")->toPlainText(), Memo_mail().text());
        testsupport::setText(w, "CcEdit", QStringLiteral("kopia@b.pl"));
        // A trailing "; " separator in UDW is tolerated and does not produce an empty recipient.
        testsupport::setText(w, "BccEdit", QStringLiteral("ukryta@b.pl; "));
        testsupport::setText(w, "SignatureMemo", QStringLiteral("Agnieszka Świętochowska"));
        child<QCheckBox>(w, "ReceiptBox")->setChecked(true);
        saveShot(w, "composer");
        click(w, "SendBtn");
        // While a send is running, the send button is hidden, so it cannot start a second send.
        QVERIFY(!child<QPushButton>(w, "SendBtn")->isVisible());
        QTRY_COMPARE(child<QStatusBar>(w, "StatusBar")->currentMessage(), QStringLiteral("Wysyłam wiadomość e-mail"));
        // The window closes itself once the connection has closed.
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 10000);
    });
    // The call blocks while the window is shown; the callback above runs inside it and returns
    // only after the window has closed itself.
    QVERIFY(OpenMailComposer(QStringLiteral("Jan Kowalski <jan@b.pl>"), subject, QStringLiteral("Memo_mail")));
    QVERIFY(shown);
    // Waits until the server has received one message, then returns what it has.
    const auto mails = server.messages(1);
    QCOMPARE(mails.size(), 1);
    const auto& m = mails.first();
    QCOMPARE(m.subject, subject);
    // The signature follows the body after one blank line, and every line break is sent as CRLF.
    QCOMPARE(m.body, QStringLiteral("Dzień dobry,\r\n\r\nZażółć gęślą jaźń.\r\n\r\nAgnieszka Świętochowska"));
    // Envelope recipients are DO, then DW, then UDW, each reduced to the bare address without the
    // display name.
    QCOMPARE(m.recipients, (QStringList{"jan@b.pl", "kopia@b.pl", "ukryta@b.pl"}));
    QCOMPARE(m.header(QStringLiteral("To")), QStringList{"Jan Kowalski <jan@b.pl>"});
    QCOMPARE(m.header(QStringLiteral("From")), QStringList{"biuro@szkola.example"});
    // Checking the receipt box adds a Disposition-Notification-To header with the sender address.
    QCOMPARE(m.header(QStringLiteral("Disposition-Notification-To")), QStringList{"biuro@szkola.example"});
    // Nothing before the first blank line, which ends the headers, names the DW address, so copies
    // reach the server only in the envelope.
    QVERIFY(!m.raw.left(m.raw.indexOf("\r\n\r\n")).contains("kopia@"));
    QCOMPARE(MainStatus::last(1), Sent);
    QCOMPARE(logCount(Started), 1);
    QCOMPARE(logCount(Sent), 1);
    // The success row keeps the DO field text as typed, including the display name, in
    // DESCRIPTION, the subject in OPTION, and 0 in ID_TABLE.
    const QVariantHash entry = m_db->row(QStringLiteral("Select * From LOG Where CONTENT=:c"), {{"c", Sent}});
    QCOMPARE(entry.value(QStringLiteral("ID_TABLE")).toInt(), 0);
    QCOMPARE(entry.value(QStringLiteral("DESCRIPTION")).toString(), QStringLiteral("Jan Kowalski <jan@b.pl>"));
    QCOMPARE(entry.value(QStringLiteral("OPTION")).toString(), subject);
    QVERIFY(m_boxes->shown.isEmpty());
}

void TestMailWindows::composerReportsAFailedSend()
{
    // This server demands a login for the user jan with a password that differs from the one
    // stored below, so authentication fails after the connection is made.
    SmtpServer server({true, QStringLiteral("any"), QStringLiteral("jan"), QStringLiteral("dobre"), {}});
    QVERIFY(server.isRunning());
    storeConfig(server, 1, QStringLiteral("jan"), QStringLiteral("złe"));
    whenShown<Mail_send>([&](Mail_send& w) {
        testsupport::setText(w, "SubjectEdit", QStringLiteral("Temat"));
        click(w, "SendBtn");
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 10000);
    });
    // The composer closes itself after the failure as well, and the call reports false.
    QVERIFY(!OpenMailComposer(QStringLiteral("a@b.pl")));
    QCOMPARE(m_boxes->texts(), QStringList{Failed});
    // The failure is reported as an error box, and the status bar gets nothing.
    QCOMPARE(m_boxes->shown.first().kind, Msg::Kind::Error);
    QCOMPARE(logCount(Started), 1);
    QCOMPARE(logCount(Failed), 1);
    QCOMPARE(logCount(Sent), 0);
    QVERIFY(MainStatus::last(1).isEmpty());
    // The second argument is a wait in milliseconds; an empty result after it shows nothing was
    // delivered.
    QVERIFY(server.messages(0, 200).isEmpty());
}

void TestMailWindows::emptySubjectOrRecipientSendsNothing()
{
    SmtpServer server;
    storeConfig(server);
    whenShown<Mail_send>([&](Mail_send& w) {
        // Focus is moved to Exit first so that a focus change afterwards can only come from the
        // send check. An empty subject is checked before an empty DO field.
        child<QPushButton>(w, "ExitBtn")->setFocus();
        click(w, "SendBtn");
        QCOMPARE(w.focusWidget(), child<QLineEdit>(w, "SubjectEdit"));
        testsupport::setText(w, "SubjectEdit", QStringLiteral("Temat"));
        child<QPushButton>(w, "ExitBtn")->setFocus();
        click(w, "SendBtn");
        QCOMPARE(w.focusWidget(), child<QLineEdit>(w, "ToEdit"));
        QVERIFY(child<QPushButton>(w, "SendBtn")->isVisible());
        // Gives an asynchronous send time to show up; none may, because the log count below stays
        // 0.
        QTest::qWait(200);
    });
    QVERIFY(!OpenMailComposer({}));
    QCOMPARE(logCount(Started), 0);
    QVERIFY(server.messages(0, 200).isEmpty());
}

// Here the input passes the composer's own checks and fails only once sending starts. The box
// shows the error's class name before its text. This differs from the field refusals, which log
// nothing.
void TestMailWindows::errorAtTheStartIsShownByItsClass()
{
    SmtpServer server;
    storeConfig(server);
    whenShown<Mail_send>([&](Mail_send& w) {
        testsupport::setText(w, "SubjectEdit", QStringLiteral("Temat"));
        // Only separators: no address to send to.
        testsupport::setText(w, "ToEdit", QStringLiteral(" ; ,"));
        click(w, "SendBtn");
        QTRY_COMPARE(m_boxes->texts(), QStringList{QStringLiteral("SmtpError: Brak adresata wiadomości")});
        // Nothing went out: the window stays, ready for another try.
        QVERIFY(w.isVisible());
        QVERIFY(child<QPushButton>(w, "SendBtn")->isVisible());
        QVERIFY(child<QPushButton>(w, "ExitBtn")->isEnabled());
    });
    QVERIFY(!OpenMailComposer({}));
    // Unlike the refusals before sending, this error reached the start of sending, so both the
    // start and the failure are logged once.
    QCOMPARE(logCount(Started), 1);
    QCOMPARE(logCount(Failed), 1);
    QVERIFY(server.messages(0, 200).isEmpty());
}

void TestMailWindows::bodyArgumentAndLimits()
{
    Memo_mail().addLine(QStringLiteral("z bufora"));
    Mail_send literal;
    // Only the exact text "Memo_mail" pulls in the buffer; with a trailing space it is taken as
    // the literal body.
    literal.setBody(QStringLiteral("Memo_mail "));
    QCOMPARE(child<QPlainTextEdit>(literal, "BodyMemo")->toPlainText(), QStringLiteral("Memo_mail "));
    literal.setBody(QStringLiteral("Memo_mail"));
    QCOMPARE(child<QPlainTextEdit>(literal, "BodyMemo")->toPlainText(), QStringLiteral("z bufora"));

    auto* body = child<QPlainTextEdit>(literal, "BodyMemo");
    // The counter counts characters, not UTF-8 bytes: the two letters take four bytes but leave
    // 750 - 2 = 748.
    testsupport::setText(literal, "BodyMemo", QStringLiteral("ąę"));
    QCOMPARE(child<QLabel>(literal, "BodyLeft")->text(), QStringLiteral("Pozostało znaków: 748"));
    // The body cuts pasted text at 750 characters: 800 go in, 750 stay, and the counter reaches 0.
    body->setPlainText(QString(800, u'x'));
    QCOMPARE(body->toPlainText().size(), 750);
    QCOMPARE(child<QLabel>(literal, "BodyLeft")->text(), QStringLiteral("Pozostało znaków: 0"));
    auto* signature = child<QPlainTextEdit>(literal, "SignatureMemo");
    // The signature has its own limit of 250 characters, with its own counter.
    signature->setPlainText(QString(300, u'y'));
    QCOMPARE(signature->toPlainText().size(), 250);
    QCOMPARE(child<QLabel>(literal, "SignatureLeft")->text(), QStringLiteral("Pozostało znaków: 0"));

    // The shared buffer keeps 750 characters at most.
    Memo_mail().clear();
    // 20 lines of 60 characters are 1200 characters before line breaks, well past the buffer cap.
    for (int i = 0; i < 20; ++i)
        Memo_mail().addLine(QString(60, u'ż'));
    QCOMPARE(Memo_mail().text().size(), MessageBuffer::MaxLength);
}

void TestMailWindows::rememberedOptions()
{
    {
        // With nothing stored, the receipt box starts unchecked and the signature empty.
        Mail_send w;
        QVERIFY(!child<QCheckBox>(w, "ReceiptBox")->isChecked());
        QVERIFY(child<QPlainTextEdit>(w, "SignatureMemo")->toPlainText().isEmpty());
    }
    // After the first window is destroyed, all three keys hold values, so the window writes its
    // options when it goes away, even unchanged defaults.
    QCOMPARE(LocalSettings::readString(QStringLiteral("Stopka")), std::optional<QString>(QString()));
    QCOMPARE(LocalSettings::readInt(QStringLiteral("Potw")), std::optional<int>(0));
    QCOMPARE(LocalSettings::readInt(QStringLiteral("Kopia")), std::optional<int>(0));

    LocalSettings::writeString(QStringLiteral("Stopka"), QStringLiteral("Pozdrawiam\nŁukasz"));
    LocalSettings::writeInt(QStringLiteral("Potw"), 1);
    LocalSettings::writeInt(QStringLiteral("Kopia"), 1);
    {
        Mail_send w;
        QVERIFY(child<QCheckBox>(w, "ReceiptBox")->isChecked());
        QCOMPARE(child<QPlainTextEdit>(w, "SignatureMemo")->toPlainText(), QStringLiteral("Pozdrawiam\nŁukasz"));
        // Only the receipt box is changed here; Kopia below keeps its seeded 1, so it is stored
        // apart from the receipt option.
        child<QCheckBox>(w, "ReceiptBox")->setChecked(false);
    }
    QCOMPARE(LocalSettings::readInt(QStringLiteral("Potw")), std::optional<int>(0));
    QCOMPARE(LocalSettings::readInt(QStringLiteral("Kopia")), std::optional<int>(1));
}

void TestMailWindows::exitLeavesWithoutSending()
{
    SmtpServer server;
    storeConfig(server);
    whenShown<Mail_send>([&](Mail_send& w) {
        testsupport::setText(w, "CcEdit", QStringLiteral("k@b.pl"));
        // Exit clears the DO and DW fields before the window closes, and the composer reports
        // false without logging a start.
        click(w, "ExitBtn");
        QVERIFY(child<QLineEdit>(w, "ToEdit")->text().isEmpty());
        QVERIFY(child<QLineEdit>(w, "CcEdit")->text().isEmpty());
    });
    QVERIFY(!OpenMailComposer(QStringLiteral("a@b.pl"), QStringLiteral("Temat")));
    QCOMPARE(logCount(Started), 0);
}

void TestMailWindows::receivedMessageParsesAsSent()
{
    SmtpServer server;
    QVERIFY(server.isRunning());
    storeConfig(server);
    // The list mixes a missing space after a semicolon, a quoted display name with a comma inside,
    // a non-ASCII name and a trailing separator. The comma inside the quotes must not split an
    // address.
    const QString typed =
        QStringLiteral("Jan Kowalski <jan@b.pl>; ewa@b.pl;\"Nowak, Anna\" <anna@c.pl>; Łucja <lu@c.pl>; ");
    whenShown<Mail_send>([&](Mail_send& w) {
        testsupport::setText(w, "SubjectEdit", QStringLiteral("Zajęcia"));
        click(w, "SendBtn");
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 10000);
        // What the user typed stays in the field.
        QCOMPARE(child<QLineEdit>(w, "ToEdit")->text(), typed);
    });
    // Taken before the call because the send happens inside OpenMailComposer while the callback
    // runs.
    const QDateTime before = QDateTime::currentDateTime();
    QVERIFY(OpenMailComposer(typed));
    const auto mails = server.messages(1);
    QCOMPARE(mails.size(), 1);
    const QStringList addresses{"jan@b.pl", "ewa@b.pl", "anna@c.pl", "lu@c.pl"};
    checkParsed(mails.first(), before, addresses);
    // The parsed To header keeps each display name as a pair whose first member is the name, and
    // the quotes are removed.
    QCOMPARE(mails.first().to.at(2).first, QStringLiteral("Nowak, Anna"));
    QCOMPARE(mails.first().to.at(3).first, QStringLiteral("Łucja"));
    QCOMPARE(mails.first().recipients, addresses);
    QVERIFY(m_boxes->shown.isEmpty());
    // ... and in the log.
    QCOMPARE(m_db->row(QStringLiteral("Select * From LOG Where CONTENT=:c"), {{"c", Sent}})
                 .value(QStringLiteral("DESCRIPTION"))
                 .toString(),
             typed);
}

void TestMailWindows::errorReplyAndHangUpShowOneBox()
{
    // The server answers MAIL FROM with a 421 reply, which ends the session, so an error reply and
    // a dropped connection arrive together.
    SmtpServer::Options o;
    o.refuseMailFrom = QStringLiteral("421 4.3.2 Service shutting down");
    SmtpServer server(o);
    QVERIFY(server.isRunning());
    storeConfig(server);
    // Real boxes, each closed a while after it opened.
    m_boxes.reset();
    QStringList boxes;
    QTimer closer;
    closer.setInterval(400);
    connect(&closer, &QTimer::timeout, this, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes.append(box->text());
            box->done(QMessageBox::Ok);
        }
    });
    closer.start();
    whenShown<Mail_send>([&](Mail_send& w) {
        testsupport::setText(w, "SubjectEdit", QStringLiteral("Temat"));
        click(w, "SendBtn");
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 10000);
    });
    QVERIFY(!OpenMailComposer(QStringLiteral("a@b.pl")));
    // The wait gives a possible second box time to open and be recorded before the timer stops, so
    // a doubled report would show in `boxes`.
    QTest::qWait(1000);
    closer.stop();
    QCOMPARE(boxes, QStringList{Failed});
    QCOMPARE(logCount(Started), 1);
    QCOMPARE(logCount(Failed), 1);
    QCOMPARE(logCount(Sent), 0);
    QVERIFY(server.messages(0, 200).isEmpty());
}

void TestMailWindows::unusableRecipientsAreRefused_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("box");
    // 200 addresses give 9 × 28 + 90 × 29 + 101 × 30 = 5892 characters, plus 199 separators of 2
    // characters, so list.size() is 6290, far over 1000.
    QStringList many;
    for (int i = 1; i <= 200; ++i)
        many.append(QStringLiteral("uczestnik%1@szkolenia.example").arg(i));
    const QString list = many.join(QStringLiteral("; "));
    // %1 takes the field label shown to the user and %2 the length, which is counted in characters
    // of the field text.
    const QString tooLong = QStringLiteral("Lista adresatów w polu \"%1\" jest za długa: %2 znaków, a mieści się "
                                           "najwyżej 1000. Podziel ją na kilka wiadomości.");
    QTest::newRow("200 addresses in DO") << "ToEdit" << list << tooLong.arg(QStringLiteral("DO")).arg(list.size());
    QTest::newRow("200 addresses in UDW") << "BccEdit" << list << tooLong.arg(QStringLiteral("UDW")).arg(list.size());
    // CR and LF inside one part are refused. The box shows them as the escape sequences \r\n
    // rather than as real line breaks, so the text cannot break the box or a header.
    QTest::newRow("line break in DO") << "ToEdit"
                                      << "jan@b.pl; a@x.pl\r\nX-Injected: yes"
                                      << "Niepoprawny adres odbiorcy: a@x.pl\\r\\nX-Injected: yes";
    // Two addresses divided only by a space form one part and are refused as one address.
    QTest::newRow("two addresses in one part of DW") << "CcEdit"
                                                     << "kopia@b.pl druga@b.pl"
                                                     << "Niepoprawny adres odbiorcy: kopia@b.pl druga@b.pl";
    QTest::newRow("part without an address") << "ToEdit"
                                             << "jan@b.pl; ewa@szkolenia.exa; x"
                                             << "Niepoprawny adres odbiorcy: x";
}

void TestMailWindows::unusableRecipientsAreRefused()
{
    QFETCH(QString, field);
    QFETCH(QString, pasted);
    QFETCH(QString, box);
    SmtpServer server;
    QVERIFY(server.isRunning());
    storeConfig(server);
    whenShown<Mail_send>([&](Mail_send& w) {
        testsupport::setText(w, "SubjectEdit", QStringLiteral("Temat"));
        // Row data holds object names; child looks them up by a Latin-1 C string.
        auto* edit = child<QLineEdit>(w, field.toLatin1().constData());
        paste(edit, pasted);
        // For the DW and UDW rows, a valid DO address is needed so the composer reaches the pasted
        // field instead of refusing an empty DO.
        if (field != u"ToEdit")
            paste(child<QLineEdit>(w, "ToEdit"), QStringLiteral("jan@b.pl"));
        click(w, "SendBtn");
        // The refusal is synchronous: the box exists right after the click, with no QTRY wait.
        QCOMPARE(m_boxes->texts(), QStringList{box});
        // Nothing cut, nothing started: the window waits for a correction.
        QCOMPARE(edit->text(), pasted);
        QCOMPARE(w.focusWidget(), edit);
        QVERIFY(child<QPushButton>(w, "SendBtn")->isVisible());
        // A pause in which a wrongly started send would close the window.
        QTest::qWait(300);
        QVERIFY(w.isVisible());
    });
    QVERIFY(!OpenMailComposer({}));
    QCOMPARE(logCount(Started), 0);
    QVERIFY(server.messages(0, 300).isEmpty());
}

void TestMailWindows::composerSendsChosenAttachments()
{
    SmtpServer server;
    QVERIFY(server.isRunning());
    storeConfig(server);
    QTemporaryDir dir;
    const QString pdfName = QStringLiteral("Zaświadczenie — Łukasz Żółtowski.pdf");
    const QString icsName = QStringLiteral("Harmonogram zajęć.ics");
    // A 3000-byte run of 0xff makes the file non-text, so the byte comparison below checks a
    // binary round trip. The whole file is 9 + 3000 + 7 = 3016 bytes.
    const QByteArray pdf = QByteArray("%PDF-1.4\n") + QByteArray(3000, '\xff') + "\n%%EOF\n";
    const QByteArray ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n";
    for (const auto& [name, data] : {std::pair{pdfName, pdf}, std::pair{icsName, ics}}) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    FileDialog::Script files;
    // Five dialog answers, used one per Add click: ics, pdf, ics, an empty name standing for
    // Cancel, ics.
    for (const QString& name : {icsName, pdfName, icsName, QString(), icsName})
        files.next(name.isEmpty() ? QString() : dir.filePath(name));
    whenShown<Mail_send>([&](Mail_send& w) {
        auto* list = child<QListWidget>(w, "AttachmentList");
        auto* size = child<QLabel>(w, "AttachmentSize");
        // Before anything is added, the label shows the 10 MB cap, and Remove is disabled with no
        // selection.
        QCOMPARE(size->text(), QStringLiteral("Brak załączników (najwyżej 10,0 MB)"));
        QVERIFY(!child<QPushButton>(w, "RemoveAttachmentBtn")->isEnabled());
        testsupport::setText(w, "SubjectEdit", QStringLiteral("Zaświadczenie"));
        click(w, "AddAttachmentBtn");
        click(w, "AddAttachmentBtn");
        // After two adds, the list holds the ics file at row 0 and the pdf at row 1, in the order
        // of the dialog answers.
        QCOMPARE(list->count(), 2);
        // The calendar file is removed with the button, added again, removed with Delete.
        list->setCurrentRow(0);
        click(w, "RemoveAttachmentBtn");
        QCOMPARE(list->count(), 1);
        click(w, "AddAttachmentBtn");
        QCOMPARE(list->count(), 2);
        list->setCurrentRow(1);
        list->setFocus();
        // Delete on the focused list removes the current row, here the re-added ics file at row 1.
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(list->count(), 1);
        click(w, "AddAttachmentBtn"); // cancelled
        QCOMPARE(list->count(), 1);
        // The size shows one decimal with a decimal comma: 3016 / 1024 ≈ 2.945 kB appears as 2,9
        // kB.
        QCOMPARE(list->item(0)->text(), pdfName + QStringLiteral(" (2,9 kB)"));
        QCOMPARE(size->text(), QStringLiteral("Razem 2,9 kB z dopuszczalnych 10,0 MB"));
        click(w, "AddAttachmentBtn");
        QCOMPARE(list->count(), 2);
        saveShot(w, "composer-attachments");
        click(w, "SendBtn");
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 10000);
    });
    QVERIFY(OpenMailComposer(QStringLiteral("jan@b.pl")));
    // Five captions show the dialog opened once per click, including the cancelled one.
    QCOMPARE(files.captions.size(), 5);
    QVERIFY(m_boxes->shown.isEmpty());
    const auto mails = server.messages(1);
    QCOMPARE(mails.size(), 1);
    const auto& a = mails.first().attachments;
    // Attachments go out in list order: the pdf that stayed, then the ics added last.
    QCOMPARE(a.size(), 2);
    QCOMPARE(a.at(0).fileName, pdfName);
    // The content type comes from each file's extension.
    QCOMPARE(a.at(0).contentType, QStringLiteral("application/pdf"));
    QCOMPARE(a.at(0).data, pdf);
    QCOMPARE(a.at(1).fileName, icsName);
    QCOMPARE(a.at(1).contentType, QStringLiteral("text/calendar"));
    QCOMPARE(a.at(1).data, ics);
}

void TestMailWindows::attachmentsAboveTheLimitAreRefused_data()
{
    // storedMb 0 means no limit is stored; the composer must then use its 10 MB default.
    QTest::addColumn<int>("storedMb"); // 0: none stored
    QTest::addColumn<qint64>("limit");
    QTest::newRow("default 10 MB") << 0 << qint64(10 * 1024 * 1024);
    QTest::newRow("limit of the mail settings") << 1 << qint64(1024 * 1024);
}

void TestMailWindows::attachmentsAboveTheLimitAreRefused()
{
    QFETCH(int, storedMb);
    QFETCH(qint64, limit);
    if (storedMb > 0) {
        // Set on the mail settings page, which shows the default until then.
        MailCfgPage2 page;
        auto* mb = child<QSpinBox>(page, "AttachmentLimitMb");
        QCOMPARE(mb->value(), 10);
        mb->setValue(storedMb);
    }
    QTemporaryDir dir;
    // Two thirds of the limit: the file fits once, not twice.
    QFile f(dir.filePath(QStringLiteral("plik.pdf")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // For 10 MB this writes 6990506 bytes. A second copy would make 13981012, above 10485760, so
    // only the first add is accepted.
    f.write(QByteArray(limit * 2 / 3, 'x'));
    f.close();
    FileDialog::Script files;
    files.next(f.fileName());
    files.next(f.fileName());
    bool shown = false;
    whenShown<Mail_send>([&](Mail_send& w) {
        shown = true;
        QCOMPARE(w.attachmentLimit(), limit);
        click(w, "AddAttachmentBtn");
        click(w, "AddAttachmentBtn");
        QCOMPARE(child<QListWidget>(w, "AttachmentList")->count(), 1);
        // A document a caller hands in is held to the same limit.
        QVERIFY(!w.addAttachment({QStringLiteral("b.pdf"), QByteArray(limit / 2, 'y'), {}}));
        QVERIFY(w.addAttachment({QStringLiteral("c.pdf"), QByteArray(limit / 4, 'y'), {}}));
        QCOMPARE(w.attachments().size(), 2);
    });
    // The result is not checked because nothing is sent; the callback never presses Send.
    OpenMailComposer(QStringLiteral("jan@b.pl"));
    QVERIFY(shown);
    const QString refusal =
        QStringLiteral("Nie dodano załącznika plik.pdf. ") + attachmentLimitRefusal(2 * (limit * 2 / 3), limit);
    QCOMPARE(m_boxes->texts().value(0), refusal);
    // Two boxes: one for the second file from the dialog and one for b.pdf.
    QCOMPARE(m_boxes->texts().size(), 2);
    QVERIFY2(refusal.contains(storedMb > 0 ? QStringLiteral("1,0 MB") : QStringLiteral("10,0 MB")),
             qPrintable(refusal));
}

// --- Recipient picker -------------------------------------------------------------

void TestMailWindows::pickerOffersCustomerAndPersons()
{
    // Customer 7 has a four-character EMAIL and a usable EINVOICE address.
    m_db->exec(QStringLiteral("Insert Into CUSTOMER (ID_CUSTOMER, EMAIL, EINVOICE) Values (7, 'a@b', "
                              "'faktury@firma.pl')"));
    // Two persons for customer 7, one of them without an address; person 3 belongs to customer 0.
    m_db->exec(QStringLiteral("Insert Into PERSONS (ID_PERSONS, ID_CUSTOMER, PNAME, MAIL1, MAIL2) Values "
                              "(1, 7, 'Anna', 'anna@firma.pl', 'anna2@firma.pl')"));
    m_db->exec(QStringLiteral("Insert Into PERSONS (ID_PERSONS, ID_CUSTOMER, PNAME, MAIL1) Values "
                              "(2, 7, 'Bez adresu', NULL)"));
    m_db->exec(QStringLiteral("Insert Into PERSONS (ID_PERSONS, ID_CUSTOMER, PNAME, MAIL1) Values "
                              "(3, 0, 'Inny', 'inny@b.pl')"));
    {
        // The contract table does not exist: its box stays empty, the rest works.
        EMail_Select w(7, 3, nullptr);
        // The contract query fails here, yet no box is recorded, as checked below.
        w.show();
        saveShot(w, "picker");
        QCOMPARE(child<QLineEdit>(w, "CustEmail")->text(), QStringLiteral("a@b"));
        QCOMPARE(child<QLineEdit>(w, "CustEInvoice")->text(), QStringLiteral("faktury@firma.pl"));
        QVERIFY(child<QLineEdit>(w, "ContractEmail")->text().isEmpty());
        QCOMPARE(w.persons()->rowCount(), 2);
        // The persons grid shows MAIL1 as its first column.
        QCOMPARE(w.persons()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("MAIL1"));
        QVERIFY(m_boxes->shown.isEmpty());
        // Four characters are too few to take.
        click(w, "TakeCustEmail");
        QVERIFY(w.isVisible());
        // A double click on an empty address field does not close the picker either.
        QTest::mouseDClick(child<QLineEdit>(w, "ContractEmail"), Qt::LeftButton);
        QVERIFY(w.isVisible());
        // A double click on a field with a usable address takes it and closes the picker.
        QTest::mouseDClick(child<QLineEdit>(w, "CustEInvoice"), Qt::LeftButton);
        QVERIFY(!w.isVisible());
        QCOMPARE(w.address(), QStringLiteral("faktury@firma.pl"));
    }
    {
        EMail_Select w(7, 0, nullptr);
        w.show();
        auto* grid = child<QTableView>(w, "PersonsGrid");
        // The row order from the query is not fixed, so the row of the person without an address
        // is looked up by name.
        const int row = w.persons()->value(0, QStringLiteral("PNAME")).toString() == u"Bez adresu" ? 0 : 1;
        testsupport::doubleClickRow(grid, row);
        QVERIFY(!w.isVisible());
        // Taking a person with no address still accepts the dialog, but with an empty address.
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QVERIFY(w.address().isEmpty());
    }
    {
        // Customer 0: the persons linked to no customer.
        EMail_Select w(0, 0, nullptr);
        // Customer 0 lists only the persons whose ID_CUSTOMER is 0.
        QCOMPARE(w.persons()->rowCount(), 1);
        w.show();
        click(w, "TakePerson");
        QCOMPARE(w.address(), QStringLiteral("inny@b.pl"));
    }
}

void TestMailWindows::pickerAppendsToTheComposerField()
{
    m_db->exec(QStringLiteral("Insert Into PERSONS (ID_PERSONS, ID_CUSTOMER, PNAME, MAIL1) Values "
                              "(3, 0, 'Inny', 'inny@b.pl')"));
    Mail_send w;
    // The existing text already ends with "; ", so the picked address is added after it.
    w.setRecipient(QStringLiteral("a@b.pl; "));
    w.show();
    whenShown<EMail_Select>([](EMail_Select& picker) { click(picker, "TakePerson"); });
    click(w, "ToBtn");
    // Each address the picker returns is appended with a "; " separator after it.
    QCOMPARE(child<QLineEdit>(w, "ToEdit")->text(), QStringLiteral("a@b.pl; inny@b.pl; "));
    whenShown<EMail_Select>([](EMail_Select& picker) { click(picker, "CloseBtn"); });
    click(w, "BccBtn");
    // Closing the picker with CloseBtn leaves the field unchanged.
    QVERIFY(child<QLineEdit>(w, "BccEdit")->text().isEmpty());
    whenShown<EMail_Select>([](EMail_Select& picker) { click(picker, "TakePerson"); });
    click(w, "CcBtn");
    // An empty field gets the address plus the separator, just like a filled one.
    QCOMPARE(child<QLineEdit>(w, "CcEdit")->text(), QStringLiteral("inny@b.pl; "));
    w.close();
}

// --- Payment reminders ------------------------------------------------------------

void TestMailWindows::reminderTexts_data()
{
    QTest::addColumn<QVariant>("due");
    QTest::addColumn<QVariant>("paid");
    QTest::addColumn<QString>("dueText");
    QTest::addColumn<QString>("paidText");
    QTest::addColumn<QString>("outstanding");
    QTest::addColumn<bool>("settled");
    // The decimal is parsed from text with a point; the test compares the formatted output, not
    // the parsing.
    const auto d = [](const char* t) { return QVariant::fromValue(*db::Decimal::parse(QString::fromLatin1(t))); };
    // Missing amounts print as empty text, the outstanding amount counts as 0, and the reminder
    // counts as settled.
    QTest::newRow("nothing due, nothing paid") << QVariant() << QVariant() << ""
                                               << ""
                                               << "0" << true;
    // Paying more than is due gives a negative outstanding amount and still counts as settled.
    QTest::newRow("overpaid") << d("300") << d("500") << "300"
                              << "500"
                              << "-200" << true;
    // Amounts keep only their own decimals: 1500.5 prints as 1500,5, not padded to two places.
    QTest::newRow("half owed, decimal comma") << d("1500.5") << QVariant() << "1500,5"
                                              << ""
                                              << "1500,5" << false;
    // 1000.1234 - 0.1234 = 1000 exactly, printed without decimals, while each input keeps its
    // four.
    QTest::newRow("four decimals kept") << d("1000.1234") << d("0.1234") << "1000,1234"
                                        << "0,1234"
                                        << "1000" << false;
    // 1234567.25 - 1000 = 1233567.25, printed without thousands grouping.
    QTest::newRow("no grouping") << d("1234567.25") << d("1000") << "1234567,25"
                                 << "1000"
                                 << "1233567,25" << false;
}

void TestMailWindows::reminderTexts()
{
    QFETCH(QVariant, due);
    QFETCH(QVariant, paid);
    QFETCH(QString, dueText);
    QFETCH(QString, paidText);
    QFETCH(QString, outstanding);
    QFETCH(bool, settled);
    // A null QVariant stands for an amount that is not known, mapped to an empty optional.
    const auto amount = [](const QVariant& v) {
        return v.isNull() ? std::optional<db::Decimal>() : std::optional<db::Decimal>(v.value<db::Decimal>());
    };
    const PaymentReminder r{QStringLiteral("Kurs ŻÓŁW"), amount(due), amount(paid)};
    QCOMPARE(r.settled(), settled);
    const QLocale pl(QLocale::Polish, QLocale::Poland);
    // The reminder has seven lines, ending with an empty one, and the date is written in the
    // Polish form dd.MM.yyyy.
    QCOMPARE(r.lines(QDate(2026, 12, 12), pl),
             (QStringList{
                 QStringLiteral("Dzień dobry,"),
                 QString(),
                 QStringLiteral("Chcemy przypomnieć o płatności za kurs: Kurs ŻÓŁW"),
                 QStringLiteral("Wymagalna suma opłat na dzień 12.12.2026 wynosi: ") + dueText + QStringLiteral(" zł"),
                 QStringLiteral("Suma dotychczasowych wpłat wynosi: ") + paidText + QStringLiteral(" zł"),
                 QStringLiteral("Prosimy o jak najszybsze uregulowanie kwoty: ") + outstanding + QStringLiteral(" zł"),
                 QString(),
             }));
    // Another locale brings its own separator and symbol.
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    QVERIFY(r.lines(QDate(2026, 12, 12), us).at(5).endsWith(outstanding.replace(u',', u'.') + QStringLiteral(" $")));
}

void TestMailWindows::reminderAsksWhenNothingIsOwed()
{
    // The scripted answer to the question is No, so the reminder stops there.
    m_boxes->answer(false);
    QVERIFY(!SendPaymentReminder(QStringLiteral("a@b.pl"), QStringLiteral("Kurs"), QVariant(), QVariant()));
    QCOMPARE(m_boxes->texts(), QStringList{NoArrears});
    QCOMPARE(m_boxes->shown.first().kind, Msg::Kind::Question);
    // The buffer keeps the text; nothing was opened or sent.
    QVERIFY(Memo_mail().text().startsWith(QStringLiteral("Dzień dobry,\n\nChcemy przypomnieć")));
    QVERIFY(Memo_mail().text().contains(QStringLiteral("uregulowanie kwoty: 0 zł")));
    QVERIFY(MainStatus::last(3).isEmpty());
}

void TestMailWindows::reminderGoesThroughTheComposer()
{
    SmtpServer server;
    storeConfig(server);
    QString body;
    whenShown<Mail_send>([&](Mail_send& w) {
        QCOMPARE(child<QLineEdit>(w, "ToEdit")->text(), QStringLiteral("dluznik@b.pl"));
        QCOMPARE(child<QLineEdit>(w, "SubjectEdit")->text(), ReminderSubject);
        body = child<QPlainTextEdit>(w, "BodyMemo")->toPlainText();
        click(w, "SendBtn");
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 10000);
    });
    const QDateTime before = QDateTime::currentDateTime();
    // fromScaled(15005, 1) is 15005 with one decimal place, that is 1500.5, shown as 1500,5.
    QVERIFY(SendPaymentReminder(QStringLiteral("dluznik@b.pl"), QStringLiteral("Kurs A"),
                                QVariant::fromValue(db::Decimal::fromScaled(15005, 1)), QVariant()));
    QVERIFY(m_boxes->shown.isEmpty()); // something is owed: no question
    // The composer's body equals the buffer, so the reminder is handed over through Memo_mail.
    QCOMPARE(body, Memo_mail().text());
    QVERIFY(body.contains(QStringLiteral("uregulowanie kwoty: 1500,5 zł")));
    QCOMPARE(MainStatus::last(3), QStringLiteral("Wiadmość wysłano"));
    const auto mails = server.messages(1);
    QCOMPARE(mails.size(), 1);
    QCOMPARE(mails.first().subject, ReminderSubject);
    QVERIFY(mails.first().body.contains(QStringLiteral("Prosimy o jak najszybsze uregulowanie kwoty: 1500,5 zł")));
    checkParsed(mails.first(), before, {QStringLiteral("dluznik@b.pl")});
}

// --- Mail settings page -----------------------------------------------------------

namespace {

// Fills every field a test send needs and points the page at the loopback server. Choosing
// Port_inny makes the page read the port from SmtpPortMail2 instead of a fixed port.
void fillPage(MailCfgPage2& page, const SmtpServer& server, bool secure, const QString& user, const QString& password)
{
    testsupport::setText(page, "EmailMail2", QStringLiteral("biuro@szkola.example"));
    testsupport::setText(page, "SignatureMail2", QStringLiteral("Szkoła Językowa"));
    testsupport::setText(page, "UserNameMail2", user);
    testsupport::setText(page, "PasswordMail2", password);
    testsupport::setText(page, "SmtpHostMail2", QStringLiteral("127.0.0.1"));
    child<QCheckBox>(page, "SmtpNeedSSL")->setChecked(secure);
    child<QRadioButton>(page, "Port_inny")->setChecked(true);
    testsupport::setText(page, "SmtpPortMail2", QString::number(server.port()));
    // This ToEdit belongs to the settings page and receives the test message.
    testsupport::setText(page, "ToEdit", QStringLiteral("odbiorca@b.pl"));
}

QString memo(MailCfgPage2& page)
{
    // The page's progress log, where a test writes each step.
    return child<QPlainTextEdit>(page, "DisplayMemo")->toPlainText();
}

} // namespace

void TestMailWindows::pageRefusesToSaveBeforeATest()
{
    SmtpServer server;
    MailCfgPage2 page;
    page.show();
    fillPage(page, server, false, {}, {});
    // With no test done yet, the page refuses to save and writes nothing to MAIL_CONFIG.
    click(page, "SaveSMTPCfg");
    QCOMPARE(m_boxes->texts(), QStringList{SaveRefused});
    QCOMPARE(m_db->scalar(QStringLiteral("Select Count(*) From MAIL_CONFIG")).toInt(), 0);

    // A failed test does not open the way either.
    testsupport::setText(page, "SmtpPortMail2", QString::number(testsupport::deadSmtpPort()));
    click(page, "TestSMTP");
    // The test runs asynchronously; testRunning turns false when it has ended, whether it
    // succeeded or failed.
    QTRY_VERIFY_WITH_TIMEOUT(!page.testRunning(), 10000);
    QVERIFY(memo(page).contains(QStringLiteral("Nie udało się wysłać wiadomości!")));
    click(page, "SaveSMTPCfg");
    QCOMPARE(m_boxes->texts().count(SaveRefused), 2);
    QCOMPARE(m_db->scalar(QStringLiteral("Select Count(*) From MAIL_CONFIG")).toInt(), 0);

    // A successful test followed by a change to the account needs a new test.
    testsupport::setText(page, "SmtpPortMail2", QString::number(server.port()));
    click(page, "TestSMTP");
    QTRY_VERIFY_WITH_TIMEOUT(!page.testRunning(), 10000);
    QVERIFY(page.testSucceeded());
    // Any change to the account after a successful test cancels that success, so Save is refused
    // again.
    testsupport::setText(page, "SmtpHostMail2", QStringLiteral("127.0.0.9"));
    click(page, "SaveSMTPCfg");
    QCOMPARE(m_boxes->texts().count(SaveRefused), 3);
    QCOMPARE(m_db->scalar(QStringLiteral("Select Count(*) From MAIL_CONFIG")).toInt(), 0);
}

void TestMailWindows::pageTestsSavesAndReloadsPolishPassword()
{
    const QString password = QStringLiteral("Źdźbło-żółć ĄĘ");
    // This server requires a login with a non-ASCII user name and password, with the TLS version
    // set to 1.2.
    SmtpServer server({true, QStringLiteral("1.2"), QStringLiteral("użytkownik"), password, {}});
    QVERIFY(server.isRunning());
    {
        MailCfgPage2 page;
        page.resize(980, 560);
        page.show();
        QCOMPARE(page.client()->timeout(), SmtpClient::DefaultTimeoutMs);
        fillPage(page, server, true, QStringLiteral("użytkownik"), password);
        // A repeat of the port choice, already set in fillPage.
        child<QRadioButton>(page, "Port_inny")->setChecked(true);
        click(page, "TestSMTP");
        QTRY_VERIFY_WITH_TIMEOUT(!page.testRunning(), 10000);
        QVERIFY2(page.testSucceeded(), qPrintable(memo(page)));
        const QStringList lines = memo(page).split(u'\n');
        QCOMPARE(lines.first(), QStringLiteral("Łączenie z serwerem SMTP..."));
        // Each protocol step logs its numeric request value with Error=0 when it succeeds.
        for (int step : {SmtpClient::Connect, SmtpClient::Ehlo, SmtpClient::Auth, SmtpClient::MailFrom,
                         SmtpClient::RcptTo, SmtpClient::Data, SmtpClient::Quit})
            QVERIFY(lines.contains(QStringLiteral("RequestDone Rq=%1 Error=0").arg(step)));
        QVERIFY(lines.contains(QStringLiteral("Wiadomość...")));
        QCOMPARE(lines.mid(lines.size() - 3), (QStringList{QStringLiteral("Rozłączono."), QString(),
                                                           QStringLiteral("Wiadomość wysłano poprawnie")}));
        saveShot(page, "mailpage");
        click(page, "SaveSMTPCfg");
        QCOMPARE(m_boxes->texts(), QStringList{QStringLiteral("Zapisano")});
        // The confirmation is a plain box, not an error or a question.
        QCOMPARE(m_boxes->shown.first().kind, Msg::Kind::Plain);
    }
    const QVariantHash row = m_db->row(QStringLiteral("Select * From MAIL_CONFIG"));
    QCOMPARE(row.value(QStringLiteral("ID_CMAIL")).toInt(), 1);
    QCOMPARE(row.value(QStringLiteral("ID_COMPANY")).toInt(), 1);
    QCOMPARE(row.value(QStringLiteral("OPERATOR")).toString(), QStringLiteral("Global"));
    QCOMPARE(row.value(QStringLiteral("MAIL_FROM")).toString(), QStringLiteral("biuro@szkola.example"));
    QCOMPARE(row.value(QStringLiteral("SENDER")).toString(), QStringLiteral("Szkoła Językowa"));
    QCOMPARE(row.value(QStringLiteral("USERNAME")).toString(), QStringLiteral("użytkownik"));
    QCOMPARE(row.value(QStringLiteral("SMTP")).toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(row.value(QStringLiteral("SMTP_PORT")).toInt(), server.port());
    // The authentication type is stored as a fixed name, not as a number.
    QCOMPARE(row.value(QStringLiteral("AUTH_TYP")).toString(), QStringLiteral("smtpAuthAutoSelect"));
    QCOMPARE(row.value(QStringLiteral("SMTPNEEDSSL")).toInt(), 1);
    // Stored scrambled, never as typed.
    QVERIFY(row.value(QStringLiteral("PASSWORD")).toString() != password);
    QCOMPARE(UnscrambleText(row.value(QStringLiteral("PASSWORD")).toString(), rt::MailPasswordKey), password);
    // The shared client has the tested settings.
    QCOMPARE(globalMailSettings().password, password);
    QCOMPARE(globalMailSettings().port, server.port());
    // SmtpSecurity::Tls12 pairs with SMTPNEEDSSL 1 above and with SSLVer_0 on reload below.
    QCOMPARE(globalMailSettings().security, SmtpSecurity::Tls12);
    QVERIFY(globalMailSettings().authenticate);

    MailCfgPage2 again;
    again.show();
    QCOMPARE(child<QLineEdit>(again, "PasswordMail2")->text(), password);
    QCOMPARE(child<QLineEdit>(again, "UserNameMail2")->text(), QStringLiteral("użytkownik"));
    QVERIFY(child<QCheckBox>(again, "SmtpNeedSSL")->isChecked());
    QVERIFY(child<QGroupBox>(again, "SSLVer")->isEnabled());
    QVERIFY(child<QRadioButton>(again, "SSLVer_0")->isChecked());
    QVERIFY(child<QRadioButton>(again, "Port_inny")->isChecked());
    // A newly opened page starts without a passed test, even for a saved configuration.
    QVERIFY(!again.testSucceeded());

    // The composer sends with what the page stored.
    whenShown<Mail_send>([&](Mail_send& w) {
        testsupport::setText(w, "SubjectEdit", QStringLiteral("Po zapisie"));
        click(w, "SendBtn");
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 10000);
    });
    QVERIFY(OpenMailComposer(QStringLiteral("x@b.pl")));
    // Two messages arrive: the page's test message and then the composer's message.
    const auto mails = server.messages(2);
    QCOMPARE(mails.size(), 2);
    QCOMPARE(mails.first().subject, QStringLiteral("Testing the email sending process"));
    QVERIFY(mails.first().body.startsWith(QStringLiteral("Mail test proces\r\n\r\n")));
    // The test message ends with the chosen security mode and TLS version, each on its own line.
    QVERIFY(mails.first().body.endsWith(QStringLiteral("TLS / SSL Implicit\r\nTLS V1.2")));
    QCOMPARE(mails.first().header(QStringLiteral("Sender")).size(), 1);
    QCOMPARE(mails.at(1).subject, QStringLiteral("Po zapisie"));
    QCOMPARE(mails.at(1).login, QStringLiteral("użytkownik"));
}

void TestMailWindows::pagePortsAndSecureBox()
{
    MailConfigRow stored;
    stored.mailFrom = QStringLiteral("a@b.pl");
    stored.smtp = QStringLiteral("smtp.b.pl");
    stored.port = 2525;
    // The stored port 2525 is not one of the fixed choices, so the page selects the custom port.
    WriteMailConfig(stored, 1);
    MailCfgPage2 page;
    page.show();
    QVERIFY(child<QRadioButton>(page, "Port_inny")->isChecked());
    QCOMPARE(child<QLineEdit>(page, "SmtpPortMail2")->text(), QStringLiteral("2525"));
    QCOMPARE(page.chosenPort(), 2525);
    // The stored row leaves needSsl at its default, giving 0 here and a disabled TLS version
    // group.
    QCOMPARE(page.chosenNeedSsl(), 0);
    QVERIFY(!child<QGroupBox>(page, "SSLVer")->isEnabled());
    QCOMPARE(child<QLineEdit>(page, "SmtpPortMail2")->maxLength(), 5);

    // Checking SSL switches the port to 465 and enables the TLS version group.
    QTest::mouseClick(child<QCheckBox>(page, "SmtpNeedSSL"), Qt::LeftButton);
    QVERIFY(child<QRadioButton>(page, "Port465")->isChecked());
    QVERIFY(child<QGroupBox>(page, "SSLVer")->isEnabled());
    child<QRadioButton>(page, "SSLVer_1")->setChecked(true);
    // SSLVer_1 gives needSsl 2 and TLS 1.1; saved with SSLVer_0, the earlier test stored 1 and TLS
    // 1.2.
    QCOMPARE(page.chosenNeedSsl(), 2);
    QCOMPARE(page.pageSettings().security, SmtpSecurity::Tls11);
    // Unchecking SSL switches the port to 587.
    QTest::mouseClick(child<QCheckBox>(page, "SmtpNeedSSL"), Qt::LeftButton);
    QVERIFY(child<QRadioButton>(page, "Port587")->isChecked());
    QCOMPARE(page.chosenPort(), 587);

    // F1 shows and hides the password.
    auto* password = child<QLineEdit>(page, "PasswordMail2");
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    // The page reacts to the F1 key release, and each release switches the echo mode.
    QTest::keyRelease(password, Qt::Key_F1);
    QCOMPARE(password->echoMode(), QLineEdit::Normal);
    QTest::keyRelease(password, Qt::Key_F1);
    QCOMPARE(password->echoMode(), QLineEdit::Password);
}

void TestMailWindows::pageLogsTwoTestsToTheLogFile()
{
    SmtpServer server;
    MailCfgPage2 page;
    page.show();
    fillPage(page, server, false, {}, {});
    // The MailLog box makes each test write its progress to mail.log in the program folder.
    child<QCheckBox>(page, "MailLog")->setChecked(true);
    for (int i = 0; i < 2; ++i) {
        click(page, "TestSMTP");
        QTRY_VERIFY_WITH_TIMEOUT(!page.testRunning(), 10000);
        QVERIFY(page.testSucceeded());
    }
    QCOMPARE(page.logFileName(), m_exeDir.path() + QStringLiteral("/mail.log"));
    QFile log(page.logFileName());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // Both runs are in the file, so the second test appends instead of overwriting.
    QCOMPARE(text.count(QStringLiteral("Łączenie z serwerem SMTP...")), 2);
    QCOMPARE(text.count(QStringLiteral("Wiadomość wysłano poprawnie")), 2);
    // Commands sent to the server are written with a "> " prefix.
    QCOMPARE(text.count(QStringLiteral("> HELO ")), 2);
    QCOMPARE(server.messages(2).size(), 2);
}

void TestMailWindows::pageCancelStopsARunningTest()
{
    SmtpServer::Options silent;
    // This server never answers, so the test keeps running until it is aborted.
    silent.silent = true;
    SmtpServer server(silent);
    MailCfgPage2 page;
    page.show();
    fillPage(page, server, false, {}, {});
    click(page, "TestSMTP");
    QVERIFY(page.testRunning());
    // A second click while a test runs adds a notice to the log instead of starting another test.
    click(page, "TestSMTP");
    QVERIFY(memo(page).contains(QStringLiteral("*** PROCES URUCHOMIONY ***")));
    click(page, "AbortBtn");
    // Abort ends the test at once; the log lines about the disconnect arrive after that.
    QVERIFY(!page.testRunning());
    QTRY_VERIFY(memo(page).contains(QStringLiteral("Rozłączono.")));
    QVERIFY(memo(page).contains(QStringLiteral("Przerwanie...")));
    QVERIFY(memo(page).endsWith(QStringLiteral("Nie udało się wysłać wiadomości!")));
    QVERIFY(!page.testSucceeded());
}

void TestMailWindows::pageChecksItsFields()
{
    SmtpServer server;
    MailCfgPage2 page;
    page.show();
    fillPage(page, server, false, {}, {});
    // Each bad field is refused by a box before any connection is made, in the order address,
    // port, host.
    testsupport::setText(page, "ToEdit", QStringLiteral("a@b.p"));
    click(page, "TestSMTP");
    testsupport::setText(page, "ToEdit", QStringLiteral("odbiorca@b.pl"));
    testsupport::setText(page, "SmtpPortMail2", {});
    click(page, "TestSMTP");
    testsupport::setText(page, "SmtpPortMail2", QStringLiteral("25"));
    testsupport::setText(page, "SmtpHostMail2", QStringLiteral("a.b"));
    click(page, "TestSMTP");
    QCOMPARE(m_boxes->texts(), (QStringList{QStringLiteral("Podaj poprawny adres e-mail w polu \"Wyśli do\"!"),
                                            QStringLiteral("Podaj poprawny port SMTP!"),
                                            QStringLiteral("Podaj poprawną nazwę serwera SMTP!")}));
    QVERIFY(!page.testRunning());
    // The log stays empty, so none of the three clicks started a test.
    QVERIFY(memo(page).isEmpty());
}

void TestMailWindows::pageIsOnTheConfigurationWindow()
{
    // With a null parent the page is owned only by the unique_ptr.
    std::unique_ptr<QWidget> page(CreateMailConfigPage(nullptr));
    QCOMPARE(page->objectName(), QStringLiteral("MailCfgPage2"));
}

void TestMailWindows::pageSavesWhatItTested()
{
    SmtpServer server;
    QVERIFY(server.isRunning());
    {
        MailCfgPage2 page;
        page.show();
        fillPage(page, server, false, {}, {});
        // Blanks around the server and the address slip in while typing.
        testsupport::setText(page, "SmtpHostMail2", QStringLiteral("127.0.0.1 "));
        testsupport::setText(page, "EmailMail2", QStringLiteral(" biuro@szkola.example "));
        testsupport::setText(page, "SignatureMail2", QStringLiteral(" Szkoła Językowa "));
        click(page, "TestSMTP");
        QTRY_VERIFY_WITH_TIMEOUT(!page.testRunning(), 10000);
        QVERIFY2(page.testSucceeded(), qPrintable(memo(page)));
        click(page, "SaveSMTPCfg");
        QCOMPARE(m_boxes->texts(), QStringList{QStringLiteral("Zapisano")});
    }
    const QVariantHash row = m_db->row(QStringLiteral("Select * From MAIL_CONFIG"));
    QCOMPARE(row.value(QStringLiteral("SMTP")).toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(row.value(QStringLiteral("MAIL_FROM")).toString(), QStringLiteral("biuro@szkola.example"));
    QCOMPARE(row.value(QStringLiteral("SENDER")).toString(), QStringLiteral("Szkoła Językowa"));
    QCOMPARE(globalMailSettings().host, QStringLiteral("127.0.0.1"));

    // A later message goes out with the stored account.
    whenShown<Mail_send>([&](Mail_send& w) {
        testsupport::setText(w, "SubjectEdit", QStringLiteral("Po zapisie"));
        click(w, "SendBtn");
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 10000);
    });
    QVERIFY(OpenMailComposer(QStringLiteral("x@b.pl")));
    // No box besides the save confirmation appears, so the send after saving went through without
    // error.
    QCOMPARE(m_boxes->texts(), QStringList{QStringLiteral("Zapisano")});
    const auto mails = server.messages(2);
    QCOMPARE(mails.size(), 2);
    // The later message uses the trimmed sender address as its envelope sender.
    QCOMPARE(mails.at(1).mailFrom, QStringLiteral("biuro@szkola.example"));
}

void TestMailWindows::pageNeedsP3OnceSomebodyLoggedIn_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("granted");
    QTest::addColumn<bool>("usable");
    QTest::newRow("holder of P3") << "marta" << QStringList{"P3"} << true;
    QTest::newRow("other settings codes only") << "marta" << QStringList{"P1", "P2", "P4"} << false;
    // "!Err!" stands for a failed login, which is refused like a user without P3.
    QTest::newRow("failed login") << "!Err!" << QStringList{} << false;
    // When nobody has logged in, the page is open without a permission check.
    QTest::newRow("nobody logged in yet") << "" << QStringList{} << true;
}

void TestMailWindows::pageNeedsP3OnceSomebodyLoggedIn()
{
    QFETCH(QString, user);
    QFETCH(QStringList, granted);
    QFETCH(bool, usable);
    const QString password = QStringLiteral("Tajne-hasło-1");
    MailConfigRow stored;
    stored.mailFrom = QStringLiteral("a@b.pl");
    stored.smtp = QStringLiteral("smtp.b.pl");
    stored.userName = QStringLiteral("konto");
    stored.password = password;
    stored.port = 587;
    WriteMailConfig(stored, 1);
    m_db->addUser(2, QStringLiteral("marta"), QStringLiteral("haslo1"), granted);
    // Logs in as user 2 only for marta; the other rows use id 0 with their user text.
    ServiceDb::loginAs(user == u"marta" ? 2 : 0, user);

    MailCfgPage2 page;
    page.show();
    // Waiting for the window to be exposed gives the permission box, raised when the page shows,
    // time to appear.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCOMPARE(m_boxes->texts(), usable ? QStringList() : QStringList{NoPermission});
    QCOMPARE(page.isEnabled(), usable);
    auto* field = child<QLineEdit>(page, "PasswordMail2");
    // A refused user sees empty fields, so the stored password and host are not shown.
    QCOMPARE(field->text(), usable ? password : QString());
    QCOMPARE(child<QLineEdit>(page, "SmtpHostMail2")->text(), usable ? QStringLiteral("smtp.b.pl") : QString());
    // F1 shows the password only to whoever may use the page.
    QTest::keyRelease(field, Qt::Key_F1);
    QCOMPARE(field->echoMode(), usable ? QLineEdit::Normal : QLineEdit::Password);
    // displayText is what the field shows on screen; it equals the password only when it is not
    // masked.
    QCOMPARE(field->displayText() == password, usable);
    // A save is asked for the code again.
    click(page, "SaveSMTPCfg");
    QCOMPARE(m_boxes->texts().count(SaveRefused), usable ? 1 : 0);
    // In every row the stored password stays as it was, so opening the page does not change
    // MAIL_CONFIG.
    QCOMPARE(UnscrambleText(m_db->scalar(QStringLiteral("Select PASSWORD From MAIL_CONFIG")).toString(),
                            rt::MailPasswordKey),
             password);
}

// QTEST_MAIN creates the application and runs the slots; the moc include is needed because this
// .cpp file declares a Q_OBJECT class.
QTEST_MAIN(TestMailWindows)
#include "test_mail_windows.moc"
