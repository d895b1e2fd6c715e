/*
 * Builds a payment reminder from the grid's due and paid values, writes its lines into the shared
 * Memo_mail buffer and opens the mail composer on that buffer. PaymentReminderLines returns the
 * same lines for a chosen date, without touching the buffer or the UI.
 */
#include "mail/reminder.h"

#include "core/clock.h"
#include "services/launchers.h"
#include "ui/mainstatus.h"
#include "ui/messages.h"

namespace {

// A sum as the grid holds it: NULL is no amount.
std::optional<db::Decimal> amountOf(const QVariant& value)
{
    // A NULL value becomes no amount, a Decimal is taken as it is, and anything else is parsed
    // from its text.
    if (value.isNull())
        return std::nullopt;
    if (value.metaType() == QMetaType::fromType<db::Decimal>())
        return value.value<db::Decimal>();
    return db::Decimal::parse(value.toString());
}

} // namespace

bool SendPaymentReminder(const QString& recipient, const QString& cycleName, const QVariant& due, const QVariant& paid)
{
    const PaymentReminder reminder{cycleName, amountOf(due), amountOf(paid)};
    MessageBuffer& buffer = Memo_mail();
    // The buffer is filled before the question is asked, so a cancelled reminder still leaves its
    // text in it.
    buffer.clear();
    for (const QString& line : reminder.lines(rt::today()))
        buffer.addLine(line);
    // Only a settled reminder asks for confirmation; with nothing due and nothing paid, 0 ≥ 0 also
    // counts as settled.
    if (reminder.settled() && !Msg::question(QStringLiteral("Nie ma zaległości w płatności, chcesz kontynuować?")))
        return false;
    if (!OpenMailComposer(recipient, ReminderSubject, QStringLiteral("Memo_mail")))
        return false;
    MainStatus::show(3, QStringLiteral("Wiadmość wysłano"));
    return true;
}

QStringList PaymentReminderLines(const QString& cycleName, const std::optional<db::Decimal>& due,
                                 const std::optional<db::Decimal>& paid, const QDate& date)
{
    return PaymentReminder{cycleName, due, paid}.lines(date);
}
