/*
 * Builds a modal composer for one message: address fields, subject, body, signature, attachments
 * and a read-receipt box. SendBtnClick checks the input and schedules startSending, which builds a
 * MailMessage and hands it to the dialog's SmtpClient. stepDone and connectionClosed then follow
 * the conversation and close the dialog, Accepted on success and Rejected otherwise. m_sending
 * blocks exit, closing, attachment changes and a second send while a conversation runs. SMTP
 * settings are read on the first show, and the signature, receipt and copy options are loaded in
 * the constructor and saved in the destructor.
 */
#include "mail/mail_send.h"

#include "core/runtime.h"
#include "db/dberror.h"
#include "db/localsettings.h"
#include "mail/email_select.h"
#include "mail/mailmessage.h"
#include "mail/mailsettings.h"
#include "mail/smtpclient.h"
#include "services/launchers.h"
#include "services/oplog.h"
#include "ui/fields.h"
#include "ui/filedialogs.h"
#include "ui/icons.h"
#include "ui/mainstatus.h"
#include "ui/messages.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Used both as the dialog's object name and as the window name in log entries.
const QString WindowName = QStringLiteral("Mail_send");
using MailLog::Failed;
using MailLog::Sent;
using MailLog::Started;
const QString Remaining = QStringLiteral("Pozostało znaków: %1");
// %1 is the field caption, %2 the list's length and %3 AddressLength, filled by chained arg calls.
const QString TooLong =
    QStringLiteral("Lista adresatów w polu \"%1\" jest za długa: %2 znaków, a mieści się najwyżej %3. Podziel ją "
                   "na kilka wiadomości.");
const QString NotAdded = QStringLiteral("Nie dodano załącznika %1. ");
const QString Unreadable = QStringLiteral("Nie można odczytać pliku %1: %2");
// The address fields take a pasted list whole, so that a list longer than
// they hold is refused at sending instead of being cut at an address.
constexpr int PasteLimit = 32767;

QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

// --- Memo_mail ----------------------------------------------------------------

void MessageBuffer::addLine(const QString& line)
{
    // A line is appended only while the joined text is still under MaxLength. The last line may
    // push it past the limit, and text() then cuts it to MaxLength characters.
    if (text().size() < MaxLength)
        m_lines.append(line);
}

QString MessageBuffer::text() const
{
    // Lines are joined with newlines before cutting, so the separators count toward MaxLength.
    return m_lines.join(u'\n').left(MaxLength);
}

MessageBuffer& Memo_mail()
{
    // One buffer for the whole program, created on the first call. setBody reads it when the body
    // is the word "Memo_mail".
    static MessageBuffer buffer;
    return buffer;
}

// --- Mail_send ------------------------------------------------------------------

Mail_send::Mail_send(QWidget* parent) : QDialog(parent), m_client(new SmtpClient(this))
{
    setObjectName(WindowName);
    setWindowTitle(QStringLiteral("Wysyłanie wiadomości e-mail"));
    // The window is a local object in OpenMailComposer, so closing it must not delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);

    ToBtn = button(this, "ToBtn", QStringLiteral("DO"));
    // The address fields hold up to PasteLimit characters. recipientsUsable then refuses anything
    // over AddressLength.
    ToEdit = textField(this, QStringLiteral("ToEdit"), PasteLimit);
    ToEdit->setPlaceholderText(QStringLiteral("Podaj odbiorcę wiadomości"));
    ToEdit->setToolTip(ToEdit->placeholderText());
    CcBtn = button(this, "CcBtn", QStringLiteral("DW"));
    CcEdit = textField(this, QStringLiteral("CcEdit"), PasteLimit);
    BccBtn = button(this, "BccBtn", QStringLiteral("UDW"));
    BccEdit = textField(this, QStringLiteral("BccEdit"), PasteLimit);
    SubjectEdit = textField(this, QStringLiteral("SubjectEdit"), 250);
    SubjectEdit->setPlaceholderText(QStringLiteral("Wpisz temat wiadomosci"));
    SubjectEdit->setToolTip(SubjectEdit->placeholderText());
    BodyMemo = memoField(this, QStringLiteral("BodyMemo"), BodyLength);
    BodyMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    BodyLeft = new QLabel(this);
    BodyLeft->setObjectName(QStringLiteral("BodyLeft"));
    SignatureMemo = memoField(this, QStringLiteral("SignatureMemo"), SignatureLength, 4);
    SignatureLeft = new QLabel(this);
    SignatureLeft->setObjectName(QStringLiteral("SignatureLeft"));
    AttachmentList = new QListWidget(this);
    AttachmentList->setObjectName(QStringLiteral("AttachmentList"));
    // Sized to about six lines of text.
    AttachmentList->setMaximumHeight(fontMetrics().height() * 6);
    AddAttachmentBtn = button(this, "AddAttachmentBtn", QStringLiteral("Dodaj załącznik…"));
    AddAttachmentBtn->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    RemoveAttachmentBtn = button(this, "RemoveAttachmentBtn", QStringLiteral("Usuń załącznik"));
    RemoveAttachmentBtn->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    AttachmentSize = new QLabel(this);
    AttachmentSize->setObjectName(QStringLiteral("AttachmentSize"));
    // Lets eventFilter see the Delete key in the list.
    AttachmentList->installEventFilter(this);
    ReceiptBox =
        checkField(this, QStringLiteral("ReceiptBox"), QStringLiteral("Żądaj potwierdzenia odbioru wiadomości"));
    SendBtn = button(this, "SendBtn", QStringLiteral("Wyślij wiadomość"));
    SendBtn->setIcon(icons::standard(QStyle::SP_CommandLink));
    ExitBtn = button(this, "ExitBtn", QStringLiteral("Wyjście"));
    ExitBtn->setIcon(icons::standard(QStyle::SP_DialogCloseButton));
    // Hidden until readSettings finds no usable configuration.
    NoConfigLabel = new QLabel(QStringLiteral("Brak poprawnej konfiguracji e-mail"), this);
    NoConfigLabel->setObjectName(QStringLiteral("NoConfigLabel"));
    NoConfigLabel->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    NoConfigLabel->hide();
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);

    auto* addresses = new QGridLayout;
    int row = 0;
    // The three address rows take rows 0 to 2, and the subject goes to row 3.
    for (auto [b, e] : {std::pair{ToBtn, ToEdit}, std::pair{CcBtn, CcEdit}, std::pair{BccBtn, BccEdit}}) {
        b->setFixedWidth(60);
        addresses->addWidget(b, row, 0);
        addresses->addWidget(e, row++, 1);
    }
    auto* subjectLabel = new QLabel(QStringLiteral("Temat wiadomości"), this);
    subjectLabel->setBuddy(SubjectEdit);
    addresses->addWidget(subjectLabel, row, 0);
    addresses->addWidget(SubjectEdit, row, 1);

    // Places the caption on the left and the counter label on the right, above its field.
    const auto titled = [this](const QString& caption, QWidget* field, QLabel* left) {
        auto* title = new QHBoxLayout;
        auto* label = new QLabel(caption, this);
        label->setBuddy(field);
        title->addWidget(label);
        title->addStretch();
        title->addWidget(left);
        return title;
    };
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ReceiptBox);
    buttons->addStretch();
    buttons->addWidget(NoConfigLabel);
    buttons->addWidget(SendBtn);
    buttons->addWidget(ExitBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(addresses);
    layout->addLayout(titled(QStringLiteral("Treść wiadomości (max 750 znaków)"), BodyMemo, BodyLeft));
    layout->addWidget(BodyMemo, 1);
    layout->addLayout(titled(QStringLiteral("Podpis wiadomości (max 250 znaków)"), SignatureMemo, SignatureLeft));
    layout->addWidget(SignatureMemo);
    layout->addLayout(titled(QStringLiteral("Załączniki"), AttachmentList, AttachmentSize));
    auto* attachmentButtons = new QVBoxLayout;
    attachmentButtons->addWidget(AddAttachmentBtn);
    attachmentButtons->addWidget(RemoveAttachmentBtn);
    attachmentButtons->addStretch();
    auto* attachments = new QHBoxLayout;
    attachments->addWidget(AttachmentList, 1);
    attachments->addLayout(attachmentButtons);
    layout->addLayout(attachments);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar);
    resize(720, 720);

    connect(BodyMemo, &QPlainTextEdit::textChanged, this, &Mail_send::updateCounters);
    connect(SignatureMemo, &QPlainTextEdit::textChanged, this, &Mail_send::updateCounters);
    connect(ToBtn, &QPushButton::clicked, this, [this] { pickInto(ToEdit); });
    connect(CcBtn, &QPushButton::clicked, this, [this] { pickInto(CcEdit); });
    connect(BccBtn, &QPushButton::clicked, this, [this] { pickInto(BccEdit); });
    connect(SendBtn, &QPushButton::clicked, this, &Mail_send::SendBtnClick);
    connect(ExitBtn, &QPushButton::clicked, this, &Mail_send::ExitBtnClick);
    connect(AddAttachmentBtn, &QPushButton::clicked, this, &Mail_send::AddAttachmentBtnClick);
    connect(RemoveAttachmentBtn, &QPushButton::clicked, this, &Mail_send::RemoveAttachmentBtnClick);
    connect(m_client, &SmtpClient::stepDone, this, &Mail_send::stepDone);
    connect(m_client, &SmtpClient::finished, this, &Mail_send::connectionClosed);

    // The remembered options; a missing value leaves its control as it is.
    if (const auto signature = LocalSettings::readString(QStringLiteral("Stopka")))
        SignatureMemo->setPlainText(*signature);
    // Only 1 checks the box; any other stored value unchecks it.
    if (const auto receipt = LocalSettings::readInt(QStringLiteral("Potw")))
        ReceiptBox->setChecked(*receipt == 1);
    if (const auto copy = LocalSettings::readInt(QStringLiteral("Kopia")))
        m_copy = *copy == 1;
    // The attachment limit of this workstation, used by both add paths and the size label.
    m_attachmentLimit = workstationAttachmentLimit();
    // Fills the counters and the attachment label before any edit.
    updateCounters();
    updateAttachments();
}

// The options are saved whenever the window is destroyed, whether or not a message went out.
Mail_send::~Mail_send()
{
    LocalSettings::writeString(QStringLiteral("Stopka"), SignatureMemo->toPlainText());
    LocalSettings::writeInt(QStringLiteral("Potw"), ReceiptBox->isChecked() ? 1 : 0);
    LocalSettings::writeInt(QStringLiteral("Kopia"), m_copy ? 1 : 0);
}

// An empty recipient leaves the field as it is; setSubject follows the same rule.
void Mail_send::setRecipient(const QString& recipient)
{
    if (!recipient.isEmpty())
        ToEdit->setText(recipient);
}

void Mail_send::setSubject(const QString& subject)
{
    if (!subject.isEmpty())
        SubjectEdit->setText(subject);
}

void Mail_send::setBody(const QString& body)
{
    // The exact word "Memo_mail" pulls in the shared buffer. Any other text, even an empty one,
    // replaces the body.
    if (body == u"Memo_mail")
        BodyMemo->setPlainText(Memo_mail().text());
    else
        BodyMemo->setPlainText(body);
}

void Mail_send::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The configuration is read once, on the first show. Later shows keep that result.
    if (!m_settingsRead) {
        m_settingsRead = true;
        readSettings();
    }
}

void Mail_send::readSettings()
{
    std::optional<MailConfigRow> row;
    try {
        // On a database error the error is shown and row stays empty, so the window counts as not
        // configured.
        row = ReadMailConfig();
    } catch (const db::DbError& e) {
        Msg::error(e.text());
    }
    // Configured only when a row exists and its SMTP server text is not blank. Otherwise Send is
    // disabled and the warning shows.
    m_configured = row.has_value() && !row->smtp.trimmed().isEmpty();
    if (m_configured)
        m_client->setSettings(mailSettingsForSending(*row));
    NoConfigLabel->setVisible(!m_configured);
    SendBtn->setEnabled(m_configured);
}

void Mail_send::updateCounters()
{
    // Remaining is the limit minus the current length. If BodyLength were 750 and the body held
    // 700 characters, the label would read "Pozostało znaków: 50".
    BodyLeft->setText(Remaining.arg(BodyLength - BodyMemo->toPlainText().size()));
    SignatureLeft->setText(Remaining.arg(SignatureLength - SignatureMemo->toPlainText().size()));
}

qint64 Mail_send::attachedBytes() const
{
    qint64 total = 0;
    for (const MailAttachment& a : m_attachments)
        total += a.data.size();
    return total;
}

bool Mail_send::addAttachment(const MailAttachment& attachment)
{
    // The new attachment is counted together with those already held, so the total stays within
    // m_attachmentLimit.
    const qint64 total = attachedBytes() + attachment.data.size();
    if (total > m_attachmentLimit) {
        Msg::error(NotAdded.arg(attachment.fileName) + attachmentLimitRefusal(total, m_attachmentLimit));
        return false;
    }
    m_attachments.append(attachment);
    updateAttachments();
    // Selects the attachment just added, the last row.
    AttachmentList->setCurrentRow(int(m_attachments.size()) - 1);
    return true;
}

void Mail_send::AddAttachmentBtnClick()
{
    if (m_sending)
        return;
    const QString path = FileDialog::getOpenFileName(this, QStringLiteral("Dodaj załącznik"));
    // An empty path means the file dialog was cancelled.
    if (path.isEmpty())
        return;
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Msg::error(Unreadable.arg(QDir::toNativeSeparators(path), file.errorString()));
        return;
    }
    // A file beyond the limit is refused before it is read.
    const qint64 total = attachedBytes() + file.size();
    if (total > m_attachmentLimit) {
        Msg::error(NotAdded.arg(name) + attachmentLimitRefusal(total, m_attachmentLimit));
        return;
    }
    // Read only after the size check has passed.
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        Msg::error(Unreadable.arg(QDir::toNativeSeparators(path), file.errorString()));
        return;
    }
    // The third member is left empty.
    addAttachment({name, data, {}});
}

void Mail_send::RemoveAttachmentBtnClick()
{
    const int row = AttachmentList->currentRow();
    if (m_sending || row < 0 || row >= m_attachments.size())
        return;
    m_attachments.removeAt(row);
    updateAttachments();
    // The selection stays on the same row, or moves to the last one. Removing row 2 of 3 selects
    // row 1, and an emptied list gets -1, no selection.
    AttachmentList->setCurrentRow(qMin(row, int(m_attachments.size()) - 1));
}

bool Mail_send::eventFilter(QObject* watched, QEvent* event)
{
    // Delete in the attachment list removes the selected attachment.
    if (watched == AttachmentList && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        RemoveAttachmentBtnClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void Mail_send::updateAttachments()
{
    const QLocale locale;
    const auto size = [&](qint64 bytes) {
        // Traditional format counts sizes in units of 1024, shown with one decimal.
        return locale.formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
    };
    // The list is rebuilt from m_attachments, so row i always matches m_attachments[i], which the
    // remove path relies on.
    AttachmentList->clear();
    for (const MailAttachment& a : m_attachments)
        AttachmentList->addItem(QStringLiteral("%1 (%2)").arg(a.fileName, size(a.data.size())));
    RemoveAttachmentBtn->setEnabled(!m_attachments.isEmpty());
    AttachmentSize->setText(
        m_attachments.isEmpty()
            ? QStringLiteral("Brak załączników (najwyżej %1)").arg(size(m_attachmentLimit))
            : QStringLiteral("Razem %1 z dopuszczalnych %2").arg(size(attachedBytes()), size(m_attachmentLimit)));
}

void Mail_send::pickInto(QLineEdit* field)
{
    // No window of the program names a customer or a contract here.
    const QString address = PickRecipient(QStringLiteral("0"), QStringLiteral("0"));
    if (!address.isEmpty())
        field->setText(field->text() + address + QStringLiteral("; "));
}

void MailLog::write(int recordId, const QString& content, const QString& to, const QString& subject)
{
    // Each entry records the record id, the window name, the current user, the content, the
    // recipients and the subject.
    WriteLogEntry(recordId, WindowName, rt::values().CurrentUserName, content, to, subject);
}

void Mail_send::log(const QString& content)
{
    // Logged under record 0, with the To and subject texts as they are at that moment.
    MailLog::write(0, content, ToEdit->text(), SubjectEdit->text());
}

void Mail_send::SendBtnClick()
{
    if (!m_configured || m_sending)
        return;
    // Checks run in order: subject, then To, then every address field. The first one that fails
    // gets the focus and stops the send.
    if (SubjectEdit->text().isEmpty()) {
        SubjectEdit->setFocus();
        return;
    }
    if (ToEdit->text().isEmpty()) {
        ToEdit->setFocus();
        return;
    }
    if (!recipientsUsable())
        return;
    m_sending = true;
    m_failed = false;
    // The buttons change and the window is repainted before the 100 ms delay, so the sending state
    // is visible before the conversation starts.
    SendBtn->hide();
    ExitBtn->setEnabled(false);
    repaint();
    log(Started);
    QTimer::singleShot(100, this, &Mail_send::startSending);
}

bool Mail_send::recipientsUsable()
{
    // Fields are checked in the order To, Cc, Bcc. A list longer than AddressLength is refused
    // before its addresses are looked at.
    for (auto [field, caption] : {std::pair{ToEdit, QStringLiteral("DO")}, std::pair{CcEdit, QStringLiteral("DW")},
                                  std::pair{BccEdit, QStringLiteral("UDW")}}) {
        const QString text = field->text();
        QString refusal;
        if (text.size() > AddressLength) {
            refusal = TooLong.arg(caption).arg(text.size()).arg(AddressLength);
        } else {
            const QString bad = firstBadRecipient(text);
            if (!bad.isEmpty())
                refusal = BadRecipient.arg(visibleText(bad));
        }
        if (!refusal.isEmpty()) {
            Msg::error(refusal);
            field->setFocus();
            // Only the first refusal is shown.
            return false;
        }
    }
    return true;
}

void Mail_send::startSending()
{
    // From, Sender, the receipt address and the content type come from the client's settings set
    // in readSettings.
    const OutgoingMailSettings& s = m_client->settings();
    MailMessage message;
    message.from = s.fromHeader;
    message.sender = s.senderHeader;
    message.to = ToEdit->text();
    message.subject = SubjectEdit->text();
    message.body = bodyWithSignature(BodyMemo->toPlainText(), SignatureMemo->toPlainText());
    message.readReceipt = ReceiptBox->isChecked();
    message.receiptTo = s.fromHeader;
    // The envelope takes all three fields, while the To header takes only the To field text.
    message.recipients = envelopeRecipients(ToEdit->text(), CcEdit->text(), BccEdit->text());
    message.contentType = s.contentType;
    message.attachments = m_attachments;
    StatusBar->showMessage(QStringLiteral("Wysyłam wiadomość e-mail"));
    try {
        m_client->send(message);
    } catch (const SmtpError& e) {
        // Nothing went out: the window stays for another try or "Wyjście".
        Msg::error(SmtpError::className() + QStringLiteral(": ") + e.text());
        // A throw from send means nothing went out. The sending state is undone so the user can
        // try again or leave.
        log(Failed);
        m_sending = false;
        StatusBar->clearMessage();
        SendBtn->show();
        ExitBtn->setEnabled(true);
    }
}

void Mail_send::stepDone(int step, int error, const QString& text)
{
    // Success counts only when the Quit step succeeds; other successful steps do nothing here.
    if (error == 0) {
        if (step == SmtpClient::Quit) {
            MainStatus::show(1, Sent);
            log(Sent);
            m_result = true;
        }
        return;
    }
    // Any failing step shows the server text in the status bar, marks the message failed, and logs
    // the failure.
    StatusBar->showMessage(text);
    m_failed = true;
    m_result = false;
    Msg::error(Failed);
    log(Failed);
}

// Runs when the client's finished signal comes. m_result, set true only by a successful Quit step,
// picks Accepted or Rejected.
void Mail_send::connectionClosed()
{
    m_sending = false;
    if (m_result)
        accept();
    else
        done(Rejected);
}

void Mail_send::ExitBtnClick()
{
    if (m_sending)
        return;
    // The address fields are cleared and m_result set false before leaving, so sent() reflects
    // this exit.
    ToEdit->clear();
    CcEdit->clear();
    BccEdit->clear();
    m_result = false;
    done(Rejected);
}

void Mail_send::reject()
{
    // Escape and the close box leave like "Wyjście", but not while sending.
    if (!m_sending)
        QDialog::reject();
}

void Mail_send::closeEvent(QCloseEvent* event)
{
    if (m_sending) {
        // Ignoring the event keeps the window open during a conversation.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool OpenMailComposer(const QString& recipient, const QString& subject, const QString& body)
{
    // The same as the four-argument form with no attachments.
    return OpenMailComposer(recipient, subject, body, {});
}

bool OpenMailComposer(const QString& recipient, const QString& subject, const QString& body,
                      const QList<MailAttachment>& attachments)
{
    Mail_send window(launcherOwner());
    window.setRecipient(recipient);
    window.setSubject(subject);
    window.setBody(body);
    // Each attachment goes through addAttachment and its limit check. One that would pass the
    // limit shows an error and is left out.
    for (const MailAttachment& a : attachments)
        window.addAttachment(a);
    window.exec();
    // Returns what sent() reports once the modal window has closed.
    return window.sent();
}
