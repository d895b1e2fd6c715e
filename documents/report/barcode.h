#pragma once

#include <QRectF>
#include <QString>
#include <QVector>

class QPainter;

namespace report {

// A Code 128 (subset B) symbol as its bars, without human-readable text.
struct Barcode
{
    QVector<QRectF> bars; // in modules: x and width in module widths, y 0 and height 1
    int modules = 0;      // the symbol's width in modules, quiet zones excluded
    QString error;        // why the text could not be encoded; no bars then
};

Barcode encodeCode128B(const QString& text);

// Paints the symbol into `area` (device units) with modules `moduleWidth`
// wide, placed horizontally by `align`.
void paintBarcode(QPainter& painter, const Barcode& code, const QRectF& area, qreal moduleWidth, Qt::Alignment align);

} // namespace report
