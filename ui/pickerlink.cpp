#include "ui/pickerlink.h"

#include "db/dberror.h"
#include "ui/fields.h"
#include "ui/messages.h"

#include <QToolButton>

PickerLink::PickerLink(QWidget* parent, Spec spec)
    : QObject(parent), m_spec(std::move(spec)),
      m_pickBtn(fieldButton(parent, m_spec.pickName, m_spec.pickIcon, m_spec.pickHint)),
      m_clearBtn(fieldButton(parent, m_spec.clearName, QStyle::SP_DialogResetButton, m_spec.clearHint))
{
    connect(m_pickBtn, &QToolButton::clicked, this, &PickerLink::pick);
    connect(m_clearBtn, &QToolButton::clicked, this, &PickerLink::clear);
}

bool PickerLink::set(int id)
{
    const std::optional<QString> text = m_spec.describe(id);
    if (!text)
        return false;
    m_id = id;
    m_spec.show(*text);
    emit changed(id);
    return true;
}

void PickerLink::setId(int id)
{
    m_id = id;
    emit changed(id);
}

void PickerLink::clear()
{
    m_id = 0;
    m_spec.show(QString());
    emit changed(0);
}

void PickerLink::pick()
{
    const int id = m_spec.pick().value_or(0);
    if (id <= 0)
        return;
    try {
        set(id);
    } catch (const db::DbError& e) {
        Msg::error(e.text());
    }
}
