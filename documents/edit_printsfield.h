#pragma once

#include "documents/templatetext.h"
#include "services/recordeditor.h"

#include <QList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class TemplateTextEdit;
class QSpinBox;
class QStackedWidget;

// Placeholders in the text of a template line. A data placeholder is
// U+0007 prefix U+0007 column-or-expression U+0007; a date placeholder is
// U+001A name U+001A.
namespace TemplateLineText {

inline constexpr QChar DataMark = TemplateMarks::DataMark;
inline constexpr QChar DateMark = TemplateMarks::DateMark;

// One entry of a field list of the line editor.
struct Field
{
    QString caption;
    QString prefix; // empty: a date placeholder
    QString name;   // the column, or the date placeholder's name
    QString placeholder() const;
};
// The field lists: "Dane firmowe / czasu", "Dane osobowe", "Dane urządzenia",
// "Dane szkolenia".
const QList<Field>& companyFields();
const QList<Field>& personFields();
const QList<Field>& deviceFields();
const QList<Field>& trainingFields();

} // namespace TemplateLineText

// The line editor "Edycja pola wzorca": font style, size and alignment, the
// barcode flag and one page per line kind (text, text with data fields,
// paragraph, empty line, horizontal line). It edits a working line of the
// template editor, marked with that editor's key.
class Edit_PrintsField : public RecordEditor
{
    Q_OBJECT

public:
    explicit Edit_PrintsField(QWidget* parent = nullptr);
    ~Edit_PrintsField() override;

    int kind() const { return m_kind; }
    // The text box of the current page (kinds 0 and 1), else null.
    TemplateTextEdit* textBox() const;
    // Inserts the placeholder of entry `index` of field list `list` at the
    // cursor of the text box, as its "Dodaj" button does.
    void addField(QListWidget* list, int index);

protected:
    void opening() override;
    void loaded(const db::Query& row) override;
    void opened() override;
    int insert(db::Query& q) override;
    EditorLogEntry logEntry(int id, bool created) const override;

private:
    QGroupBox* fieldPanel(QWidget* parent, const char* name, const QString& title,
                          const QList<TemplateLineText::Field>& fields);
    void showKind();
    void countLeft();
    QVariant contentValue() const;
    QVariant sizeValue() const;
    void selectSize(int size);

    int m_kind = 0;
    QCheckBox* m_bold;
    QCheckBox* m_italic;
    QCheckBox* m_underline;
    QCheckBox* m_strikeOut;
    QComboBox* m_size;
    QComboBox* m_align;
    QCheckBox* m_barcode;
    QStackedWidget* m_pages;
    TemplateTextEdit* m_text0;
    TemplateTextEdit* m_text1;
    QLabel* m_left0;
    QLabel* m_left1;
    QGroupBox* m_companyPanel;
    QGroupBox* m_personPanel;
    QGroupBox* m_devicePanel;
    QGroupBox* m_trainingPanel;
    QSpinBox* m_lineWidth;
};

// The line editor for a new line (`isNew`, of `kind` at `position`; with
// `insertMark` the lines from `position` on move down by one) or the working
// line `id`, under the template editor's key `tempKey`; `patternType` decides
// the field lists. Returns the saved line's ID_FP, or 0.
int EditTemplateLine(bool isNew, int id, const QString& tempKey, int kind, int position, bool insertMark,
                     int patternType);
