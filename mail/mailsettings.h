#pragma once

#include "services/bulkmail.h"

#include <QString>
#include <optional>

// How the connection to the SMTP server is secured: the stored SmtpNeedSSL
// value (0 or less plain, 1 TLS 1.2, 2 TLS 1.1, 3 the oldest protocol the
// platform still speaks, 4 or more whatever client and server agree on).
// TLS is always implicit, from the first byte of the connection.
enum class SmtpSecurity { None, Tls12, Tls11, Ssl3, Negotiated };

SmtpSecurity securityFromNeedSsl(int needSsl);
int needSslOf(SmtpSecurity security);

// The outgoing-mail settings an SMTP client sends with.
struct OutgoingMailSettings
{
    QString host;
    int port = 0;
    QString signOn;       // name given in EHLO / HELO
    QString envelopeFrom; // MAIL FROM
    QString fromHeader;
    QString senderHeader;
    QString userName;
    QString password; // plain, unscrambled
    // Authentication with the best method the server offers; otherwise none
    // (and the greeting is a plain HELO).
    bool authenticate = false;
    QString contentType = QStringLiteral("text/plain");
    SmtpSecurity security = SmtpSecurity::None;
    // The most the attachments of one message may hold together.
    qint64 attachmentLimit = DefaultAttachmentLimit;
    bool loaded = false;
};

// The settings of the shared SMTP client, loaded after login and replaced by
// the mail settings page after a successful test.
OutgoingMailSettings& globalMailSettings();

// The row "Where Operator='Global'" of MAIL_CONFIG, the password unscrambled.
struct MailConfigRow
{
    QString mailFrom;
    QString sender;
    QString userName;
    QString password;
    QString smtp;
    int port = 0;
    int needSsl = 0;
    QString authType;
};

// Reads the global row through "Select * From Mail_config" / "Where
// Operator='Global'"; nothing when there is none or no connection. Database
// errors are thrown.
std::optional<MailConfigRow> ReadMailConfig();

// Replaces the global row (delete, then insert with the password scrambled).
// Database errors are thrown.
void WriteMailConfig(const MailConfigRow& row, int companyId);

// What the composer sends with for a stored row: MAIL_FROM as envelope sender
// and "From", SENDER as greeting name and, with the address, as "Sender";
// authentication when both user name and password are set.
OutgoingMailSettings settingsFromConfig(const MailConfigRow& row);

// The workstation's largest size of a message's attachments in MB, kept
// with the mail settings page in the local settings ("LimitZalacznikowMB");
// 0 when none is set.
inline const QString AttachmentLimitKey = QStringLiteral("LimitZalacznikowMB");
int storedAttachmentLimitMb();
void storeAttachmentLimitMb(int megabytes);
// The workstation's limit in bytes: the stored one, otherwise
// DefaultAttachmentLimit.
qint64 workstationAttachmentLimit();

// What the composer and the bulk sender send with: settingsFromConfig plus
// workstationAttachmentLimit().
OutgoingMailSettings mailSettingsForSending(const MailConfigRow& row);

// Copies the row "Where Operator='Global'" of MAIL_CONFIG into the global
// settings; does nothing without a connection. A database error propagates.
void LoadGlobalMailSettings();
