/*
 * Builds the form controls of the editors: an exact amount field, a digits-only field, a date
 * field whose tick box means a date is present, and factories that give each control its object
 * name and length limit. NULL from the database becomes a zero amount, an empty digits field or an
 * unticked date. DateCheckEdit's tick box and date edit keep each other in step through their
 * signals, so loading a value blocks the date edit.
 */
#include "ui/fields.h"

#include "core/clock.h"
#include "core/text.h"
#include "ui/icons.h"
#include "ui/querymodel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QTextCursor>
#include <QTimeEdit>
#include <QToolButton>

MoneyEdit::MoneyEdit(QWidget* parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // An optional minus, up to twelve digits or spaces (ordinary or non-breaking), then an
    // optional point or comma with at most two decimals.
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral(R"(^-?[0-9 \x{00A0}]{0,12}([.,][0-9]{0,2})?$)")), this));
    setValue(db::Decimal());
}

std::optional<db::Decimal> MoneyEdit::value() const
{
    // Only whitespace counts as empty and gives zero; text that db::Decimal::parse rejects gives
    // an empty optional.
    if (text().trimmed().isEmpty())
        return db::Decimal();
    return db::Decimal::parse(text());
}

void MoneyEdit::setValue(db::Decimal amount)
{
    setText(amount.toDisplay(QLocale(), 2));
}

void MoneyEdit::setValue(const QVariant& amount)
{
    // A db::Decimal is used as is; anything else goes through its text, and text that does not
    // parse shows zero.
    if (amount.metaType() == QMetaType::fromType<db::Decimal>())
        setValue(amount.value<db::Decimal>());
    else
        setValue(db::Decimal::parse(amount.toString()).value_or(db::Decimal()));
}

void MoneyEdit::focusOutEvent(QFocusEvent* event)
{
    // Reformats to two decimals when focus leaves; text that does not parse stays as typed.
    if (const auto v = value())
        setValue(v->rounded(2));
    QLineEdit::focusOutEvent(event);
}

DigitsEdit::DigitsEdit(QWidget* parent) : QLineEdit(parent)
{
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9]*$")), this));
}

QVariant DigitsEdit::number() const
{
    // Empty text, or more digits than qint64 holds, fails the conversion and gives NULL. A value
    // within int comes back as int, so "0042" gives 42.
    bool ok = false;
    const qint64 n = text().toLongLong(&ok);
    if (!ok)
        return {};
    if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
        return int(n);
    return n;
}

void DigitsEdit::setNumber(const QVariant& value)
{
    setText(value.isNull() ? QString() : QString::number(value.toLongLong()));
}

DateCheckEdit::DateCheckEdit(QWidget* parent)
    : QWidget(parent), m_check(new QCheckBox(this)), m_edit(new QDateEdit(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_check);
    layout->addWidget(m_edit, 1);
    m_edit->setCalendarPopup(true);
    m_edit->setDate(rt::today());
    setFocusProxy(m_edit);
    // One line high, like the other fields of a form.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(m_check, &QCheckBox::toggled, this, [this](bool on) {
        m_edit->setEnabled(on);
        emit changed();
    });
    // Picking a date ticks an unticked box, whose toggled handler already fires changed(), so
    // changed() is emitted twice in that case.
    connect(m_edit, &QDateEdit::dateChanged, this, [this] {
        if (!m_check->isChecked())
            m_check->setChecked(true);
        emit changed();
    });
    // The box is unticked from the start, so this emits no toggled and the edit must be disabled
    // directly.
    m_check->setChecked(false);
    m_edit->setEnabled(false);
}

void DateCheckEdit::setValue(const QVariant& date)
{
    // Blocking the date edit stops its dateChanged from ticking the box while a value loads; the
    // tick box is not blocked, so changed() fires when its state flips.
    const QSignalBlocker block(m_edit);
    if (QueryModel::isNoDate(date)) {
        m_edit->setDate(rt::today());
        setChecked(false);
    } else {
        m_edit->setDate(date.typeId() == QMetaType::QDateTime ? date.toDateTime().date() : date.toDate());
        setChecked(true);
    }
}

QVariant DateCheckEdit::value() const
{
    // Unticked gives NULL although the edit still holds a date.
    if (!m_check->isChecked())
        return {};
    return m_edit->date();
}

bool DateCheckEdit::isChecked() const
{
    return m_check->isChecked();
}

void DateCheckEdit::setChecked(bool on)
{
    // Set directly because toggled, and with it the handler, fires only when the state changes.
    m_check->setChecked(on);
    m_edit->setEnabled(on);
}

QDate DateCheckEdit::date() const
{
    return m_edit->date();
}

void DateCheckEdit::setDate(const QDate& date)
{
    m_edit->setDate(date);
}

QLineEdit* textField(QWidget* parent, const QString& name, int maxLength)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMaxLength(maxLength);
    return edit;
}

QPlainTextEdit* memoField(QWidget* parent, const QString& name, int maxLength, int lines)
{
    auto* edit = new QPlainTextEdit(parent);
    edit->setObjectName(name);
    edit->setTabChangesFocus(true);
    // Lines times line spacing plus 12 pixels: 3 lines at 16-pixel spacing give 60.
    if (lines > 0)
        edit->setFixedHeight(edit->fontMetrics().lineSpacing() * lines + 12);
    limitLength(edit, maxLength);
    return edit;
}

DigitsEdit* digitsField(QWidget* parent, const QString& name, int maxDigits)
{
    auto* edit = new DigitsEdit(parent);
    edit->setObjectName(name);
    edit->setMaxLength(maxDigits);
    return edit;
}

MoneyEdit* moneyField(QWidget* parent, const QString& name)
{
    auto* edit = new MoneyEdit(parent);
    edit->setObjectName(name);
    return edit;
}

DateCheckEdit* dateField(QWidget* parent, const QString& name)
{
    auto* edit = new DateCheckEdit(parent);
    edit->setObjectName(name);
    return edit;
}

QDateEdit* datedField(QWidget* parent, const QString& name)
{
    auto* edit = new QDateEdit(parent);
    edit->setObjectName(name);
    edit->setCalendarPopup(true);
    return edit;
}

QTimeEdit* timeField(QWidget* parent, const QString& name)
{
    auto* edit = new QTimeEdit(parent);
    edit->setObjectName(name);
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    return edit;
}

QComboBox* listField(QWidget* parent, const QString& name, bool editable, int maxLength)
{
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    list->setEditable(editable);
    if (editable) {
        list->setInsertPolicy(QComboBox::NoInsert);
        if (maxLength > 0)
            list->lineEdit()->setMaxLength(maxLength);
    }
    return list;
}

QCheckBox* checkField(QWidget* parent, const QString& name, const QString& caption)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    return box;
}

void limitLength(QPlainTextEdit* edit, int length)
{
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, length] {
        const QString text = edit->toPlainText();
        if (text.size() <= length)
            return;
        // Blocked so the setPlainText below does not rerun this handler. The cursor is clamped to
        // the cut text: with length 5, pasting to make "abcdefgh" with the cursor at 8 leaves it
        // at 5.
        const QSignalBlocker block(edit);
        const int position = qMin(edit->textCursor().position(), length);
        edit->setPlainText(cutText(text, length));
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(qMin(position, int(edit->toPlainText().size())));
        edit->setTextCursor(cursor);
    });
}

QToolButton* fieldButton(QWidget* parent, const QString& name, QStyle::StandardPixmap icon, const QString& hint)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(icons::standard(icon));
    button->setToolTip(hint);
    return button;
}
