/*
 * Turns text into a Code 128 subset B bar pattern with the zint library and paints it scaled into
 * a rectangle. encodeCode128B reports any problem in Barcode::error. Otherwise it stores the
 * symbol's width in modules and each bar as a rectangle in module units with height 1.
 * paintBarcode can therefore scale the bars to any module width and area height.
 */
#include "documents/report/barcode.h"

#include <QPainter>
#include <memory>
#include <zint.h>

namespace report {

Barcode encodeCode128B(const QString& text)
{
    Barcode code;
    // Subset B holds the printable ASCII characters only.
    for (const QChar c : text) {
        // Every character is checked before the empty test and before zint runs, so the first
        // character outside 32..126 is the one named in the error.
        if (c.unicode() < 32 || c.unicode() > 126) {
            code.error = QStringLiteral("Znak spoza zakresu kodu kreskowego: ") + c;
            return code;
        }
    }
    if (text.isEmpty()) {
        code.error = QStringLiteral("Pusty kod kreskowy");
        return code;
    }
    // The custom deleter ZBarcode_Delete frees the symbol on every return path.
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(), ZBarcode_Delete);
    if (!symbol) {
        code.error = QStringLiteral("Brak pamięci");
        return code;
    }
    symbol->symbology = BARCODE_CODE128B;
    symbol->show_hrt = 0;
    symbol->whitespace_width = 0;
    symbol->border_width = 0;
    symbol->scale = 1.0f;
    const QByteArray data = text.toLatin1();
    int rc = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.constData()), int(data.size()));
    // Vector output is requested only when encoding did not fail; return codes below ZINT_ERROR
    // are treated as success.
    if (rc < ZINT_ERROR)
        rc = ZBarcode_Buffer_Vector(symbol.get(), 0);
    if (rc >= ZINT_ERROR || !symbol->vector) {
        code.error = QString::fromLatin1(symbol->errtxt);
        return code;
    }
    code.modules = symbol->width;
    const float width = symbol->vector->width;
    // `unit` maps zint's vector units to modules; a zero vector width falls back to 1 so the
    // division cannot fail.
    const qreal unit = width > 0 ? qreal(code.modules) / width : 1.0;
    for (const zint_vector_rect* r = symbol->vector->rectangles; r; r = r->next) {
        if (r->colour != -1 && r->colour != 7)
            continue;
        code.bars.append(QRectF(r->x * unit, 0, r->width * unit, 1));
    }
    return code;
}

void paintBarcode(QPainter& painter, const Barcode& code, const QRectF& area, qreal moduleWidth, Qt::Alignment align)
{
    if (code.modules <= 0)
        return;
    qreal module = moduleWidth;
    // The module width is narrowed only when the whole symbol would overflow the area; for
    // example, 100 modules at 0.5 mm in a 40 mm area become 0.4 mm each.
    if (code.modules * module > area.width())
        module = area.width() / code.modules;
    const qreal width = code.modules * module;
    qreal left = area.left();
    // The symbol is centred or right-aligned inside the area; otherwise it starts at the left
    // edge.
    if (align & Qt::AlignHCenter)
        left += (area.width() - width) / 2;
    else if (align & Qt::AlignRight)
        left += area.width() - width;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (const QRectF& bar : code.bars)
        painter.drawRect(QRectF(left + bar.x() * module, area.top(), bar.width() * module, area.height()));
    painter.restore();
}

} // namespace report
