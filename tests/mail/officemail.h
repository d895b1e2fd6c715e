#pragma once

#include "core/runtime.h"
#include "mail/mailsettings.h"
#include "tests/mail/smtpserver.h"

#include <QSettings>

namespace testsupport {

// The office's mail account (company 1) as the tests use it: sent from
// biuro@szkola.example, through the test server, without sign-in.
inline MailConfigRow officeMailRow(const SmtpServer& server)
{
    MailConfigRow row;
    row.mailFrom = QStringLiteral("biuro@szkola.example");
    row.sender = QStringLiteral("Szkoła Językowa");
    row.smtp = QStringLiteral("127.0.0.1");
    row.port = server.port();
    return row;
}

// What the SMTP client is given for the office's account on `server`.
inline OutgoingMailSettings officeSendingSettings(const SmtpServer& server, SmtpSecurity security = SmtpSecurity::None)
{
    OutgoingMailSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = server.port();
    s.signOn = QStringLiteral("Szkoła Językowa");
    s.envelopeFrom = QStringLiteral("biuro@szkola.example");
    s.fromHeader = s.envelopeFrom;
    s.senderHeader = QStringLiteral("Szkoła Językowa <biuro@szkola.example>");
    s.security = security;
    return s;
}

// Points the office's mail at `server`, with this workstation's own mail
// settings (signature and the like) cleared.
inline void useOfficeMail(const SmtpServer& server)
{
    rt::values().CompanyId = 1;
    QSettings(QStringLiteral("Taldrin"), QStringLiteral("Orvento")).clear();
    WriteMailConfig(officeMailRow(server), 1);
}

} // namespace testsupport
