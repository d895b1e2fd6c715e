#pragma once

#include "db/decimal.h"
#include "services/launchers.h"

#include <QDate>
#include <QLocale>
#include <QStringList>
#include <optional>

// The payment reminder of one participant for one training cycle: what was
// due by today, what was paid, and the difference. An empty sum counts as 0
// and shows as empty text.
struct PaymentReminder
{
    QString cycleName;
    std::optional<db::Decimal> due;
    std::optional<db::Decimal> paid;

    db::Decimal outstanding() const { return due.value_or(db::Decimal()) - paid.value_or(db::Decimal()); }
    // Nothing is owed: paid is not less than due.
    bool settled() const { return paid.value_or(db::Decimal()) >= due.value_or(db::Decimal()); }
    // The lines of the message, with the date and amounts as `locale` writes
    // them and its currency symbol.
    QStringList lines(const QDate& today, const QLocale& locale = QLocale()) const;
};

inline const QString ReminderSubject = PaymentReminderSubject;
