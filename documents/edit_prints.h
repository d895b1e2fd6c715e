#pragma once

#include "services/recordeditor.h"

class ListGrid;
class QComboBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class TemplateTextEdit;
class QPushButton;
class QWidget;

// The template editor "Edycja wzorca": document type, description and the
// ordered lines of one template. It works on copies of the lines marked with
// its editing key: saving makes them the template's lines, "Anuluj" (and
// closing the window any other way) deletes them, so the stored template
// changes only on a save.
class Edit_Prints : public RecordEditor
{
    Q_OBJECT

public:
    explicit Edit_Prints(QWidget* parent = nullptr);
    ~Edit_Prints() override;

    ListGrid* lines() const { return m_lines; }
    // The template type: chosen on the type panel for a new template, read
    // for an existing one.
    int patternType() const;
    bool typePanelShown() const;

    void AddBtnClick();
    void InsertBtnClick();
    void EditBtnClick();
    void DelBtnClick();
    void MoveUp();
    void MoveDown();
    void Renumber();
    void ConfirmType();

protected:
    void opening() override;
    void loaded(const db::Query& row) override;
    void opened() override;
    int insert(db::Query& q) override;
    void written(db::Query& q, int id) override;
    EditorLogEntry logEntry(int id, bool created) const override;
    void discarded() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int chosenKind() const;
    // Adds the company header line unless there is one; true when added.
    bool addCompanyHeader();
    // Opens the line editor for a new line of the chosen kind at `position`.
    void newLine(int position, bool insertMark);
    void swapWith(int otherRow);
    void showCurrentContent();
    void placeTypePanel();
    // Runs `action`; a database error shows the server's text.
    void guarded(const std::function<void()>& action);

    WorkingCopies m_copies;
    QWidget* m_header;
    QLineEdit* m_docType;
    QLineEdit* m_description;
    ListGrid* m_lines;
    TemplateTextEdit* m_content;
    QComboBox* m_kind;
    QFrame* m_typePanel;
    QComboBox* m_type;
    int m_loadedType = 0;
};

// The template editor for a new template (`isNew`) or template `id`. No
// permission code or record lock is involved. Returns the saved template's
// id, or 0.
int EditTemplate(bool isNew, int id);
