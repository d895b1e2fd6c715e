#pragma once

#include "db/decimal.h"
#include "services/recordeditor.h"

class ListGrid;
class ListQuery;
class MoneyEdit;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;

// The installments of cycle `cycleId` that person `personId` has paid less
// than in full (the discount is not applied per installment).
ListQuery OpenInstallmentsQuery(int cycleId, int personId);
// The cycles person `personId` is enrolled in, with their places.
ListQuery PayerCyclesQuery(int personId);

// What a payment is booked against: the payer, one of his cycles and one
// installment of that cycle (0 where none is chosen).
struct PaymentIds
{
    int personId = 0;
    int cycleId = 0;
    int installmentId = 0;
};

// The payment editor "Edycja płatności": one payment received from a
// participant, booked against one installment of one of the cycles the
// participant is enrolled in. The grid lists the chosen cycle's installments
// that this participant has not paid in full; the sums show the course value,
// the participant's discount in that cycle, the payments so far and what
// remains. Payments are only created here, never edited.
class Edit_Payment : public RecordEditor
{
    Q_OBJECT

public:
    explicit Edit_Payment(QWidget* parent = nullptr);
    ~Edit_Payment() override;

    // The payer the editor starts with (the launcher's preset; 0: none), read
    // when the editor opens.
    void presetPayer(int personId);
    // Makes `personId` the payer: his name, his cycles (none chosen) and empty
    // installments and sums. Database errors are thrown.
    void loadPayer(int personId);
    // The payer, cycle and installment chosen now.
    const PaymentIds& ids() const { return m_ids; }
    // Chooses the cycle item `index` of the cycle list (-1: none).
    void chooseCycle(int index);
    // Chooses the installment in `row` of the grid, as a double-click does.
    void chooseInstallment(int row);

    ListGrid* installments() const { return m_installments; }
    // The sums as shown.
    db::Decimal courseValue() const { return m_courseValue; }
    db::Decimal discount() const { return m_discount; }
    db::Decimal paidSoFar() const { return m_paid; }
    db::Decimal remaining() const { return m_courseValue - m_discount - m_paid; }
    db::Decimal total() const;

protected:
    void opening() override;
    void opened() override;
    bool validate(db::Query& q) override;
    bool recheck(db::Query& q) override;
    EditorLogEntry logEntry(int id, bool created) const override;

private:
    void pickPayer();
    void clearPayer();
    void reloadSums(int installmentToShow);
    void readSums();
    void showTotal();
    // What the payer has paid on the chosen installment so far.
    db::Decimal paidOnInstallment() const;
    int cycleId() const { return m_ids.cycleId; }
    // Takes the ids and shows them in the hidden fields.
    void setIds(const PaymentIds& ids);

    PaymentIds m_ids;
    // Views of m_ids.
    QLineEdit* m_personId = nullptr;
    QLineEdit* m_cycleId = nullptr;
    QLineEdit* m_idPay = nullptr;
    QLineEdit* m_payer = nullptr;
    QComboBox* m_cycles = nullptr;
    QDateEdit* m_date = nullptr;
    ListGrid* m_installments = nullptr;
    MoneyEdit* m_amount = nullptr;
    MoneyEdit* m_cash = nullptr;
    MoneyEdit* m_total = nullptr;
    MoneyEdit* m_leftAfter = nullptr;
    QPlainTextEdit* m_comments = nullptr;
    MoneyEdit* m_courseValueField = nullptr;
    MoneyEdit* m_discountField = nullptr;
    MoneyEdit* m_paidField = nullptr;
    MoneyEdit* m_remainingField = nullptr;
    db::Decimal m_courseValue;
    db::Decimal m_discount;
    db::Decimal m_paid;
    db::Decimal m_paidOnInstallment; // as read when the installment was chosen
};
