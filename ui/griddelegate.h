#pragma once

#include <QColor>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>

class QTableView;
class QueryModel;

// Colours of one row; the selected row is sky blue unless the style keeps
// its background there.
struct RowStyle
{
    QColor background;
    QColor text;
    bool bold = false;
    // The background stays also on the selected row (which is still drawn in
    // black bold 10-point text).
    bool keepOnSelection = false;
};

// Paints every list grid: the selected or focused row sky blue in black bold
// 10-point text, other rows in 9-point text, optionally coloured per row.
class GridDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using RowStyler = std::function<std::optional<RowStyle>(int row)>;

    explicit GridDelegate(QTableView* view);

    static QColor selectedColor() { return QColor(166, 202, 240); }
    // The background of the selected or focused row (sky blue unless set).
    void setSelectedBackground(const QColor& colour) { m_selected = colour; }
    void setRowStyler(RowStyler styler) { m_styler = std::move(styler); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // What paint() uses for a row, exposed for tests.
    struct Look
    {
        QColor background; // invalid = the view's own
        QColor text;
        int pointSize;
        bool bold;
    };
    Look lookFor(const QModelIndex& index, bool selected) const;

protected:
    // Draws a cell's text with the painter's font and pen; by default
    // aligned as `alignment` says and elided at the right.
    virtual void drawCellText(QPainter* painter, const QRect& rect, int alignment, const QString& text) const;

private:
    QTableView* m_view;
    RowStyler m_styler;
    QColor m_selected = selectedColor();
};

// Sets up a grid the way every list shows it: whole-row single selection,
// the shared delegate, column widths and captions from the model, errors of
// the model shown in the error box.
GridDelegate* setupGrid(QTableView* view, QueryModel* model);
