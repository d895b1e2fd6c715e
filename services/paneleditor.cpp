/*
 * Builds a list-and-panel maintenance dialog. The constructor declares add, edit, delete and an
 * optional pick command on a ListWindow and builds a hidden panel of fields. Add and edit let the
 * derived class fill the panel and then open it. Save hands the panel to store() and reloads the
 * list, and delete asks removalRefused() before deleting. A derived dialog calls finishLayout() to
 * place the list and the panel.
 */
#include "services/paneleditor.h"

#include "db/dberror.h"
#include "ui/messages.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

PanelEditor::PanelEditor(const QString& listName, const Commands& commands, QWidget* parent)
    : QDialog(parent), m_list(new ListWindow(this)), m_panel(new QGroupBox(this)), m_form(new QFormLayout),
      m_saveBtn(new QPushButton(QStringLiteral("Zapisz"), m_panel)),
      m_cancelBtn(new QPushButton(QStringLiteral("Anuluj"), m_panel))
{
    m_list->setObjectName(listName);
    ListCommands declared{
        {.name = QStringLiteral("AddBtn"),
         .hint = commands.addHint,
         .icon = QStyle::SP_FileIcon,
         .run = [this] { addRecord(); }},
        {.name = QStringLiteral("EditBtn"),
         .hint = commands.editHint,
         .icon = QStyle::SP_FileDialogContentsView,
         .run = [this] { editRecord(); },
         .activates = true},
        {.name = QStringLiteral("DelBtn"),
         .hint = commands.deleteHint,
         .icon = QStyle::SP_TrashIcon,
         .run = [this] { removeRecord(); }},
    };
    // The pick command and the accept-on-pick connection exist only when a pick hint is given, so
    // without one a pick never closes the dialog.
    if (!commands.pickHint.isEmpty()) {
        declared.append(
            ListCommand::pick(QStringLiteral("GetBtn"), {}, commands.pickHint, QStyle::SP_DialogApplyButton));
        connect(m_list, &ListWindow::picked, this, [this] { accept(); });
    }
    m_list->setCommands(declared);

    m_panel->setObjectName(QStringLiteral("EditPanel"));
    m_saveBtn->setObjectName(QStringLiteral("SaveBtn"));
    m_saveBtn->setDefault(true);
    m_cancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // Save is the default button and Cancel never becomes default, so Enter in a panel field
    // saves.
    m_cancelBtn->setAutoDefault(false);
    auto* panelButtons = new QHBoxLayout;
    panelButtons->addStretch();
    panelButtons->addWidget(m_saveBtn);
    panelButtons->addWidget(m_cancelBtn);
    auto* panelLayout = new QVBoxLayout(m_panel);
    panelLayout->addLayout(m_form);
    panelLayout->addLayout(panelButtons);
    // The panel starts hidden, and editing() reports whether it is currently shown.
    m_panel->hide();

    connect(m_saveBtn, &QPushButton::clicked, this, [this] { save(); });
    connect(m_cancelBtn, &QPushButton::clicked, this, &PanelEditor::cancelEdit);
}

PanelEditor::~PanelEditor() = default;

void PanelEditor::finishLayout(QLayout* bottom)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_panel);
    if (bottom)
        layout->addLayout(bottom);
}

bool PanelEditor::editing() const
{
    return !m_panel->isHidden();
}

void PanelEditor::setPicking(bool on)
{
    m_list->setPicking(on);
}

std::optional<int> PanelEditor::pickedId() const
{
    return m_list->pickResult();
}

void PanelEditor::showPanel(bool isNew)
{
    m_isNew = isNew;
    m_panel->show();
    // The list commands stay off until hidePanel(), so no second add, edit or delete starts while
    // the panel is open. The grid is disabled for an edit, and for an add unless
    // setListFreeWhileAdding(true) was called.
    m_list->setCommandsEnabled(false);
    // While a record is edited the list must stay on it.
    m_list->grid()->setEnabled(isNew && m_freeWhileAdding);
    if (QWidget* first = firstField(isNew))
        first->setFocus();
}

void PanelEditor::hidePanel()
{
    m_panel->hide();
    m_list->setCommandsEnabled(true);
    m_list->grid()->setEnabled(true);
}

void PanelEditor::addRecord()
{
    // A new record carries id 0 until store() returns its stored id.
    m_editId = 0;
    fillPanel(true);
    showPanel(true);
}

void PanelEditor::editRecord()
{
    // Edit and delete do nothing when the list is empty or has no current row.
    if (m_list->isEmpty() || m_list->currentRow() < 0)
        return;
    m_editId = m_list->currentId();
    fillPanel(false);
    showPanel(false);
}

void PanelEditor::cancelEdit()
{
    hidePanel();
}

void PanelEditor::removeRecord()
{
    if (m_list->isEmpty() || m_list->currentRow() < 0)
        return;
    std::optional<QString> refusal;
    // When guarded() reports failure, nothing is deleted and no refusal is shown.
    if (!ListWindow::guarded([&] { refusal = removalRefused(m_list->currentId()); }))
        return;
    if (refusal) {
        Msg::warning(*refusal);
        return;
    }
    // deleteCurrent is given remove() as the step that deletes the current id.
    m_list->deleteCurrent({}, [this](int id) { remove(id); });
}

bool PanelEditor::save()
{
    int id = 0;
    try {
        // m_isNew, set by showPanel(), chooses between 0 for a new record and the id taken when
        // editing began.
        id = store(m_isNew ? 0 : m_editId);
    } catch (const db::DbError& e) {
        Msg::error(e.text());
        return false;
    }
    // A 0 from store() is a refusal: like a database error, it leaves the panel open with the
    // typed values and the list untouched.
    if (id == 0)
        return false;
    hidePanel();
    // With goToStored on (the default), a new record stored as 42 becomes the current row after
    // the reload; with it off the list is only reloaded.
    if (m_goToStored)
        m_list->reloadAndLocate(id);
    else
        m_list->reload();
    return true;
}
