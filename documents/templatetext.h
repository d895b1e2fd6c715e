#pragma once

#include <QColor>
#include <QPlainTextEdit>
#include <QString>

class QFontMetricsF;
class QMimeData;
class QPainter;
class QRect;
class QRectF;

// How the editors show the placeholder marks of a template line (U+0007 and
// U+001A): as coloured blocks drawn by the editor, never as a character a
// user could type, so that every typed character is stored as typed.
namespace TemplateMarks {

inline constexpr QChar DataMark = QChar(0x0007);
inline constexpr QChar DateMark = QChar(0x001A);

inline bool isMark(QChar c)
{
    return c == DataMark || c == DateMark;
}
// The width of a drawn mark next to text of these metrics.
qreal width(const QFontMetricsF& metrics);
// Draws `mark` into `box` (a data mark blue, a date mark green).
void draw(QPainter* painter, const QRectF& box, QChar mark);
QColor colour(QChar mark);

// Draws `text` from the left of `rect`, vertically centred, marks as blocks,
// with the painter's font and pen; what does not fit ends in "…".
void drawLine(QPainter* painter, const QRect& rect, const QString& text);

} // namespace TemplateMarks

// A text box for the text of a template line: the marks are inline objects
// of the document, drawn as blocks; content() gives the stored text back.
// Copying a selection carries the marks as the control characters, and
// pasting turns those (and only those) into marks again. What goes beyond
// `maxLength` characters is cut while typing or pasting.
class TemplateTextEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    TemplateTextEdit(QWidget* parent, const QString& name, int maxLength);

    void setContent(const QString& stored);
    QString content() const;
    // Inserts a stored text (a placeholder) at the cursor.
    void insertContent(const QString& stored);

protected:
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void cutToLength();
    int m_maxLength;
};
