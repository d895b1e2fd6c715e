/*
 * Draws the template placeholder marks as small coloured blocks and edits text that holds them.
 * Inside TemplateTextEdit each mark is an object replacement character whose format carries the
 * mark's code unit; MarkHandler, registered in the constructor, sizes and paints those objects.
 * insertStored turns a stored string into text plus mark objects, and storedText turns a document
 * range back into the stored string, so setContent, content, copy and paste all go through these
 * two. cutToLength runs on every text change and trims the document to the length limit.
 */
#include "documents/templatetext.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextObjectInterface>

namespace TemplateMarks {

qreal width(const QFontMetricsF& metrics)
{
    // Never narrower than 8 pixels; example: an average character width of 6 gives 8, one of 10
    // gives 11.
    return qMax<qreal>(8.0, metrics.averageCharWidth() * 1.1);
}

QColor colour(QChar mark)
{
    // Every character other than the data mark gets the green of the date mark.
    return mark == DataMark ? QColor(0, 96, 200) : QColor(0, 150, 70);
}

void draw(QPainter* painter, const QRectF& box, QChar mark)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour(mark));
    // The one-pixel inset leaves a gap between neighbouring marks.
    const QRectF block = box.adjusted(1, 1, -1, -1);
    painter->drawRoundedRect(block, 2, 2);
    // A white notch tells the two kinds apart also without colours: a dot
    // for data, a bar for the date.
    painter->setBrush(Qt::white);
    const QPointF centre = block.center();
    // Example: a box 11 wide gives a block 9 wide and a notch size of 1.8.
    const qreal r = qMax<qreal>(1.0, block.width() / 5);
    if (mark == DataMark)
        painter->drawEllipse(centre, r, r);
    else
        painter->drawRect(QRectF(centre.x() - r / 2, block.top() + 2, r, qMax<qreal>(1.0, block.height() - 4)));
    painter->restore();
}

void drawLine(QPainter* painter, const QRect& rect, const QString& text)
{
    const QFontMetricsF metrics(painter->font());
    const qreal markWidth = width(metrics);
    const qreal ellipsisWidth = metrics.horizontalAdvance(QChar(0x2026));
    // Vertically centred on the font's height; text is drawn at top plus ascent, which is its
    // baseline.
    const qreal top = rect.top() + (rect.height() - metrics.height()) / 2;
    qreal x = rect.left();
    // QRect::right() is left plus width minus one, hence the +1 to get the real right edge.
    const auto fits = [&](qreal w) { return x + w <= rect.right() + 1; };
    QString run;
    // Text between marks is gathered into a run and drawn at once; a run that does not fit is
    // drawn elided and false stops the whole line.
    const auto flush = [&]() -> bool {
        if (run.isEmpty())
            return true;
        const qreal w = metrics.horizontalAdvance(run);
        if (fits(w)) {
            painter->drawText(QPointF(x, top + metrics.ascent()), run);
            x += w;
            run.clear();
            return true;
        }
        const QString cut = metrics.elidedText(run, Qt::ElideRight, qMax<qreal>(0.0, rect.right() + 1 - x));
        painter->drawText(QPointF(x, top + metrics.ascent()), cut);
        run.clear();
        return false;
    };
    for (const QChar c : text) {
        if (c == u'\n' || c == u'\r') {
            // A line break would break the one-line layout, so it is drawn as a space.
            run += u' ';
            continue;
        }
        if (!isMark(c)) {
            run += c;
            continue;
        }
        if (!flush())
            return;
        // A mark is drawn only when an ellipsis still fits after it; otherwise the line ends with
        // the ellipsis alone.
        if (!fits(markWidth + ellipsisWidth)) {
            painter->drawText(QPointF(x, top + metrics.ascent()), QString(QChar(0x2026)));
            return;
        }
        draw(painter, QRectF(x, top, markWidth, metrics.height()), c);
        x += markWidth;
    }
    flush();
}

} // namespace TemplateMarks

namespace {

// Both ids are offsets above Qt's user ranges, so they do not collide with Qt's own object types
// and properties.
constexpr int MarkObject = QTextFormat::UserObject + 7;
constexpr int MarkProperty = QTextFormat::UserProperty + 7;

// Lays out and paints the marks inside the document.
class MarkHandler : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    using QObject::QObject;
    QSizeF intrinsicSize(QTextDocument* doc, int, const QTextFormat& format) override
    {
        // The format's font is resolved against the document's default, so a mark takes the size
        // of the text around it; its height is the ascent, so it sits on the baseline.
        const QFontMetricsF metrics(format.toCharFormat().font().resolve(doc->defaultFont()));
        return {TemplateMarks::width(metrics), metrics.ascent()};
    }
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int, const QTextFormat& format) override
    {
        TemplateMarks::draw(painter, rect, QChar(char16_t(format.intProperty(MarkProperty))));
    }
};

QTextCharFormat markFormat(QChar mark)
{
    QTextCharFormat format;
    format.setObjectType(MarkObject);
    // The mark's code unit is kept in the format, since the document itself holds only U+FFFC.
    format.setProperty(MarkProperty, int(mark.unicode()));
    return format;
}

void insertStored(QTextCursor& cursor, const QString& stored)
{
    const QTextCharFormat plain;
    QString run;
    for (const QChar c : stored) {
        if (!TemplateMarks::isMark(c)) {
            run += c;
            continue;
        }
        if (!run.isEmpty())
            cursor.insertText(run, plain);
        run.clear();
        // Each mark becomes one object replacement character with the mark format, which
        // MarkHandler draws.
        cursor.insertText(QString(QChar::ObjectReplacementCharacter), markFormat(c));
    }
    if (!run.isEmpty())
        cursor.insertText(run, plain);
    // What is typed next is text again.
    cursor.setCharFormat(plain);
}

// The stored text of the document between positions `from` and `to`.
QString storedText(const QTextDocument* doc, int from, int to)
{
    QString out;
    // Each block after the one holding `from` adds a '\n' for the paragraph separator before it;
    // characters are taken only for positions in [from, to).
    for (QTextBlock block = doc->findBlock(from); block.isValid() && block.position() <= to; block = block.next()) {
        if (block.position() > from)
            out += u'\n';
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const bool marks = format.objectType() == MarkObject;
            const QString text = fragment.text();
            for (int i = 0; i < text.size(); ++i) {
                const int position = fragment.position() + i;
                if (position < from || position >= to)
                    continue;
                // Only a U+FFFC with the mark format turns back into its mark; any other character
                // is copied as is.
                if (marks && text.at(i) == QChar::ObjectReplacementCharacter)
                    out += QChar(char16_t(format.intProperty(MarkProperty)));
                else
                    out += text.at(i);
            }
        }
    }
    return out;
}

} // namespace

TemplateTextEdit::TemplateTextEdit(QWidget* parent, const QString& name, int maxLength)
    : QPlainTextEdit(parent), m_maxLength(maxLength)
{
    setObjectName(name);
    // The handler is parented to the editor, so it lives as long as the editor's document layout.
    document()->documentLayout()->registerHandler(MarkObject, new MarkHandler(this));
    // Text typed right after a mark is text, not another mark.
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        // Moving the cursor next to a mark would pick up the mark's format; resetting it keeps
        // typed text plain.
        if (currentCharFormat().objectType() == MarkObject)
            setCurrentCharFormat(QTextCharFormat());
    });
    connect(this, &QPlainTextEdit::textChanged, this, &TemplateTextEdit::cutToLength);
}

void TemplateTextEdit::setContent(const QString& stored)
{
    clear();
    QTextCursor cursor(document());
    insertStored(cursor, stored);
    // insertStored worked on a separate cursor, so the widget's own cursor is put at the start
    // here.
    moveCursor(QTextCursor::Start);
}

QString TemplateTextEdit::content() const
{
    // characterCount() includes the final paragraph separator, which is not part of the content.
    return storedText(document(), 0, document()->characterCount() - 1);
}

void TemplateTextEdit::insertContent(const QString& stored)
{
    QTextCursor cursor = textCursor();
    insertStored(cursor, stored);
    // The copied cursor replaced any selection and ends after the inserted text; setting it back
    // moves the widget's cursor there.
    setTextCursor(cursor);
}

QMimeData* TemplateTextEdit::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    // Only plain text is put on the clipboard, with marks as their control characters, so pasting
    // into another template editor restores them.
    data->setText(storedText(document(), cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

void TemplateTextEdit::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText())
        return;
    // Formatting in the source is ignored; only its text is inserted, through the same path as a
    // placeholder.
    insertContent(source->text());
    ensureCursorVisible();
}

void TemplateTextEdit::cutToLength()
{
    const int length = document()->characterCount() - 1;
    if (length <= m_maxLength)
        return;
    // Blocking the editor's signals keeps this removal from emitting textChanged and calling this
    // method again.
    const QSignalBlocker block(this);
    QTextCursor cursor(document());
    cursor.setPosition(m_maxLength);
    // Never half of a pair of surrogates.
    if (cursor.position() > 0 && document()->characterAt(m_maxLength - 1).isHighSurrogate())
        cursor.setPosition(m_maxLength - 1);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

#include "templatetext.moc"
