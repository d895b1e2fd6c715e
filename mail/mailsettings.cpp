/*
 * Maps the stored SmtpNeedSSL numbers to SmtpSecurity and back, reads and rewrites the MAIL_CONFIG
 * row whose Operator is 'Global', and turns such a row into OutgoingMailSettings. ReadMailConfig
 * unscrambles the password with rt::MailPasswordKey and WriteMailConfig scrambles it with the same
 * key, so the rest of the code handles only the plain password. mailSettingsForSending adds the
 * workstation's attachment limit from the local settings to what settingsFromConfig builds.
 * LoadGlobalMailSettings fills the process-wide object that globalMailSettings returns, straight
 * from the database.
 */
#include "mail/mailsettings.h"

#include "core/runtime.h"
#include "core/scramble.h"
#include "db/database.h"
#include "db/datamodule.h"
#include "db/localsettings.h"
#include "db/query.h"

// Values 1 to 3 pick a fixed protocol, and the default branch splits the rest by sign: 0 and any
// negative value give None, while 4, 5 or 100 give Negotiated.
SmtpSecurity securityFromNeedSsl(int needSsl)
{
    switch (needSsl) {
    case 1:
        return SmtpSecurity::Tls12;
    case 2:
        return SmtpSecurity::Tls11;
    case 3:
        return SmtpSecurity::Ssl3;
    default:
        return needSsl <= 0 ? SmtpSecurity::None : SmtpSecurity::Negotiated;
    }
}

// The inverse of securityFromNeedSsl for its canonical values, so a stored 7 comes back as 4 and a
// stored -2 as 0 after a round trip.
int needSslOf(SmtpSecurity security)
{
    switch (security) {
    case SmtpSecurity::None:
        return 0;
    case SmtpSecurity::Tls12:
        return 1;
    case SmtpSecurity::Tls11:
        return 2;
    case SmtpSecurity::Ssl3:
        return 3;
    case SmtpSecurity::Negotiated:
        break;
    }
    return 4;
}

// A function-local static is built on the first call and then returned to every caller, so changes
// made through the reference are seen process-wide.
OutgoingMailSettings& globalMailSettings()
{
    static OutgoingMailSettings settings;
    return settings;
}

std::optional<MailConfigRow> ReadMailConfig()
{
    DataModule& dm = DM();
    // Without an open connection the caller gets the same nullopt as for a missing row, so the
    // result cannot tell the two apart.
    if (!dm.DB_Corvex.isOpen())
        return std::nullopt;
    db::Query q(&dm.DB_Corvex);
    q.setSql(QStringLiteral("Select * From Mail_config"));
    q.addLine(QStringLiteral("Where Operator='Global'"));
    q.open();
    // Only the first matching row is read; if several rows have Operator='Global', the others are
    // ignored.
    if (!q.next())
        return std::nullopt;
    MailConfigRow row;
    row.mailFrom = q.asString(QStringLiteral("MAIL_FROM"));
    row.sender = q.asString(QStringLiteral("SENDER"));
    row.userName = q.asString(QStringLiteral("USERNAME"));
    row.password = UnscrambleText(q.asString(QStringLiteral("PASSWORD")), rt::MailPasswordKey);
    row.smtp = q.asString(QStringLiteral("Smtp"));
    // toInt gives 0 for a NULL or non-numeric column, which reads as port 0 (refused by
    // SmtpClient::send) and as no security.
    row.port = q.value(QStringLiteral("Smtp_port")).toInt();
    row.needSsl = q.value(QStringLiteral("SmtpNeedSSL")).toInt();
    row.authType = q.asString(QStringLiteral("Auth_typ"));
    return row;
}

void WriteMailConfig(const MailConfigRow& row, int companyId)
{
    db::Database& base = DM().DB_Corvex;
    // Either the new row replaces the old one or the old one stays.
    db::Transaction transaction(base);
    db::Query q(&base);
    // Every Global row is deleted, so several old ones collapse into the single row inserted
    // below.
    q.setSql(QStringLiteral("Delete From Mail_config"));
    q.addLine(QStringLiteral("Where Operator='Global'"));
    q.exec();
    q.setSql(QStringLiteral("Insert Into Mail_config"));
    q.addLine(QStringLiteral("(ID_CMAIL, ID_Company, Operator, MAIL_FROM, SENDER, USERNAME, PASSWORD, SMTP, "
                             "SMTP_Port,Auth_typ,SmtpNeedSSL)"));
    q.addLine(QStringLiteral("Values (:idc,:idcpy,:oper,:mfrom,:sedr,:uname,:pass,:smtp,:sport,:autt,:nssl)"));
    // The key ID_CMAIL is always 1.
    q.bind(QStringLiteral("idc"), 1);
    q.bind(QStringLiteral("idcpy"), companyId);
    q.bind(QStringLiteral("oper"), QStringLiteral("Global"));
    q.bind(QStringLiteral("mfrom"), row.mailFrom);
    q.bind(QStringLiteral("sedr"), row.sender);
    q.bind(QStringLiteral("uname"), row.userName);
    q.bind(QStringLiteral("pass"), ScrambleText(row.password, rt::MailPasswordKey));
    q.bind(QStringLiteral("smtp"), row.smtp);
    q.bind(QStringLiteral("sport"), row.port);
    q.bind(QStringLiteral("autt"), row.authType);
    q.bind(QStringLiteral("nssl"), row.needSsl);
    q.exec();
    transaction.commit();
}

OutgoingMailSettings settingsFromConfig(const MailConfigRow& row)
{
    OutgoingMailSettings s;
    s.host = row.smtp;
    s.port = row.port;
    s.signOn = row.sender;
    s.envelopeFrom = row.mailFrom;
    s.fromHeader = row.mailFrom;
    // "Sender" must name a mailbox: the sender name alone is no address.
    s.senderHeader = row.sender.isEmpty() ? row.mailFrom : row.sender + QStringLiteral(" <") + row.mailFrom + u'>';
    s.userName = row.userName;
    s.password = row.password;
    // A user name without a password, or the reverse, turns authentication off entirely.
    s.authenticate = !row.userName.isEmpty() && !row.password.isEmpty();
    s.security = securityFromNeedSsl(row.needSsl);
    s.loaded = true;
    return s;
}

int storedAttachmentLimitMb()
{
    // A missing key gives 0 and a negative stored value is clamped to 0, so callers only ever see
    // 0 or a positive count of megabytes.
    return qMax(0, LocalSettings::readInt(AttachmentLimitKey).value_or(0));
}

void storeAttachmentLimitMb(int megabytes)
{
    // A negative input is stored as 0, which workstationAttachmentLimit treats as no limit set.
    LocalSettings::writeInt(AttachmentLimitKey, qMax(0, megabytes));
}

qint64 workstationAttachmentLimit()
{
    const int megabytes = storedAttachmentLimitMb();
    // Widening to qint64 before multiplying keeps large values from overflowing int: 5 becomes 5 ×
    // 1024 × 1024 = 5,242,880 bytes, and 0 falls back to DefaultAttachmentLimit.
    return megabytes > 0 ? qint64(megabytes) * 1024 * 1024 : DefaultAttachmentLimit;
}

OutgoingMailSettings mailSettingsForSending(const MailConfigRow& row)
{
    OutgoingMailSettings s = settingsFromConfig(row);
    s.attachmentLimit = workstationAttachmentLimit();
    return s;
}

void LoadGlobalMailSettings()
{
    DataModule& dm = DM();
    if (!dm.DB_Corvex.isOpen())
        return;
    db::Query q(&dm.DB_Corvex);
    q.setSql(QStringLiteral("Select * From Mail_config"));
    q.addLine(QStringLiteral("Where Operator='Global'"));
    q.open();
    // Without a Global row nothing changes, and loaded keeps its earlier value. Only the fields
    // assigned below are overwritten; attachmentLimit and contentType keep what the global object
    // already held.
    if (q.next()) {
        OutgoingMailSettings& s = globalMailSettings();
        s.host = q.asString(QStringLiteral("Smtp"));
        s.port = q.value(QStringLiteral("Smtp_port")).toInt();
        s.signOn = q.asString(QStringLiteral("SENDER"));
        s.envelopeFrom = q.asString(QStringLiteral("MAIL_FROM"));
        s.fromHeader = s.envelopeFrom;
        // Here Sender is the bare MAIL_FROM, not the "name <address>" form that settingsFromConfig
        // builds.
        s.senderHeader = s.envelopeFrom;
        s.userName = q.asString(QStringLiteral("USERNAME"));
        s.password = UnscrambleText(q.asString(QStringLiteral("PASSWORD")), rt::MailPasswordKey);
        // The secure layer and the authentication go with the server.
        s.security = securityFromNeedSsl(q.value(QStringLiteral("SmtpNeedSSL")).toInt());
        s.authenticate = !s.userName.isEmpty() && !s.password.isEmpty();
        s.loaded = true;
    }
    q.close();
}
