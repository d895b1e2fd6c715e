/*
 * Draws the rows of every list grid and sets the grids up. lookFor decides a row's background,
 * text colour, size and weight from its selection, the view's current row and an optional per-row
 * styler; paint draws the background through the style and the text itself through the overridable
 * drawCellText. setupGrid installs the delegate, fixes row height and column widths, and repaints
 * the view when the current row moves.
 */
#include "ui/griddelegate.h"

#include "ui/messages.h"
#include "ui/querymodel.h"

#include <QHeaderView>
#include <QPainter>
#include <QTableView>

#include <algorithm>

GridDelegate::GridDelegate(QTableView* view) : QStyledItemDelegate(view), m_view(view) {}

GridDelegate::Look GridDelegate::lookFor(const QModelIndex& index, bool selected) const
{
    // Compares rows, not cells, so every cell of the current row is painted as selected.
    const bool current = m_view && m_view->currentIndex().isValid() && m_view->currentIndex().row() == index.row();
    const std::optional<RowStyle> style = m_styler ? m_styler(index.row()) : std::nullopt;
    if (selected || current)
        return {style && style->keepOnSelection ? style->background : m_selected, Qt::black, 10, true};
    // Invalid colours leave the view's own background and text.
    Look look{QColor(), QColor(), 9, false};
    if (style) {
        look.background = style->background;
        look.text = style->text;
        look.bold = style->bold;
    }
    return look;
}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const Look look = lookFor(index, option.state & QStyle::State_Selected);
    opt.font.setPointSize(look.pointSize);
    opt.font.setBold(look.bold);
    // Cleared so the style draws neither its own selection highlight nor a focus frame over this
    // look.
    opt.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    if (look.background.isValid()) {
        painter->fillRect(opt.rect, look.background);
        opt.backgroundBrush = look.background;
    }
    const QString text = opt.text;
    // The style draws the background and any decoration without text; the text comes afterwards,
    // so drawCellText decides how it looks.
    opt.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : nullptr;
    if (style)
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(look.text.isValid() ? look.text : option.palette.color(QPalette::Text));
    // Three pixels of padding on each side.
    const QRect r = opt.rect.adjusted(3, 0, -3, 0);
    const QVariant alignment = index.data(Qt::TextAlignmentRole);
    const int align = alignment.isValid() ? alignment.toInt() : int(Qt::AlignLeft | Qt::AlignVCenter);
    drawCellText(painter, r, align, text);
    painter->restore();
}

void GridDelegate::drawCellText(QPainter* painter, const QRect& rect, int alignment, const QString& text) const
{
    painter->drawText(rect, alignment, painter->fontMetrics().elidedText(text, Qt::ElideRight, rect.width()));
}

QSize GridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    // Measured at the largest look, 10-point bold, so a row needs no more room when it becomes
    // selected.
    opt.font.setPointSize(10);
    opt.font.setBold(true);
    return QStyledItemDelegate::sizeHint(opt, index);
}

GridDelegate* setupGrid(QTableView* view, QueryModel* model)
{
    view->setModel(model);
    auto* delegate = new GridDelegate(view);
    view->setItemDelegate(delegate);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setAlternatingRowColors(false);
    view->verticalHeader()->hide();
    QFont f = view->font();
    f.setPointSize(10);
    f.setBold(true);
    // Row height comes from the same 10-point bold font, plus 6 pixels.
    view->verticalHeader()->setDefaultSectionSize(QFontMetrics(f).height() + 6);
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setStretchLastSection(true);
    // A column is as wide as declared, and at least as wide as its caption.
    const auto applyWidths = [view, model] {
        const auto& cols = model->columns();
        QHeaderView* header = view->horizontalHeader();
        for (int i = 0; i < cols.size(); ++i)
            view->setColumnWidth(i, std::max(cols[i].width, header->sectionSizeHint(i)));
    };
    applyWidths();
    // Widths are applied again after each model reset.
    QObject::connect(model, &QAbstractItemModel::modelReset, view, applyWidths);
    QObject::connect(model, &QueryModel::failed, view, [](const QString& text) { Msg::error(text); });
    // The whole row repaints when the current row moves.
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view,
                     [view] { view->viewport()->update(); });
    return delegate;
}
