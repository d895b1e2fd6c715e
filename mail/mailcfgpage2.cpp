/*
 * Edits, tests and saves the program-wide outgoing mail account. The constructor builds the fields
 * and wires them so that any edit clears the "tested" flag. TestSMTPClick snapshots the page into
 * m_testedRow and m_tested and sends a test message through the page's own client; stepDone and
 * connectionClosed follow the conversation and decide success. SaveSMTPCfgClick accepts only after
 * such a success and writes the snapshot, not the current fields. mayConfigure is asked on every
 * visit, test and save, and it empties and disables the page when the user lacks the right.
 */
#include "mail/mailcfgpage2.h"

#include "core/runtime.h"
#include "db/dberror.h"
#include "mail/mailmessage.h"
#include "mail/smtpclient.h"
#include "services/confirmations.h"
#include "services/launchers.h"
#include "ui/fields.h"
#include "ui/messages.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

// Upper bound on lines kept in the conversation memo; addLine drops the oldest lines first.
constexpr int MemoLines = 200;
// "Konfiguracja e-mail": the code that opens this page once somebody is
// logged in.
const QString MailSettingsCode = QStringLiteral("P3");
const QString SupportAddress = QStringLiteral("pomoc@taldrin.pl");
// Indexed by the version button id (0 to 2), as is VersionBodyLines, so id 1 names "TLS 1.1" on
// screen and "TLS V1.1" in the test body.
const QStringList VersionNames = {QStringLiteral("TLS 1.2"), QStringLiteral("TLS 1.1"), QStringLiteral("SSL 3.0")};
const QStringList VersionBodyLines = {QStringLiteral("TLS V1.2"), QStringLiteral("TLS V1.1"), QStringLiteral("SSL V3")};

// Proposed signature: two empty lines, a rule of 64 dashes, a "www:" and "e-mail:" line to fill
// in, then the same rule again.
QString defaultSignature()
{
    const QString rule(64, u'-');
    return QStringLiteral("\n\n") + rule + QStringLiteral("\nwww:     e-mail: \n") + rule;
}

// Every control gets an object name equal to its member name, so it can be found by name later.
QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QRadioButton* radio(QWidget* parent, const char* name, const QString& text)
{
    auto* r = new QRadioButton(text, parent);
    r->setObjectName(QString::fromLatin1(name));
    return r;
}

} // namespace

// The client is a child of the page, so it is destroyed with the page, and tests never touch the
// shared client.
MailCfgPage2::MailCfgPage2(QWidget* parent) : QWidget(parent), m_client(new SmtpClient(this))
{
    setObjectName(QStringLiteral("MailCfgPage2"));

    EmailMail2 = textField(this, QStringLiteral("EmailMail2"), 250);
    SignatureMail2 = textField(this, QStringLiteral("SignatureMail2"), 250);
    UserNameMail2 = textField(this, QStringLiteral("UserNameMail2"), 250);
    PasswordMail2 = textField(this, QStringLiteral("PasswordMail2"), 100);
    PasswordMail2->setEchoMode(QLineEdit::Password);
    PasswordMail2->setToolTip(QStringLiteral("F1: pokaż / ukryj hasło"));
    PasswordMail2->installEventFilter(this);
    SmtpHostMail2 = textField(this, QStringLiteral("SmtpHostMail2"), 250);
    SmtpNeedSSL =
        checkField(this, QStringLiteral("SmtpNeedSSL"), QStringLiteral("Serwer wymaga bezpiecznego połączenia"));
    Port465 = radio(this, "Port465", QStringLiteral("465"));
    Port587 = radio(this, "Port587", QStringLiteral("587"));
    Port_inny = radio(this, "Port_inny", QStringLiteral("Inny"));
    // The default pairing of an insecure connection with port 587 matches what secureToggled
    // proposes when the secure box is cleared.
    Port587->setChecked(true);
    SmtpPortMail2 = digitsField(this, QStringLiteral("SmtpPortMail2"), 5);
    SSLVer = new QGroupBox(QStringLiteral("  Wersja (zalecany TLS 1.2)  "), this);
    SSLVer->setObjectName(QStringLiteral("SSLVer"));
    m_versions = new QButtonGroup(this);
    auto* versionLayout = new QHBoxLayout(SSLVer);
    for (int i = 0; i < VersionNames.size(); ++i) {
        auto* r = new QRadioButton(VersionNames.at(i), SSLVer);
        r->setObjectName(QStringLiteral("SSLVer_%1").arg(i));
        // The button id is the index into VersionNames, and chosenNeedSsl and readConfig depend on
        // that mapping.
        m_versions->addButton(r, i);
        versionLayout->addWidget(r);
    }
    m_versions->button(0)->setChecked(true);
    // Starts disabled because the secure box starts unchecked; secureToggled and readConfig keep
    // the two in step.
    SSLVer->setEnabled(false);
    ToEdit = textField(this, QStringLiteral("ToEdit"), 250);
    ToEdit->setToolTip(QStringLiteral("F1: adres pomocy technicznej"));
    ToEdit->installEventFilter(this);
    Stopka_Memo = memoField(this, QStringLiteral("Stopka_Memo"), 250, 5);
    Stopka_Memo->setPlainText(defaultSignature());
    // A preference of this workstation, kept at once: not part of the tested account.
    AttachmentLimitMb = new QSpinBox(this);
    AttachmentLimitMb->setObjectName(QStringLiteral("AttachmentLimitMb"));
    AttachmentLimitMb->setRange(1, 100);
    AttachmentLimitMb->setSuffix(QStringLiteral(" MB"));
    AttachmentLimitMb->setMaximumWidth(AttachmentLimitMb->fontMetrics().horizontalAdvance(QStringLiteral("0000 MB")) *
                                       2);
    // The stored limit is in bytes and is shown in whole MB, so 10485760 bytes appear as 10. The
    // value is set before the connect below, so filling the box does not store it again.
    AttachmentLimitMb->setValue(int(workstationAttachmentLimit() / (1024 * 1024)));
    AttachmentLimitMb->setToolTip(
        QStringLiteral("Największy łączny rozmiar załączników jednej wiadomości (domyślnie 10 MB)"));
    // Each change of the box is stored at once, independent of testing and of the Save button.
    connect(AttachmentLimitMb, &QSpinBox::valueChanged, this, [](int mb) { storeAttachmentLimitMb(mb); });
    TestSMTP = button(this, "TestSMTP", QStringLiteral("Testuj pocztę"));
    AbortBtn = button(this, "AbortBtn", QStringLiteral("Anuluj"));
    SaveSMTPCfg = button(this, "SaveSMTPCfg", QStringLiteral("Zapisz"));
    MailLog = checkField(this, QStringLiteral("MailLog"), QStringLiteral("Zapisz log z testu"));
    DisplayMemo = new QPlainTextEdit(this);
    DisplayMemo->setObjectName(QStringLiteral("DisplayMemo"));
    DisplayMemo->setReadOnly(true);
    DisplayMemo->setLineWrapMode(QPlainTextEdit::NoWrap);

    // --- Layout: the account on the left, the test on the right ---
    auto* account = new QFormLayout;
    account->addRow(QStringLiteral("Adres e-mail nadawcy"), EmailMail2);
    account->addRow(QStringLiteral("Nazwa nadawcy (np. nazwa firmy)"), SignatureMail2);
    account->addRow(QStringLiteral("Nazwa użytkownika konta"), UserNameMail2);
    account->addRow(QStringLiteral("Hasło"), PasswordMail2);
    account->addRow(QStringLiteral("Serwer SMTP"), SmtpHostMail2);
    account->addRow(SmtpNeedSSL);
    auto* ports = new QHBoxLayout;
    ports->addWidget(Port465);
    ports->addWidget(Port587);
    ports->addWidget(Port_inny);
    ports->addWidget(SmtpPortMail2);
    ports->addStretch();
    account->addRow(QStringLiteral("Port SMTP"), ports);
    account->addRow(SSLVer);
    account->addRow(QStringLiteral("Wyślij do:"), ToEdit);
    account->addRow(QStringLiteral("Stopka"), Stopka_Memo);
    account->addRow(QStringLiteral("Załączniki razem najwyżej"), AttachmentLimitMb);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(TestSMTP);
    buttons->addWidget(AbortBtn);
    buttons->addStretch();
    buttons->addWidget(SaveSMTPCfg);
    auto* left = new QVBoxLayout;
    left->addLayout(account);
    left->addLayout(buttons);
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(MailLog);
    right->addWidget(DisplayMemo, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 3);
    layout->addLayout(right, 2);

    connect(SmtpNeedSSL, &QCheckBox::toggled, this, &MailCfgPage2::secureToggled);
    connect(TestSMTP, &QPushButton::clicked, this, &MailCfgPage2::TestSMTPClick);
    connect(AbortBtn, &QPushButton::clicked, this, &MailCfgPage2::AbortBtnClick);
    connect(SaveSMTPCfg, &QPushButton::clicked, this, &MailCfgPage2::SaveSMTPCfgClick);
    connect(m_client, &SmtpClient::stepDone, this, &MailCfgPage2::stepDone);
    connect(m_client, &SmtpClient::protocolLine, this, &MailCfgPage2::addLine);
    connect(m_client, &SmtpClient::finished, this, &MailCfgPage2::connectionClosed);
    // A change to the account after a test needs a new test before saving.
    for (QLineEdit* e : {EmailMail2, SignatureMail2, UserNameMail2, PasswordMail2, SmtpHostMail2,
                         static_cast<QLineEdit*>(SmtpPortMail2)})
        connect(e, &QLineEdit::textChanged, this, &MailCfgPage2::accountChanged);
    // The list is typed explicitly because it mixes check box and radio button pointers, which a
    // braced list cannot deduce on its own.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{SmtpNeedSSL, Port465, Port587, Port_inny})
        connect(b, &QAbstractButton::toggled, this, &MailCfgPage2::accountChanged);
    // A different TLS or SSL version also invalidates an earlier test.
    connect(m_versions, &QButtonGroup::idToggled, this, &MailCfgPage2::accountChanged);
}

MailCfgPage2::~MailCfgPage2() = default;

void MailCfgPage2::showEvent(QShowEvent* event)
{
    // Permission is checked on every show, and the stored row is loaded only when the user is
    // allowed.
    QWidget::showEvent(event);
    if (mayConfigure())
        readConfig();
}

bool MailCfgPage2::mayConfigure()
{
    bool allowed = false;
    try {
        // A database error shows its box and counts as a refusal.
        allowed = MayConfigure(MailSettingsCode);
    } catch (const db::DbError& e) {
        Msg::error(e.text());
    }
    if (!allowed) {
        // Nothing of the stored account stays on a page its user may not use.
        if (m_running)
            AbortBtnClick();
        for (QLineEdit* e : {EmailMail2, SignatureMail2, UserNameMail2, PasswordMail2, SmtpHostMail2})
            e->clear();
        PasswordMail2->setEchoMode(QLineEdit::Password);
    }
    // The page is enabled again as soon as a later check allows the user.
    setEnabled(allowed);
    return allowed;
}

void MailCfgPage2::readConfig()
{
    std::optional<MailConfigRow> row;
    try {
        row = ReadMailConfig();
    } catch (const db::DbError&) {
        // A failed read or a missing row leaves the fields as they are.
        return;
    }
    if (!row)
        return;
    // Every setText and setChecked below fires accountChanged and clears m_succeeded. The flag is
    // saved here and restored at the end.
    const bool tested = m_succeeded;
    EmailMail2->setText(row->mailFrom);
    SignatureMail2->setText(row->sender);
    UserNameMail2->setText(row->userName);
    PasswordMail2->setText(row->password);
    SmtpHostMail2->setText(row->smtp);
    // needSsl 0 means no secure layer, and values from 1 up pick version button needSsl - 1. For
    // example, 2 checks "TLS 1.1". A value with no matching button keeps the version already
    // checked.
    if (row->needSsl < 1) {
        SmtpNeedSSL->setChecked(false);
    } else {
        SmtpNeedSSL->setChecked(true);
        if (QAbstractButton* version = m_versions->button(row->needSsl - 1))
            version->setChecked(true);
    }
    // Set explicitly because setChecked fires no toggled signal, and so no secureToggled, when the
    // box already has that state.
    SSLVer->setEnabled(SmtpNeedSSL->isChecked());
    // The stored port wins over the one the secure box proposes.
    if (row->port == 465) {
        Port465->setChecked(true);
    } else if (row->port == 587) {
        Port587->setChecked(true);
    } else {
        Port_inny->setChecked(true);
        // Any other port, 25 for example, selects "Inny" and is written into the digits field.
        SmtpPortMail2->setText(QString::number(row->port));
    }
    // Showing the stored values is no change to the account.
    m_succeeded = tested;
}

void MailCfgPage2::secureToggled(bool on)
{
    (on ? Port465 : Port587)->setChecked(true);
    SSLVer->setEnabled(on);
}

void MailCfgPage2::accountChanged()
{
    m_succeeded = false;
}

bool MailCfgPage2::eventFilter(QObject* watched, QEvent* event)
{
    // F1 is handled on key release for the two watched fields, and returning true keeps the key
    // from reaching them.
    if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
        // A disabled page cannot reveal the password.
        if (watched == PasswordMail2 && PasswordMail2->isEnabled()) {
            PasswordMail2->setEchoMode(PasswordMail2->echoMode() == QLineEdit::Password ? QLineEdit::Normal
                                                                                        : QLineEdit::Password);
            return true;
        }
        if (watched == ToEdit) {
            ToEdit->setText(SupportAddress);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

int MailCfgPage2::chosenPort() const
{
    if (Port465->isChecked())
        return 465;
    if (Port587->isChecked())
        return 587;
    // For "Inny" the typed digits are used; an empty field gives 0.
    return SmtpPortMail2->text().toInt();
}

int MailCfgPage2::chosenNeedSsl() const
{
    // The checked version id plus one, or 0 when the box is off. qMax turns the -1 of an empty
    // group into the first version, so on with nothing checked stores 1.
    return SmtpNeedSSL->isChecked() ? qMax(0, m_versions->checkedId()) + 1 : 0;
}

MailConfigRow MailCfgPage2::pageRow() const
{
    MailConfigRow row;
    // Blanks around the server and the addresses are typing slips; the
    // account's user name and password count as typed.
    row.mailFrom = EmailMail2->text().trimmed();
    row.sender = SignatureMail2->text().trimmed();
    row.userName = UserNameMail2->text();
    row.password = PasswordMail2->text();
    row.smtp = SmtpHostMail2->text().trimmed();
    row.port = chosenPort();
    row.needSsl = chosenNeedSsl();
    // Authentication is requested only when both user name and password are filled; with either
    // one empty the account sends without logging in.
    row.authType = !row.userName.isEmpty() && !row.password.isEmpty() ? QStringLiteral("smtpAuthAutoSelect")
                                                                      : QStringLiteral("smtpAuthNone");
    return row;
}

OutgoingMailSettings MailCfgPage2::pageSettings() const
{
    return settingsFromConfig(pageRow());
}

QString MailCfgPage2::logFileName() const
{
    return rt::values().ExeDir + QStringLiteral("mail.log");
}

void MailCfgPage2::addLine(const QString& line)
{
    QTextDocument* doc = DisplayMemo->document();
    // Removes the first line until fewer than MemoLines remain, so the memo holds at most
    // MemoLines after the append. The empty-text test stops the loop on an empty document, whose
    // single empty block cannot be removed.
    while (doc->blockCount() >= MemoLines && !DisplayMemo->toPlainText().isEmpty()) {
        QTextCursor cursor(doc->firstBlock());
        cursor.select(QTextCursor::BlockUnderCursor);
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    DisplayMemo->appendPlainText(line);
    // Scrolls to the newest line.
    DisplayMemo->verticalScrollBar()->setValue(DisplayMemo->verticalScrollBar()->maximum());
    if (MailLog->isChecked()) {
        // The log file is opened, appended to and closed for each line, so lines written before a
        // crash are kept.
        QFile log(logFileName());
        if (log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            log.write(line.toUtf8() + '\n');
    }
}

void MailCfgPage2::TestSMTPClick()
{
    // The cheap field checks come before the permission check and the running check; each failure
    // shows one box and starts nothing.
    if (ToEdit->text().size() < 6) {
        Msg::error(QStringLiteral("Podaj poprawny adres e-mail w polu \"Wyśli do\"!"));
        return;
    }
    if (Port_inny->isChecked() && SmtpPortMail2->text().isEmpty()) {
        Msg::error(QStringLiteral("Podaj poprawny port SMTP!"));
        return;
    }
    if (SmtpHostMail2->text().trimmed().size() < 4) {
        Msg::error(QStringLiteral("Podaj poprawną nazwę serwera SMTP!"));
        return;
    }
    if (!mayConfigure())
        return;
    // A second click during a test only beeps and notes it in the memo.
    if (m_running) {
        QApplication::beep();
        addLine(QStringLiteral("*** PROCES URUCHOMIONY ***"));
        return;
    }
    m_running = true;
    // Clears any connection left over before a new test starts.
    m_client->abort();
    QString error;
    if (!SmtpClient::secureLayerAvailable(&error)) {
        const bool update = Msg::stopYesNo(
            QStringLiteral("Błąd składnika programu. Może być konieczna jego aktualizacja! Wysyłanie e-mail może nie "
                           "być możliwe. Uruchomić aktualizator?") +
            u'\n' + error);
        // The flag is reset before the question's result is acted on, so neither answer leaves a
        // test marked as running.
        m_running = false;
        if (update) {
            AbortBtnClick();
            // Choosing yes stops the test and closes the whole window holding the page.
            window()->close();
        }
        return;
    }

    m_failed = false;
    m_succeeded = false;
    m_stepsAfterConnect = 0;
    // The snapshot taken here is what SaveSMTPCfgClick later writes, so edits made after the test
    // cannot reach the database untested.
    m_testedRow = pageRow();
    m_tested = settingsFromConfig(m_testedRow);
    m_client->setSettings(m_tested);

    const int version = qMax(0, m_versions->checkedId());
    // The test body records what was tested: the signature, the user name, host:port and the
    // security mode. For example, "smtp.host:465" followed by "TLS / SSL Implicit" and "TLS V1.2".
    QStringList body{QStringLiteral("Mail test proces"), QString(), Stopka_Memo->toPlainText(), m_testedRow.userName,
                     m_testedRow.smtp + u':' + QString::number(m_testedRow.port)};
    if (SmtpNeedSSL->isChecked())
        body << QStringLiteral("TLS / SSL Implicit") << VersionBodyLines.value(version);
    else
        body << QStringLiteral("NO TLS / SSL");
    MailMessage message;
    message.from = m_tested.fromHeader;
    message.sender = m_tested.senderHeader;
    message.to = ToEdit->text();
    // The whole field is treated as one part, so its bare address is the only envelope recipient.
    message.recipients = {envelopeAddress(ToEdit->text())};
    message.subject = QStringLiteral("Testing the email sending process");
    // Asks for a read receipt back to the sender header, so a reply can also confirm delivery.
    message.readReceipt = true;
    message.receiptTo = m_tested.fromHeader;
    message.body = body.join(u'\n');

    addLine(QStringLiteral("Łączenie z serwerem SMTP..."));
    try {
        // Errors thrown before the conversation starts end the test here; later errors arrive
        // through stepDone.
        m_client->send(message);
    } catch (const SmtpError& e) {
        addLine(SmtpError::className() + QStringLiteral(": ") + e.text());
        m_running = false;
    }
}

void MailCfgPage2::stepDone(int step, int error, const QString& text)
{
    // Error codes below NetworkErrorBase are shown as the server's text. Zero and network codes
    // are shown as the number, and a network error's text follows on its own line.
    const QString shown = error > 0 && error < SmtpClient::NetworkErrorBase ? text : QString::number(error);
    addLine(QStringLiteral("RequestDone Rq=%1 Error=%2").arg(step).arg(shown));
    if (error != 0) {
        if (error >= SmtpClient::NetworkErrorBase)
            addLine(text);
        addLine(QStringLiteral("Nastąpił błąd, wiadmości nie wysłano!"));
        // A failure is only recorded here; the verdict waits for connectionClosed.
        m_failed = true;
        return;
    }
    // Counts successful steps after Connect. If a connection closes with none of them, nothing was
    // sent.
    if (step != SmtpClient::Connect)
        ++m_stepsAfterConnect;
    if (step == SmtpClient::Quit)
        addLine(QStringLiteral("Wiadomość..."));
}

void MailCfgPage2::connectionClosed()
{
    addLine(QStringLiteral("Rozłączono."));
    addLine(QString());
    // Success needs no failed step, at least one successful step after Connect and a test still
    // running, so an aborted test reports failure. For example, Connect then Quit with no errors,
    // still running, counts as success.
    if (m_failed || m_stepsAfterConnect == 0 || !m_running) {
        addLine(QStringLiteral("Nie udało się wysłać wiadomości!"));
    } else {
        addLine(QStringLiteral("Wiadomość wysłano poprawnie"));
        m_succeeded = true;
    }
    m_running = false;
}

void MailCfgPage2::AbortBtnClick()
{
    addLine(QStringLiteral("Przerwanie..."));
    // Cleared before the abort, so a close reported during or after the abort is judged as failed.
    m_running = false;
    m_client->abort();
}

void MailCfgPage2::SaveSMTPCfgClick()
{
    // m_succeeded is set only by connectionClosed and cleared by every account edit, so only the
    // tested snapshot can be written.
    if (!m_succeeded) {
        Msg::error(QStringLiteral("Przetestuj najpierw z powodzeniem konfigurację konta e-mail!"));
        return;
    }
    try {
        if (!mayConfigure())
            return;
        // Exactly what passed the test.
        WriteMailConfig(m_testedRow, rt::values().CompanyId);
    } catch (const db::DbError& e) {
        Msg::error(e.text());
        return;
    }
    Msg::plain(QStringLiteral("Zapisano"));
    // The shared settings change only after the row was written without error.
    globalMailSettings() = m_tested;
}

QWidget* CreateMailConfigPage(QWidget* parent)
{
    return new MailCfgPage2(parent);
}
