/*
 * Binds a choose button and a clear button to a linked record id. pick() asks the Setup's picker
 * for an id; set() checks the id through describe() before storing it and showing its text;
 * clear() resets the id to 0 and shows an empty text. Each change emits changed().
 */
#include "ui/pickerlink.h"

#include "db/dberror.h"
#include "ui/fields.h"
#include "ui/messages.h"

#include <QToolButton>

PickerLink::PickerLink(QWidget* parent, Setup setup)
    : QObject(parent), m_setup(std::move(setup)),
      m_pickBtn(fieldButton(parent, m_setup.pickName, m_setup.pickIcon, m_setup.pickHint)),
      m_clearBtn(fieldButton(parent, m_setup.clearName, QStyle::SP_DialogResetButton, m_setup.clearHint))
{
    connect(m_pickBtn, &QToolButton::clicked, this, &PickerLink::pick);
    connect(m_clearBtn, &QToolButton::clicked, this, &PickerLink::clear);
}

bool PickerLink::set(int id)
{
    const std::optional<QString> text = m_setup.describe(id);
    if (!text)
        return false;
    m_id = id;
    m_setup.show(*text);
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
    m_setup.show(QString());
    emit changed(0);
}

void PickerLink::pick()
{
    const int id = m_setup.pick().value_or(0);
    // A picker left without a choice, or an id of 0 or below, leaves the current link untouched.
    if (id <= 0)
        return;
    try {
        set(id);
    } catch (const db::DbError& e) {
        Msg::error(e.text());
    }
}
