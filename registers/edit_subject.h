#pragma once

#include "services/recordeditor.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

// The subject editor "Edycja tematu szkolenia", opened through EditSubject.
// A new subject has NewPos ticked; an existing one comes with its id in the
// hidden field ID_Sub. The instructor list keeps each instructor's PERSONS id
// as the hidden id of its entry (0 for the empty entry).
class Edit_Subject : public RecordEditor
{
    Q_OBJECT

public:
    explicit Edit_Subject(QWidget* parent = nullptr);
    ~Edit_Subject() override;

protected:
    void opening() override;
    void opened() override;
    bool validate(db::Query& q) override;
    int insert(db::Query& q) override;
    EditorLogEntry logEntry(int id, bool created) const override;

private:
    QLineEdit* m_name = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QComboBox* m_trainer = nullptr;
    QComboBox* m_deviceType = nullptr;
};
