// SendBulkMail (services/bulkmail.h): the bulk mailer of this module behind
// the shared progress window.
#include "services/bulkmail.h"
#include "db/dberror.h"
#include "db/localsettings.h"
#include "mail/bulkmailer.h"
#include "mail/mail_send.h"
#include "mail/mailsettings.h"
#include "services/batchprogress.h"
#include "services/launchers.h"
#include "ui/messages.h"

namespace {

// Shown when the settings cannot be read or have no SMTP server, and used as the failure text of
// every item then.
const QString NoConfig = QStringLiteral("Brak poprawnej konfiguracji e-mail");

BatchProgress::Outcome outcomeOf(BulkMailResult::Status status)
{
    switch (status) {
    case BulkMailResult::Sent:
        return BatchProgress::Done;
    case BulkMailResult::Failed:
        return BatchProgress::Failed;
    case BulkMailResult::Skipped:
        return BatchProgress::Skipped;
    case BulkMailResult::Cancelled:
        // Cancelled, and any value outside the four cases, map to a cancelled row.
        break;
    }
    return BatchProgress::Cancelled;
}

QString summaryOf(const QList<BulkMailResult>& results)
{
    // One counter per status, indexed by the status value itself.
    int count[4] = {0, 0, 0, 0};
    for (const BulkMailResult& r : results)
        ++count[r.status];
    QString text = QStringLiteral("Wysłano: %1, nie wysłano: %2, pominięto (brak adresu): %3")
                       .arg(count[BulkMailResult::Sent])
                       .arg(count[BulkMailResult::Failed])
                       .arg(count[BulkMailResult::Skipped]);
    // The cancelled count is added only when some messages were never sent; example: 3 sent, 1
    // failed, none skipped gives "Wysłano: 3, nie wysłano: 1, pominięto (brak adresu): 0."
    if (count[BulkMailResult::Cancelled] > 0)
        text += QStringLiteral(", przerwano przed wysłaniem: %1").arg(count[BulkMailResult::Cancelled]);
    return text + u'.';
}

// The mail settings when they allow sending; otherwise none, after the error box.
std::optional<MailConfigRow> usableConfig()
{
    std::optional<MailConfigRow> row;
    try {
        row = ReadMailConfig();
        // Missing settings or a blank SMTP server both count as no usable configuration.
        if (!row || row->smtp.trimmed().isEmpty()) {
            Msg::error(NoConfig);
            row.reset();
        }
    } catch (const db::DbError& e) {
        Msg::error(e.text());
        row.reset();
    }
    return row;
}

} // namespace

bool BulkMailReady()
{
    // Also shows the error box when the settings cannot be used.
    return usableConfig().has_value();
}

QList<BulkMailResult> SendBulkMail(const QString& title, const QList<BulkMailItem>& items)
{
    const std::optional<MailConfigRow> row = usableConfig();
    if (!row) {
        // Without settings no window opens: items without an address are skipped, all others fail
        // with the configuration text.
        QList<BulkMailResult> results;
        for (const BulkMailItem& item : items)
            results.append(item.address.trimmed().isEmpty() ? BulkMailResult{BulkMailResult::Skipped, NoAddressText}
                                                            : BulkMailResult{BulkMailResult::Failed, NoConfig});
        return results;
    }

    BulkMailer mailer;
    mailer.setSettings(mailSettingsForSending(*row));
    // A missing signature setting gives an empty signature.
    mailer.setSignature(LocalSettings::readString(QStringLiteral("Stopka")).value_or(QString()));

    QList<QStringList> rows;
    for (const BulkMailItem& item : items)
        rows.append({item.name, item.address});
    BatchProgress window(title, {QStringLiteral("Odbiorca"), QStringLiteral("Adres e-mail")}, rows, launcherOwner());
    // Cancel from the window asks the mailer to stop; the messages it never reached are reported
    // by the finished handler below.
    QObject::connect(&window, &BatchProgress::cancelRequested, &mailer, &BulkMailer::cancel);
    QObject::connect(&mailer, &BulkMailer::itemStarting, &window, [&](int index) {
        const BulkMailItem& item = items.at(index);
        MailLog::write(item.logRecordId, MailLog::Started, item.address, item.subject);
        // Example: the second of five items shows "Wysyłanie 2 z 5" followed by the name, or the
        // address when the name is empty.
        window.setWorking(index, QStringLiteral("Wysyłanie %1 z %2: %3")
                                     .arg(index + 1)
                                     .arg(items.size())
                                     .arg(item.name.isEmpty() ? item.address : item.name));
    });
    QObject::connect(&mailer, &BulkMailer::itemDone, &window, [&](int index, const BulkMailResult& result) {
        const BulkMailItem& item = items.at(index);
        // Only a message whose sending started has a start entry to close.
        if (result.status == BulkMailResult::Sent)
            MailLog::write(item.logRecordId, MailLog::Sent, item.address, item.subject);
        else if (result.status == BulkMailResult::Failed && !mailer.refusal(item))
            MailLog::write(item.logRecordId, MailLog::Failed, item.address, item.subject);
        window.setResult(index, outcomeOf(result.status), bulkResultText(result));
    });
    QObject::connect(&mailer, &BulkMailer::finished, &window, [&] {
        // Items still marked Cancelled never got an itemDone, so their rows are set here before
        // the summary.
        const QList<BulkMailResult>& results = mailer.results();
        for (int i = 0; i < results.size(); ++i)
            if (results.at(i).status == BulkMailResult::Cancelled)
                window.setResult(i, BatchProgress::Cancelled, bulkResultText(results.at(i)));
        window.finish(summaryOf(results));
    });
    mailer.start(items);
    // The window runs modally until the user closes it; the results are read from the mailer
    // afterwards.
    window.exec();
    return mailer.results();
}
