#pragma once

#include "services/bulkmail.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// The parts of an address field: split at ";" and ",", a part in double
// quotes taken whole (separators inside it included), blanks around each part
// trimmed, empty parts skipped.
QStringList splitAddressField(const QString& field);

// The bare address of one part for the envelope: the text between "<" and
// ">" when there is one, otherwise the part without surrounding quotes.
QString envelopeAddress(const QString& part);

// A header holding an address list ("To"): the parts of the field (as
// splitAddressField finds them) as one mailbox each, "name <address>" or the
// bare address; a name that needs it quoted, one beyond ASCII as RFC 2047
// encoded words in UTF-8. Written by the MIME library, as in the message.
QByteArray encodeAddressHeader(const QString& text);

// Whether `address` (a bare address, no name) has the form local@domain that
// an SMTP server takes: printable ASCII without blanks in the local part, a
// host name with at least two labels.
bool plausibleAddress(const QString& address);

// The first part of an address field that cannot go out as one recipient:
// control characters (line breaks included), more than one address, or no
// plausible address; empty when every part is usable.
QString firstBadRecipient(const QString& field);

// A part as it may be shown in a message: control characters written as
// \r, \n, \t or \xHH.
QString visibleText(const QString& part);

// The content type of an attachment by its file name: PDF, calendar files
// and the common office and image types by name; anything else is
// application/octet-stream.
QString attachmentContentType(const QString& fileName);

// The refusal of attachments of `size` bytes together when a message may
// carry at most `limit`.
QString attachmentLimitRefusal(qint64 size, qint64 limit);

// One message: headers and a UTF-8 text in base 64; with attachments a
// multipart/mixed message of the text and one base 64 part per attachment,
// the file name in RFC 2231 form in Content-Disposition and as RFC 2047
// encoded words in the Content-Type "name" for older readers. The MIME
// library (GMime) writes headers, encoded words, addresses, the date and the
// parts.
struct MailMessage
{
    QString from;    // "From:" and, unless the settings say otherwise, MAIL FROM
    QString to;      // the "DO" field as typed; "To:" lists its addresses
    QString sender;  // "Sender:"
    QString subject; // "Subject:"
    QString body;    // the text; line ends become CR LF
    bool readReceipt = false;
    QString receiptTo;      // "Disposition-Notification-To:" when readReceipt
    QStringList recipients; // envelope recipients (RCPT TO), bare addresses
    QString contentType = QStringLiteral("text/plain");
    QList<MailAttachment> attachments;

    // The bytes of every attachment together.
    qint64 attachmentBytes() const;

    // The message as sent in DATA, lines ending in CR LF, without the final
    // dot and before dot stuffing. `date` and `messageId` come from outside so
    // that the text is repeatable (the multipart boundary is not).
    QByteArray toBytes(const QDateTime& date, const QString& messageId) const;
};

// The body of a composed message: the text, one empty line, the signature.
QString bodyWithSignature(const QString& text, const QString& signature);

// "<unique@domain of address>" for the Message-ID header.
QString newMessageId(const QString& fromAddress);

// The envelope recipients of the composer's three fields, in the order
// "DO", "DW", "UDW".
QStringList envelopeRecipients(const QString& to, const QString& cc, const QString& bcc);
