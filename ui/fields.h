#pragma once

#include "db/decimal.h"

#include <QDate>
#include <QLineEdit>
#include <QStyle>
#include <QVariant>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QPlainTextEdit;
class QTimeEdit;
class QToolButton;

// Columns of type INTEGER take at most nine typed digits.
constexpr int IntegerDigits = 9;

// Amount field: right-aligned, two decimals, exact (no floating point).
class MoneyEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit MoneyEdit(QWidget* parent = nullptr);
    // The amount typed; an empty field is zero. Text that is not an amount
    // gives nothing.
    std::optional<db::Decimal> value() const;
    db::Decimal valueOrZero() const { return value().value_or(db::Decimal()); }
    void setValue(db::Decimal amount);
    void setValue(const QVariant& amount); // NULL shows 0,00

protected:
    void focusOutEvent(QFocusEvent* event) override;
};

// Field that accepts digits only.
class DigitsEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit DigitsEdit(QWidget* parent = nullptr);
    // The number, or NULL when the field is empty.
    QVariant number() const;
    void setNumber(const QVariant& value);
};

// Date field with a tick box; unticked means no date (NULL).
class DateCheckEdit : public QWidget
{
    Q_OBJECT

public:
    explicit DateCheckEdit(QWidget* parent = nullptr);
    // A NULL date and any date not later than 1906-11-04 show unticked.
    void setValue(const QVariant& date);
    QVariant value() const; // QDate when ticked, NULL otherwise
    bool isChecked() const;
    void setChecked(bool on);
    QDate date() const;
    void setDate(const QDate& date);
    QCheckBox* checkBox() const { return m_check; }
    QDateEdit* dateEdit() const { return m_edit; }

signals:
    void changed();

private:
    QCheckBox* m_check;
    QDateEdit* m_edit;
};

// Field factories: every editor creates its controls here, so that each
// control carries the length limit of its column and the object name that
// launchers and tests find it by.

// Single-line text of at most `maxLength` characters.
QLineEdit* textField(QWidget* parent, const QString& name, int maxLength);
// Multi-line text; what does not fit the column is cut while typing or
// pasting, so a save never fails on length. `lines` above 0 fixes the height
// to that many lines; Tab moves on to the next control.
QPlainTextEdit* memoField(QWidget* parent, const QString& name, int maxLength, int lines = 0);
// Digits only, at most `maxDigits` of them.
DigitsEdit* digitsField(QWidget* parent, const QString& name, int maxDigits = IntegerDigits);
MoneyEdit* moneyField(QWidget* parent, const QString& name);
// Date with a tick box (unticked: no date).
DateCheckEdit* dateField(QWidget* parent, const QString& name);
// Date that is always set, with a calendar to choose from.
QDateEdit* datedField(QWidget* parent, const QString& name);
// Time of day in hours and minutes.
QTimeEdit* timeField(QWidget* parent, const QString& name);
// Drop-down list. An editable one takes typed text of at most `maxLength`
// characters and never adds it to its items; a choice-only one offers its
// items alone.
QComboBox* listField(QWidget* parent, const QString& name, bool editable, int maxLength = 0);
QCheckBox* checkField(QWidget* parent, const QString& name, const QString& caption);
// A small icon button beside a field (choose, clear, open ...).
QToolButton* fieldButton(QWidget* parent, const QString& name, QStyle::StandardPixmap icon, const QString& hint);

// Cuts the text of `edit` to `length` characters whenever it grows longer,
// keeping the cursor where it was.
void limitLength(QPlainTextEdit* edit, int length);
