#pragma once

#include "services/listwindow.h"

#include <QDialog>

class QFormLayout;
class QGroupBox;
class QPushButton;

// A small maintenance dialog that edits its records in place: a list of the
// records with the commands add, edit and delete (and pick, when the dialog
// runs as a picker), and below it a panel of fields with "Zapisz" and
// "Anuluj" for a new or the current record. While the panel is open the
// list's commands are off; a record being edited keeps the list on it.
//
// A dialog derives from it, declares the list (key field, columns, query),
// lays out its fields in form() and says how a record is read into the
// panel, stored and removed.
class PanelEditor : public QDialog
{
    Q_OBJECT

public:
    struct Commands
    {
        QString addHint;
        QString editHint;
        QString deleteHint;
        QString pickHint = {}; // empty: the dialog is never a picker
    };

    ~PanelEditor() override;

    ListWindow* list() const { return m_list; }
    bool editing() const;

    // The commands: the panel for a new record, for the current record, the
    // current record deleted, the panel closed without saving.
    void addRecord();
    void editRecord();
    void removeRecord();
    void cancelEdit();
    // Stores the panel; false when store() refused or the database did (its
    // text shown), and the panel stays open with what was typed.
    bool save();

    // In picker mode the pick command shows; a pick closes the dialog
    // (accepted) with the picked id.
    void setPicking(bool on);
    std::optional<int> pickedId() const;

protected:
    PanelEditor(const QString& listName, const Commands& commands, QWidget* parent);

    QGroupBox* panel() const { return m_panel; }
    QFormLayout* form() const { return m_form; }
    QPushButton* saveButton() const { return m_saveBtn; }
    // Adds the dialog's main layout: the list, the panel and `bottom` below.
    void finishLayout(QLayout* bottom = nullptr);

    // The panel for a new record (`current` 0) or filled from the list's
    // current row.
    virtual void fillPanel(bool isNew) = 0;
    // The field that takes the focus when the panel opens.
    virtual QWidget* firstField(bool isNew) const = 0;
    // Stores the panel for a new record (`id` 0) or record `id`; returns the
    // stored id, or 0 when it refused (after telling the user why). Database
    // errors are thrown.
    virtual int store(int id) = 0;
    // A refusal to delete the current record (shown as a warning), or
    // nothing. Database errors are thrown.
    virtual std::optional<QString> removalRefused(int /*id*/) { return std::nullopt; }
    // Deletes record `id`. Database errors are thrown.
    virtual void remove(int id) = 0;
    // A new record may be added while the list is browsed.
    void setListFreeWhileAdding(bool free) { m_freeWhileAdding = free; }
    // After a save the list goes to the stored record (the default), or
    // stays on the record that was current.
    void setGoToStored(bool go) { m_goToStored = go; }

private:
    void showPanel(bool isNew);
    void hidePanel();

    ListWindow* m_list;
    QGroupBox* m_panel;
    QFormLayout* m_form;
    QPushButton* m_saveBtn;
    QPushButton* m_cancelBtn;
    bool m_isNew = false;
    bool m_freeWhileAdding = false;
    bool m_goToStored = true;
    int m_editId = 0;
};
