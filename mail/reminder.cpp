/*
 * Writes the payment reminder's message lines, with the date, the amounts and the currency symbol
 * all formatted by the given locale.
 */
#include "mail/reminder.h"

QStringList PaymentReminder::lines(const QDate& today, const QLocale& locale) const
{
    const QString currency = locale.currencySymbol(QLocale::CurrencySymbol);
    const auto amount = [&locale](const std::optional<db::Decimal>& value) {
        // A missing sum prints as empty text, so its line still ends in the currency symbol;
        // outstanding treats it as 0, so due 500 with paid missing asks for 500.
        return value ? value->toShortest(locale) : QString();
    };
    return {
        QStringLiteral("Dzień dobry,"),
        QString(),
        QStringLiteral("Chcemy przypomnieć o płatności za kurs: ") + cycleName,
        QStringLiteral("Wymagalna suma opłat na dzień ") + locale.toString(today, QLocale::ShortFormat) +
            QStringLiteral(" wynosi: ") + amount(due) + u' ' + currency,
        QStringLiteral("Suma dotychczasowych wpłat wynosi: ") + amount(paid) + u' ' + currency,
        QStringLiteral("Prosimy o jak najszybsze uregulowanie kwoty: ") + outstanding().toShortest(locale) + u' ' +
            currency,
        QString(),
    };
}
