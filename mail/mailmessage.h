#pragma once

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

// A header value as it may travel: unchanged when it is printable ASCII,
// otherwise as RFC 2047 encoded words (UTF-8, base 64) of at most 75
// characters each, folded onto continuation lines.
QByteArray encodeHeaderText(const QString& text);

// One mailbox of a header ("From", "Sender"): "address" or "name <address>";
// a name with characters that need it is quoted, one with other than ASCII
// characters is encoded.
QByteArray encodeMailbox(const QString& part);

// A header holding an address list ("To"): the parts of the field (as
// splitAddressField finds them), each as encodeMailbox writes it, joined by
// ", ".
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

// One plain-text message: headers and a UTF-8 body in base 64.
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

    // The message as sent in DATA, lines ending in CR LF, without the final
    // dot and before dot stuffing. `date` and `messageId` come from outside so
    // that the text is repeatable.
    QByteArray toBytes(const QDateTime& date, const QString& messageId) const;
};

// The body of a composed message: the text, one empty line, the signature.
QString bodyWithSignature(const QString& text, const QString& signature);

// "<unique@domain of address>" for the Message-ID header.
QString newMessageId(const QString& fromAddress);

// The envelope recipients of the composer's three fields, in the order
// "DO", "DW", "UDW".
QStringList envelopeRecipients(const QString& to, const QString& cc, const QString& bcc);
