#include "mail/mailmessage.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

namespace {

bool isPlainAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

// Encoded words of at most 75 characters: "=?UTF-8?B?" + base 64 + "?=" leaves
// room for 45 bytes of text per word; a character is never split.
QList<QByteArray> encodedWords(const QString& text)
{
    constexpr int MaxBytes = 45;
    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray bytes = text.mid(i, n).toUtf8();
        if (chunk.size() + bytes.size() > MaxBytes) {
            words.append(chunk);
            chunk.clear();
        }
        chunk += bytes;
        i += n - 1;
    }
    if (!chunk.isEmpty() || words.isEmpty())
        words.append(chunk);
    for (QByteArray& w : words)
        w = "=?UTF-8?B?" + w.toBase64() + "?=";
    return words;
}

// Header lines longer than 78 characters are folded at blanks.
QByteArray header(const QByteArray& name, const QByteArray& value)
{
    QByteArray out = name + ": ";
    qsizetype lineLength = out.size();
    const QList<QByteArray> pieces = value.split(' ');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QByteArray& piece = pieces.at(i);
        if (i > 0) {
            if (lineLength + 1 + piece.size() > 78) {
                out += "\r\n ";
                lineLength = 1;
            } else {
                out += ' ';
                ++lineLength;
            }
        }
        out += piece;
        lineLength += piece.size();
    }
    return out + "\r\n";
}

QByteArray crlf(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return t.toUtf8();
}

} // namespace

QStringList splitAddressField(const QString& field)
{
    QStringList parts;
    QString current;
    bool quoted = false;
    for (const QChar c : field) {
        if (c == u'"')
            quoted = !quoted;
        if (!quoted && (c == u';' || c == u',')) {
            parts.append(current.trimmed());
            current.clear();
            continue;
        }
        current += c;
    }
    parts.append(current.trimmed());
    parts.removeAll(QString());
    return parts;
}

QString envelopeAddress(const QString& part)
{
    const qsizetype open = part.lastIndexOf(u'<');
    const qsizetype close = part.lastIndexOf(u'>');
    if (open >= 0 && close > open)
        return part.mid(open + 1, close - open - 1).trimmed();
    QString bare = part.trimmed();
    if (bare.size() >= 2 && bare.startsWith(u'"') && bare.endsWith(u'"'))
        bare = bare.mid(1, bare.size() - 2).trimmed();
    return bare;
}

QByteArray encodeHeaderText(const QString& text)
{
    if (isPlainAscii(text))
        return text.toLatin1();
    return encodedWords(text).join(' ');
}

QByteArray encodeAddressHeader(const QString& text)
{
    if (isPlainAscii(text))
        return text.toLatin1();
    QList<QByteArray> out;
    for (const QString& part : splitAddressField(text)) {
        const qsizetype open = part.lastIndexOf(u'<');
        if (open > 0) {
            QString name = part.left(open).trimmed();
            if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
                name = name.mid(1, name.size() - 2);
            out.append(encodeHeaderText(name) + " <" + envelopeAddress(part).toUtf8() + '>');
        } else {
            out.append(part.toUtf8());
        }
    }
    return out.join(", ");
}

QByteArray MailMessage::toBytes(const QDateTime& date, const QString& messageId) const
{
    QByteArray out;
    // The date travels in English whatever the workstation's language.
    const int offset = date.offsetFromUtc() / 60;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offset < 0 ? u'-' : u'+')
                             .arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0'))
                             .arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0'));
    out +=
        header("Date", (QLocale::c().toString(date, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")) + zone).toLatin1());
    out += header("From", encodeAddressHeader(from));
    if (!sender.isEmpty())
        out += header("Sender", encodeAddressHeader(sender));
    out += header("To", encodeAddressHeader(to));
    out += header("Subject", encodeHeaderText(subject));
    out += header("Message-ID", messageId.toLatin1());
    if (readReceipt)
        out += header("Disposition-Notification-To", encodeAddressHeader(receiptTo));
    out += header("MIME-Version", "1.0");
    out += header("Content-Type", contentType.toLatin1() + "; charset=UTF-8");
    out += header("Content-Transfer-Encoding", "base64");
    out += header("X-Mailer", "Orvento");
    out += "\r\n";
    const QByteArray encoded = crlf(body).toBase64();
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        out += encoded.mid(i, 76) + "\r\n";
    return out;
}

QString bodyWithSignature(const QString& text, const QString& signature)
{
    return text + QStringLiteral("\n\n") + signature;
}

QString newMessageId(const QString& fromAddress)
{
    const QString address = envelopeAddress(fromAddress);
    const qsizetype at = address.lastIndexOf(u'@');
    QString domain = at >= 0 ? address.mid(at + 1) : QString();
    if (domain.isEmpty() || !isPlainAscii(domain))
        domain = QStringLiteral("orvento.localhost");
    return u'<' + QUuid::createUuid().toString(QUuid::WithoutBraces) + u'@' + domain + u'>';
}

QStringList envelopeRecipients(const QString& to, const QString& cc, const QString& bcc)
{
    QStringList result;
    for (const QString& field : {to, cc, bcc})
        for (const QString& part : splitAddressField(field))
            result.append(envelopeAddress(part));
    return result;
}
