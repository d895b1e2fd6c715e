#include "mail/mailsettings.h"

#include "core/runtime.h"
#include "core/scramble.h"
#include "db/datamodule.h"

OutgoingMailSettings& globalMailSettings()
{
    static OutgoingMailSettings settings;
    return settings;
}

void LoadGlobalMailSettings()
{
    DataModule& dm = DM();
    if (!dm.DB_Corvex.isOpen())
        return;
    db::Query& q = dm.QRead;
    q.close();
    q.setSql(QStringLiteral("Select * From Mail_config"));
    q.addLine(QStringLiteral("Where Operator='Global'"));
    q.open();
    if (q.next()) {
        OutgoingMailSettings& s = globalMailSettings();
        s.host = q.asString(QStringLiteral("Smtp"));
        s.port = q.value(QStringLiteral("Smtp_port")).toInt();
        s.signOn = q.asString(QStringLiteral("SENDER"));
        s.envelopeFrom = q.asString(QStringLiteral("MAIL_FROM"));
        s.fromHeader = s.envelopeFrom;
        s.senderHeader = s.envelopeFrom;
        s.userName = q.asString(QStringLiteral("USERNAME"));
        s.password = UnscrambleText(q.asString(QStringLiteral("PASSWORD")), rt::MailPasswordKey);
        s.loaded = true;
    }
    q.close();
}
