#pragma once

#include "tests/training/trainingdb.h"

namespace testsupport {

// The training test database with the payment codes P80 and P81 granted:
// participants enrolled in cycles with installments, and payments booked as
// another workstation left them.
class PaymentsDb : public TrainingDb
{
public:
    PaymentsDb() : TrainingDb({u"P40"_qs, u"P41"_qs, u"P42"_qs, u"P51"_qs, u"P80"_qs, u"P81"_qs}) {}

    int addPayer(const QString& name, const QString& surname, const QString& city)
    {
        const int id = addPerson(name, surname);
        exec(u"Update PERSONS Set CITY=:c Where ID_PERSONS=:id"_qs, {{u"c"_qs, city}, {u"id"_qs, id}});
        return id;
    }

    int enrolWithDiscount(int cycle, int person, const QString& discount)
    {
        const int id = enrol(cycle, person);
        exec(u"Update TrStud Set DISCOUNT=:d Where ID_TrStud=:id"_qs,
             {{u"d"_qs, QVariant::fromValue(*db::Decimal::parse(discount))}, {u"id"_qs, id}});
        return id;
    }

    // The installment number that payments refer to.
    int installmentNumber(int idTrPay)
    {
        return scalar(u"Select IDPAY From TrPay Where ID_TrPay=:id"_qs, {{u"id"_qs, idTrPay}}).toInt();
    }

    int pay(int person, int cycle, int idTrPay, const QString& amount, const QDate& date = Today)
    {
        return insertReturning(
            u"Insert Into RePayment (ID_PERSONS,ID_TR,IDPAY,DATE_PAYM,TOTAL_IN) Values (:p,:tr,:ip,:d,:a) "
            "Returning ID_RP"_qs,
            {{u"p"_qs, person},
             {u"tr"_qs, cycle},
             {u"ip"_qs, installmentNumber(idTrPay)},
             {u"d"_qs, date},
             {u"a"_qs, QVariant::fromValue(*db::Decimal::parse(amount))}});
    }

    // An amount column of a payment as the database holds it, four decimals.
    QString stored(int idRp, const QString& column)
    {
        db::Query q(&base());
        q.setSql(u"Select %1 From RePayment Where ID_RP=:id"_qs.arg(column));
        q.bind(u"id"_qs, idRp);
        q.open();
        return q.next() ? q.asDecimal(column).toString() : QString();
    }
};

} // namespace testsupport
