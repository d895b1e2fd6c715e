#include "mail/mailmessage.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>

namespace {

bool isPlainAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

bool isControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7f || (c.unicode() >= 0x80 && c.unicode() < 0xa0) ||
           c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

bool hasControlCharacter(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), isControl);
}

// A display name that may stand unquoted: letters, digits, blanks and the
// other characters of an RFC 5322 atom.
bool isPhrase(const QString& name)
{
    static const QRegularExpression atoms(QStringLiteral("^[A-Za-z0-9!#$%&'*+/=?^_`{|}~ -]+$"));
    return atoms.match(name).hasMatch();
}

QByteArray quoted(const QString& name)
{
    QByteArray out = "\"";
    for (const char c : name.toLatin1()) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// The name before "<address>" of one part, without its quotes; empty for a
// bare address.
QString displayName(const QString& part)
{
    const qsizetype open = part.lastIndexOf(u'<');
    if (open <= 0)
        return {};
    QString name = part.left(open).trimmed();
    if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
        name = name.mid(1, name.size() - 2);
    return name;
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

QByteArray encodeMailbox(const QString& part)
{
    const QByteArray address = envelopeAddress(part).toUtf8();
    const QString name = displayName(part.trimmed());
    if (name.isEmpty())
        return address;
    if (!isPlainAscii(name))
        return encodeHeaderText(name) + " <" + address + '>';
    return (isPhrase(name) ? name.toLatin1() : quoted(name)) + " <" + address + '>';
}

QByteArray encodeAddressHeader(const QString& text)
{
    QList<QByteArray> out;
    for (const QString& part : splitAddressField(text))
        out.append(encodeMailbox(part));
    return out.join(", ");
}

bool plausibleAddress(const QString& address)
{
    static const QRegularExpression form(
        QStringLiteral("^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*"
                       "@([A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?\\.)+[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?$"));
    constexpr qsizetype MaxLocal = 64;
    constexpr qsizetype MaxAddress = 254;
    return address.size() <= MaxAddress && address.indexOf(u'@') <= MaxLocal && form.match(address).hasMatch();
}

QString firstBadRecipient(const QString& field)
{
    for (const QString& part : splitAddressField(field)) {
        if (hasControlCharacter(part))
            return part;
        // Outside quotes, "<" and ">" may only enclose the address at the end.
        int opens = 0;
        int closes = 0;
        bool inQuotes = false;
        for (const QChar c : part) {
            if (c == u'"')
                inQuotes = !inQuotes;
            else if (!inQuotes && c == u'<')
                ++opens;
            else if (!inQuotes && c == u'>')
                ++closes;
        }
        if (inQuotes || opens > 1 || opens != closes || (opens == 1 && !part.endsWith(u'>')))
            return part;
        if (!plausibleAddress(envelopeAddress(part)))
            return part;
    }
    return {};
}

QString visibleText(const QString& part)
{
    QString out;
    for (const QChar c : part) {
        if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (isControl(c))
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QByteArray MailMessage::toBytes(const QDateTime& date, const QString& messageId) const
{
    QByteArray out;
    // The date travels in English whatever the workstation's language.
    const int offset = date.offsetFromUtc() / 60;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(QChar(offset < 0 ? u'-' : u'+'))
                             .arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0'))
                             .arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0'));
    out +=
        header("Date", (QLocale::c().toString(date, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")) + zone).toLatin1());
    out += header("From", encodeMailbox(from));
    if (!sender.isEmpty())
        out += header("Sender", encodeMailbox(sender));
    out += header("To", encodeAddressHeader(to));
    out += header("Subject", encodeHeaderText(subject));
    out += header("Message-ID", messageId.toLatin1());
    if (readReceipt)
        out += header("Disposition-Notification-To", encodeMailbox(receiptTo));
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
