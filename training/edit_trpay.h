#pragma once

#include "services/recordeditor.h"

class MoneyEdit;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;

// The installment editor "Płaność za zajęcia": one payment installment of a
// cycle with its due date, amount and description. Every participant of the
// cycle owes it. Opened through EditInstallment.
class Edit_TrPay : public RecordEditor
{
    Q_OBJECT

public:
    explicit Edit_TrPay(QWidget* parent = nullptr);
    ~Edit_TrPay() override;

    // The cycle the installment belongs to (EditInstallment).
    void setCycleId(int cycleId);

protected:
    void opening() override;
    void opened() override;
    bool validate(db::Query& q) override;
    EditorLogEntry logEntry(int id, bool created) const override;

private:
    int m_cycleId = 0;
    // A view of m_cycleId.
    QLineEdit* m_cycle = nullptr;
    QLineEdit* m_temp = nullptr;
    QDateEdit* m_date = nullptr;
    MoneyEdit* m_amount = nullptr;
    QPlainTextEdit* m_description = nullptr;
};
