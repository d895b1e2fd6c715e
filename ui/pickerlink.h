#pragma once

#include <QObject>
#include <QStyle>
#include <functional>
#include <optional>

class QToolButton;
class QWidget;

// A link from an editor to a record chosen in a picker: a choose button that
// runs the picker, a clear button that drops the link, the linked id, and
// the record's text shown wherever the editor shows it. Every editor that
// links a place, a person or a device uses it.
class PickerLink : public QObject
{
    Q_OBJECT

public:
    struct Setup
    {
        QString pickName; // object names and hints of the two buttons
        QString pickHint;
        QString clearName;
        QString clearHint;
        QStyle::StandardPixmap pickIcon = QStyle::SP_FileDialogContentsView;
        // The picker: the chosen id, nothing when the user left it.
        std::function<std::optional<int>()> pick;
        // The record's text; nothing when the record is gone. Database
        // errors are thrown.
        std::function<std::optional<QString>(int id)> describe;
        // Shows the text (an empty one after clear()).
        std::function<void(const QString& text)> show;
    };

    PickerLink(QWidget* parent, Setup setup);

    QToolButton* pickButton() const { return m_pickBtn; }
    QToolButton* clearButton() const { return m_clearBtn; }
    int id() const { return m_id; }

    // Links record `id` when it exists (its text shown); false when it does
    // not. Database errors are thrown.
    bool set(int id);
    // Takes the id of a record read with the editor's record, whose text the
    // editor shows itself.
    void setId(int id);
    // Links nothing.
    void clear();
    // Runs the picker and links its choice; a database error shows in the
    // error box and links nothing.
    void pick();

signals:
    // The link was set or cleared by the user or by set() / clear().
    void changed(int id);

private:
    Setup m_setup;
    QToolButton* m_pickBtn;
    QToolButton* m_clearBtn;
    int m_id = 0;
};
