#pragma once

#include "services/bulkmail.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class SmtpClient;

// The log entries of every message the program sends (the composer's and the
// bulk sender's): table "Mail_send", the content, the "DO" field as
// description and the subject as option.
namespace MailLog {
inline const QString Started = QStringLiteral("Rozpoczęcie wysyłania wiadomości e-mail");
inline const QString Sent = QStringLiteral("Wiadomość e-mail wysłano!");
inline const QString Failed = QStringLiteral("Nastąpił błąd, wiadmości nie wysłano!");
void write(int recordId, const QString& content, const QString& to, const QString& subject);
} // namespace MailLog

// "Wysyłanie wiadomości e-mail": every e-mail of the program. The caller
// hands in recipient, subject and body; the user adds copy recipients, a
// signature, a read-receipt request and attachments (at most the mail
// settings' limit together, 10 MB unless set) and sends. Sending runs on the shared
// MAIL_CONFIG settings through an asynchronous SMTP client; the window closes
// itself when the connection has closed. The signature and the two flags are
// remembered per user.
class Mail_send : public QDialog
{
    Q_OBJECT

public:
    static constexpr int BodyLength = 750;
    static constexpr int SignatureLength = 250;
    // Characters an address field holds; a longer list is refused.
    static constexpr int AddressLength = 1000;

    explicit Mail_send(QWidget* parent = nullptr);
    ~Mail_send() override;

    void setRecipient(const QString& recipient);
    void setSubject(const QString& subject);
    void setBody(const QString& body);

    // Adds an attachment; refused with the error box (false) when the
    // attachments would exceed the limit together.
    bool addAttachment(const MailAttachment& attachment);
    const QList<MailAttachment>& attachments() const { return m_attachments; }
    // The attachments' limit the window works with.
    qint64 attachmentLimit() const { return m_attachmentLimit; }

    // True once a message went out in this window.
    bool sent() const { return m_result; }
    bool configured() const { return m_configured; }
    SmtpClient* client() const { return m_client; }

    void SendBtnClick();
    void ExitBtnClick();
    // "Dodaj załącznik…": a file chosen in the open dialog, read whole.
    void AddAttachmentBtnClick();
    // "Usuń załącznik": the selected attachment.
    void RemoveAttachmentBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void readSettings();
    // Every address of the three fields can go out: none cut, no control
    // characters, one plausible address per part; otherwise a box names the
    // first bad one and its field takes the focus.
    bool recipientsUsable();
    void startSending();
    void pickInto(QLineEdit* field);
    void stepDone(int step, int error, const QString& text);
    void connectionClosed();
    void log(const QString& content);
    void updateCounters();
    void updateAttachments();
    qint64 attachedBytes() const;

    QPushButton* ToBtn;
    QLineEdit* ToEdit;
    QPushButton* CcBtn;
    QLineEdit* CcEdit;
    QPushButton* BccBtn;
    QLineEdit* BccEdit;
    QLineEdit* SubjectEdit;
    QPlainTextEdit* BodyMemo;
    QLabel* BodyLeft;
    QPlainTextEdit* SignatureMemo;
    QLabel* SignatureLeft;
    QListWidget* AttachmentList;
    QPushButton* AddAttachmentBtn;
    QPushButton* RemoveAttachmentBtn;
    QLabel* AttachmentSize;
    QCheckBox* ReceiptBox;
    QPushButton* SendBtn;
    QPushButton* ExitBtn;
    QLabel* NoConfigLabel;
    QStatusBar* StatusBar;

    SmtpClient* m_client;
    QList<MailAttachment> m_attachments;
    qint64 m_attachmentLimit = DefaultAttachmentLimit;
    bool m_configured = false;
    bool m_settingsRead = false;
    bool m_sending = false;
    bool m_failed = false;
    bool m_result = false;
    bool m_copy = false; // "Kopia", kept for the next window
};
