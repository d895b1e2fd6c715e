#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

// --- Bulk e-mail: one prepared message per recipient ---------------------------
//
// A module that mails many people at once (certificates, schedules, payment
// reminders) prepares one BulkMailItem per recipient and calls SendBulkMail.
// The mail module sends them one message each over the shared mail settings
// (MAIL_CONFIG), through the same SMTP client as the composer, on a worker
// thread; the window's thread only shows progress and writes the log.
//
//   QList<BulkMailItem> items;
//   for (const Participant& p : participants) {
//       BulkMailItem item;
//       item.name = p.name;
//       item.address = p.mail;            // empty: skipped, "brak adresu e-mail"
//       item.subject = u"Zaświadczenie"_s;
//       item.body = u"Dzień dobry, ..."_s;
//       item.attachments.append({fileName, pdfBytes, {}});
//       item.logRecordId = p.id;
//       items.append(item);
//   }
//   const QList<BulkMailResult> results = SendBulkMail(u"Wysyłanie zaświadczeń"_s, items);
//
// What SendBulkMail guarantees:
// - one result per item, in the items' order, and nothing reported Sent that
//   the server did not accept (Sent means the server answered the end of DATA
//   with 250 and the conversation ended);
// - a failure (the server's reply text, a network error, an unusable
//   address, attachments above the limit) is that recipient's result and the
//   next recipient is sent all the same;
// - "Przerwij" (or Esc, or the close box) stops after the message in flight:
//   that message ends normally and is reported as it ended, the ones after it
//   are reported Cancelled;
// - each message is logged as the composer logs it (table "Mail_send",
//   content "Rozpoczęcie wysyłania wiadomości e-mail" before and
//   "Wiadomość e-mail wysłano!" or "Nastąpił błąd, wiadmości nie wysłano!"
//   after, the address as description and the subject as option), about
//   `logRecordId`; a skipped or cancelled item writes no entry;
// - the progress window lists each recipient with the result as it comes and
//   stays open at the end until the user closes it ("Zamknij"), so the
//   results are seen; the function returns after that.
// Without usable mail settings it shows the error box "Brak poprawnej
// konfiguracji e-mail", opens no window and reports every item Failed with
// that text (items without an address Skipped).

// A file attached to a message: the name the recipient sees (any letters,
// the path is not sent), its bytes, and its content type ("application/pdf");
// empty: chosen from the name's extension.
struct MailAttachment
{
    QString fileName;
    QByteArray data;
    QString contentType;
};

// One message of a batch.
struct BulkMailItem
{
    QString name;    // who it is for, as the result list shows it ("Kowalski Jan")
    QString address; // the recipient ("jan@b.pl" or "Jan Kowalski <jan@b.pl>"); empty: skipped
    QString subject;
    QString body; // plain text; the user's composer signature is added below it
    QList<MailAttachment> attachments;
    int logRecordId = 0; // the record the log entries are about
};

struct BulkMailResult
{
    enum Status { Sent, Failed, Skipped, Cancelled };
    Status status = Cancelled;
    // Failed: the server's reply ("550 5.1.1 <x@y.pl>: Recipient address
    // rejected") or what stopped the message; Skipped: "brak adresu e-mail";
    // Cancelled: "przerwano wysyłanie"; Sent: empty.
    QString text;
};
Q_DECLARE_METATYPE(BulkMailResult)

// Texts of the results as the window shows them.
inline const QString NoAddressText = QStringLiteral("brak adresu e-mail");
inline const QString CancelledText = QStringLiteral("przerwano wysyłanie");

// The largest size of a message's attachments together when the mail
// settings name none.
inline constexpr qint64 DefaultAttachmentLimit = 10 * 1024 * 1024;

// Sends `items` as described above under the window title `title`; modal,
// returns when the user has closed the window. Defined in the mail module.
QList<BulkMailResult> SendBulkMail(const QString& title, const QList<BulkMailItem>& items);

// Whether the mail settings allow sending at all; when not, shows the same
// error box as SendBulkMail ("Brak poprawnej konfiguracji e-mail", or the
// server's text when they cannot be read). For a caller that prepares its
// messages at some cost, before it starts. Defined in the mail module.
bool BulkMailReady();
