// GMime first: GLib names struct members "signals", which Qt defines as a
// keyword.
#include <gmime/gmime.h>

#include "mail/mailmessage.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

bool isPlainAscii(const QString& text)
{
    // True only when every character is printable ASCII (space to tilde); an empty string also
    // passes.
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

bool isControl(QChar c)
{
    // Catches C0 controls, DEL, C1 controls and the Unicode line and paragraph separators, any of
    // which could break or split a header line.
    return c.unicode() < 0x20 || c.unicode() == 0x7f || (c.unicode() >= 0x80 && c.unicode() < 0xa0) ||
           c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

bool hasControlCharacter(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), isControl);
}

// The name before "<address>" of one part, without its quotes; empty for a
// bare address.
QString displayName(const QString& part)
{
    // A '<' missing or at position 0 means no name. For example, "\"Name\" <a@b>" gives Name,
    // while "<a@b>" gives an empty string.
    const qsizetype open = part.lastIndexOf(u'<');
    if (open <= 0)
        return {};
    QString name = part.left(open).trimmed();
    if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
        name = name.mid(1, name.size() - 2);
    return name;
}

QByteArray crlf(const QString& text)
{
    QString t = text;
    // CR LF is reduced to LF first, so the final step does not double it. For example, "a\r\nb\rc"
    // becomes "a\r\nb\r\nc".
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
        // A quote toggles the quoted state and stays in the part, so a separator inside a quoted
        // name does not split the part.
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
    // Empty parts are dropped, so "a;;b," yields two parts and an empty field yields none.
    parts.removeAll(QString());
    return parts;
}

QString envelopeAddress(const QString& part)
{
    const qsizetype open = part.lastIndexOf(u'<');
    const qsizetype close = part.lastIndexOf(u'>');
    // Takes what lies between the last '<' and a later '>'. Otherwise the trimmed part is used
    // with one pair of outer quotes removed, so "Name <a@b>" and "\"a@b\"" both give a@b.
    if (open >= 0 && close > open)
        return part.mid(open + 1, close - open - 1).trimmed();
    QString bare = part.trimmed();
    if (bare.size() >= 2 && bare.startsWith(u'"') && bare.endsWith(u'"'))
        bare = bare.mid(1, bare.size() - 2).trimmed();
    return bare;
}

bool plausibleAddress(const QString& address)
{
    static const QRegularExpression form(
        QStringLiteral("^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*"
                       "@([A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?\\.)+[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?$"));
    constexpr qsizetype MaxLocal = 64;
    constexpr qsizetype MaxAddress = 254;
    // The index of the first '@' equals the local part's length, so a local part longer than 64
    // characters fails. Without an '@' the index is -1, which passes this test, but the pattern
    // then rejects the address.
    return address.size() <= MaxAddress && address.indexOf(u'@') <= MaxLocal && form.match(address).hasMatch();
}

QString firstBadRecipient(const QString& field)
{
    // Returns the first offending part exactly as typed, or an empty string when every part passes
    // or the field holds none.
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
        // Rejects an unclosed quote, more than one '<', unmatched brackets, or a bracketed address
        // followed by more text.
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

namespace {

template <class T> struct GObjectUnref
{
    void operator()(T* object) const
    {
        // The deleter accepts null, so a failed create or a released pointer is never
        // unreferenced.
        if (object)
            g_object_unref(object);
    }
};
template <class T> using GObjectPtr = std::unique_ptr<T, GObjectUnref<T>>;

struct FormatOptionsFree
{
    void operator()(GMimeFormatOptions* options) const { g_mime_format_options_free(options); }
};

void initMime()
{
    static std::once_flag once;
    // call_once makes the library set up exactly once per process, even when several threads
    // encode at the same time.
    std::call_once(once, [] { g_mime_init(); });
}

// Lines end in CR LF on the wire, headers and base 64 lines alike.
std::unique_ptr<GMimeFormatOptions, FormatOptionsFree> wireFormat()
{
    initMime();
    std::unique_ptr<GMimeFormatOptions, FormatOptionsFree> options(g_mime_format_options_new());
    // The options object is freed by its deleter when the caller drops it.
    g_mime_format_options_set_newline_format(options.get(), GMIME_NEWLINE_FORMAT_DOS);
    return options;
}

// Names beyond ASCII are written in UTF-8; left alone, the library would pick
// the smallest legacy character set that holds them.
void addMailbox(InternetAddressList* list, const QString& part)
{
    const QString name = displayName(part.trimmed());
    // An empty name gives a mailbox that holds only the address. The temporary UTF-8 buffers live
    // until the end of this full statement, long enough for the call.
    GObjectPtr<InternetAddress> mailbox(internet_address_mailbox_new(
        name.isEmpty() ? nullptr : name.toUtf8().constData(), envelopeAddress(part).toUtf8().constData()));
    internet_address_set_charset(mailbox.get(), "UTF-8");
    // Adding gives the list its own reference, and the local pointer drops the one it holds on
    // return.
    internet_address_list_add(list, mailbox.get());
}

void addMailboxes(InternetAddressList* list, const QString& field)
{
    for (const QString& part : splitAddressField(field))
        addMailbox(list, part);
}

QByteArray takeString(char* text)
{
    // Copies up to the first NUL and then frees the library's string.
    const QByteArray out(text);
    g_free(text);
    return out;
}

// The content of a part as it is, to be written in base 64.
void setBase64Content(GMimePart* part, const QByteArray& data)
{
    GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(data.constData(), size_t(data.size())));
    // The default encoding marks the stream as raw data; the next line then sets base 64 as the
    // transfer encoding for every part.
    GObjectPtr<GMimeDataWrapper> content(
        g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part, content.get());
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
}

GObjectPtr<GMimeContentType> parsedContentType(const QString& text)
{
    GObjectPtr<GMimeContentType> type(g_mime_content_type_parse(nullptr, text.toUtf8().constData()));
    // Text that cannot be parsed falls back to application/octet-stream.
    if (!type)
        type.reset(g_mime_content_type_new("application", "octet-stream"));
    return type;
}

GObjectPtr<GMimeObject> textPart(const QString& contentType, const QString& body)
{
    GObjectPtr<GMimeContentType> type = parsedContentType(contentType);
    // Only the subtype of the given type is used: "text/html" gives an html text part. The charset
    // parameter is then set to UTF-8.
    GObjectPtr<GMimeTextPart> part(
        g_mime_text_part_new_with_subtype(g_mime_content_type_get_media_subtype(type.get())));
    g_mime_object_set_content_type_parameter(GMIME_OBJECT(part.get()), "charset", "UTF-8");
    setBase64Content(GMIME_PART(part.get()), crlf(body));
    return GObjectPtr<GMimeObject>(GMIME_OBJECT(part.release()));
}

GObjectPtr<GMimeObject> attachmentPart(const MailAttachment& attachment)
{
    const QString typeText =
        attachment.contentType.isEmpty() ? attachmentContentType(attachment.fileName) : attachment.contentType;
    GObjectPtr<GMimeContentType> type = parsedContentType(typeText);
    GObjectPtr<GMimePart> part(g_mime_part_new_with_type(g_mime_content_type_get_media_type(type.get()),
                                                         g_mime_content_type_get_media_subtype(type.get())));
    GMimeObject* object = GMIME_OBJECT(part.get());
    g_mime_object_set_content_type(object, type.get());
    setBase64Content(part.get(), attachment.data);
    // Only the name travels, never the folder it came from.
    const QString name = attachment.fileName.section(u'/', -1);
    g_mime_part_set_filename(part.get(), name.toUtf8().constData());
    // RFC 2231 in Content-Disposition for current readers; older ones only
    // read the Content-Type name, and read it as RFC 2047 encoded words.
    // Both in UTF-8, not in the legacy character set the library would pick.
    GMimeParamList* params = g_mime_content_type_get_parameters(g_mime_object_get_content_type(object));
    if (GMimeParam* param = g_mime_param_list_get_parameter(params, "name")) {
        g_mime_param_set_charset(param, "UTF-8");
        g_mime_param_set_encoding_method(param, GMIME_PARAM_ENCODING_METHOD_RFC2047);
    }
    params = g_mime_content_disposition_get_parameters(g_mime_object_get_content_disposition(object));
    if (GMimeParam* param = g_mime_param_list_get_parameter(params, "filename"))
        g_mime_param_set_charset(param, "UTF-8");
    return GObjectPtr<GMimeObject>(GMIME_OBJECT(part.release()));
}

QString withoutBrackets(const QString& id)
{
    QString bare = id.trimmed();
    // Strips one enclosing pair, so "<id@host>" becomes "id@host".
    if (bare.startsWith(u'<') && bare.endsWith(u'>'))
        bare = bare.mid(1, bare.size() - 2);
    return bare;
}

} // namespace

QByteArray encodeAddressHeader(const QString& text)
{
    const auto options = wireFormat();
    GObjectPtr<InternetAddressList> list(internet_address_list_new());
    addMailboxes(list.get(), text);
    // The header value for a field of comma- or semicolon-separated parts, with non-ASCII names
    // encoded and lines ending in CR LF.
    return takeString(internet_address_list_to_string(list.get(), options.get(), TRUE));
}

QString attachmentContentType(const QString& fileName)
{
    static const QHash<QString, QString> known = {
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("ics"), QStringLiteral("text/calendar; charset=UTF-8")},
        {QStringLiteral("txt"), QStringLiteral("text/plain; charset=UTF-8")},
        {QStringLiteral("csv"), QStringLiteral("text/csv; charset=UTF-8")},
        {QStringLiteral("xlsx"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
        {QStringLiteral("docx"),
         QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
        {QStringLiteral("odt"), QStringLiteral("application/vnd.oasis.opendocument.text")},
        {QStringLiteral("zip"), QStringLiteral("application/zip")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
    };
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // The extension after the last dot is lowercased, so "Raport.PDF" maps to application/pdf. No
    // dot or an unknown extension, such as the "gz" of "a.tar.gz", gives application/octet-stream.
    return known.value(dot < 0 ? QString() : fileName.mid(dot + 1).toLower(),
                       QStringLiteral("application/octet-stream"));
}

QString attachmentLimitRefusal(qint64 size, qint64 limit)
{
    const QLocale locale;
    // Both sizes use the current locale, binary units and one decimal.
    return QStringLiteral("Załączniki są za duże: razem %1, a wiadomość może mieć najwyżej %2.")
        .arg(locale.formattedDataSize(size, 1, QLocale::DataSizeTraditionalFormat),
             locale.formattedDataSize(limit, 1, QLocale::DataSizeTraditionalFormat));
}

qint64 MailMessage::attachmentBytes() const
{
    qint64 total = 0;
    // Sums the raw data; the base 64 text sent is about a third larger.
    for (const MailAttachment& a : attachments)
        total += a.data.size();
    return total;
}

QByteArray MailMessage::toBytes(const QDateTime& date, const QString& messageId) const
{
    const auto options = wireFormat();
    GObjectPtr<GMimeMessage> message(g_mime_message_new(FALSE));
    GMimeObject* object = GMIME_OBJECT(message.get());

    // The date keeps the workstation's offset from UTC.
    GTimeZone* zone = g_time_zone_new_offset(date.offsetFromUtc());
    GDateTime* when = g_date_time_new(zone, date.date().year(), date.date().month(), date.date().day(),
                                      date.time().hour(), date.time().minute(), date.time().second());
    g_mime_message_set_date(message.get(), when);
    g_date_time_unref(when);
    g_time_zone_unref(zone);

    addMailbox(g_mime_message_get_addresses(message.get(), GMIME_ADDRESS_TYPE_FROM), from);
    if (!sender.isEmpty())
        addMailbox(g_mime_message_get_addresses(message.get(), GMIME_ADDRESS_TYPE_SENDER), sender);
    // Only the To field becomes a header here; no Cc or Bcc header is written by this method.
    addMailboxes(g_mime_message_get_addresses(message.get(), GMIME_ADDRESS_TYPE_TO), to);
    g_mime_message_set_subject(message.get(), subject.toUtf8().constData(), "UTF-8");
    g_mime_message_set_message_id(message.get(), withoutBrackets(messageId).toUtf8().constData());
    if (readReceipt) {
        GObjectPtr<InternetAddressList> receipt(internet_address_list_new());
        addMailbox(receipt.get(), receiptTo);
        // The receipt request goes to receiptTo, encoded the same way as the address headers.
        g_mime_object_set_header(
            object, "Disposition-Notification-To",
            takeString(internet_address_list_to_string(receipt.get(), options.get(), TRUE)).constData(), "UTF-8");
    }

    GObjectPtr<GMimeObject> text = textPart(contentType, body);
    // Without attachments the text is the whole body. Otherwise a multipart/mixed holds the text
    // first, then the attachments in list order.
    if (attachments.isEmpty()) {
        g_mime_message_set_mime_part(message.get(), text.get());
    } else {
        GObjectPtr<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
        g_mime_multipart_add(mixed.get(), text.get());
        for (const MailAttachment& attachment : attachments)
            g_mime_multipart_add(mixed.get(), attachmentPart(attachment).get());
        g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(mixed.get()));
    }
    g_mime_object_set_header(object, "X-Mailer", "Orvento", nullptr);

    GObjectPtr<GMimeStream> out(g_mime_stream_mem_new());
    // Written with the CR LF options, so the bytes can go out on the wire as they are.
    g_mime_object_write_to_stream(object, options.get(), out.get());
    const GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
    // The array belongs to the stream, which is released on return, so its bytes are copied out.
    return QByteArray(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len));
}

QString bodyWithSignature(const QString& text, const QString& signature)
{
    // One empty line separates the text from the signature.
    return text + QStringLiteral("\n\n") + signature;
}

QString newMessageId(const QString& fromAddress)
{
    const QString address = envelopeAddress(fromAddress);
    const qsizetype at = address.lastIndexOf(u'@');
    QString domain = at >= 0 ? address.mid(at + 1) : QString();
    // A missing or non-ASCII domain is replaced by a fixed local one, so the identifier stays
    // plain ASCII.
    if (domain.isEmpty() || !isPlainAscii(domain))
        domain = QStringLiteral("orvento.localhost");
    return u'<' + QUuid::createUuid().toString(QUuid::WithoutBraces) + u'@' + domain + u'>';
}

QStringList envelopeRecipients(const QString& to, const QString& cc, const QString& bcc)
{
    QStringList result;
    // Bare addresses of To, then Cc, then Bcc, in field order; duplicates are kept.
    for (const QString& field : {to, cc, bcc})
        for (const QString& part : splitAddressField(field))
            result.append(envelopeAddress(part));
    return result;
}
