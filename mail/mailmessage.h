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

// A header holding addresses ("To", "Sender"): ASCII text unchanged; with
// other characters, each part's display name is encoded and the parts are
// joined by ", " (an address itself stays as typed).
QByteArray encodeAddressHeader(const QString& text);

// One plain-text message: headers and a UTF-8 body in base 64.
struct MailMessage
{
    QString from;    // "From:" and, unless the settings say otherwise, MAIL FROM
    QString to;      // "To:" exactly as typed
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
