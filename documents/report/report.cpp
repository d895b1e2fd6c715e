/*
 * Lays out a report's bands on A4 pages, paints those pages with QPainter, and sends them to
 * printers or to PDF. pages() turns the band list into a cached list of pages with placed
 * elements; paintPage, render, find and pdfBytes all read that cache, and they look up each
 * element through element(). Bands are only ever appended, so a band count different from the one
 * last laid out means the layout must be rebuilt. Painting scales the painter so that one unit is
 * a hundredth of a millimetre, and text is measured with the same fonts in the same units, so
 * laid-out heights match painted text. PDF output is painted in memory, rewritten with qpdf to set
 * Author and Subject, and then saved through saveFile.
 */
#include "documents/report/report.h"

#include "core/safefile.h"
#include "documents/report/barcode.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

// The current qpdf interface, without its old smart-pointer wrapper.
#define POINTERHOLDER_TRANSITION 4

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

namespace report {

namespace {

// Painting and measuring work in hundredths of a millimetre, with fonts sized
// in those units, so that a page looks the same on every device.
constexpr qreal Units = 100.0;
// One point is 1/72 inch, about 0.3528 mm.
constexpr qreal PointInMm = 25.4 / 72.0;
// The width of the narrowest bar of a barcode.
constexpr qreal ModuleWidth = 0.33;

QString fontFamily(const QString& family)
{
    // Arial is replaced by its metric-compatible twin where it is not installed.
    static const bool hasArial = QFontDatabase::families().contains(QStringLiteral("Arial"), Qt::CaseInsensitive);
    // Both checks run once, on the first call, so fonts installed later in the process are not
    // seen.
    static const bool hasLiberation = QFontDatabase::families().contains(QStringLiteral("Liberation Sans"));
    if (family.compare(QStringLiteral("Arial"), Qt::CaseInsensitive) == 0 && !hasArial && hasLiberation)
        return QStringLiteral("Liberation Sans");
    return family;
}

// The size becomes a pixel size in hundredths of a millimetre. For example, 10 pt × 0.3528 × 100 ≈
// 352.8, which rounds to 353. The qMax keeps the pixel size at 1 or more even for a size of 0.
QFont qtFont(const Font& font)
{
    QFont f(fontFamily(font.family));
    f.setPixelSize(qMax(1, qRound(font.size * PointInMm * Units)));
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    f.setStrikeOut(font.strikeOut);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// The vertical alignment defaults to top when none is given, and wrapping is always on. For
// example, AlignRight becomes AlignRight | AlignTop | TextWordWrap.
int textFlags(Qt::Alignment align)
{
    Qt::Alignment a = align;
    if (!(a & Qt::AlignVertical_Mask))
        a |= Qt::AlignTop;
    return int(a) | Qt::TextWordWrap;
}

// Converts millimetres to painting units when given Units; for example, 10 mm becomes 1000.
QRectF scaled(const QRectF& r, qreal factor)
{
    return {r.x() * factor, r.y() * factor, r.width() * factor, r.height() * factor};
}

// The laid-out height of a band and the rectangles of its elements in it.
qreal layBand(const Band& band, QVector<QRectF>* rects)
{
    // The band's own height is the least height; every element's bottom can only raise it.
    qreal height = band.height;
    QVector<QRectF> out;
    out.reserve(band.elements.size());
    for (const Element& e : band.elements) {
        QRectF r = e.rect;
        // Only growing text fields are measured, and a field never shrinks below its set height.
        if (e.kind == Element::Kind::Text && e.grows)
            r.setHeight(qMax(r.height(), textHeight(e.text, e.font, r.width(), e.align)));
        height = qMax(height, r.bottom());
        out.append(r);
    }
    // This second pass needs the final height from the first pass. For example, with a least
    // height of 5 mm and a growing field at y 1 that needs 9 mm, the band becomes 10 mm, stretched
    // elements end at 10, and bottom lines move to y 10.
    for (int i = 0; i < band.elements.size(); ++i) {
        const Element& e = band.elements.at(i);
        QRectF& r = out[i];
        if (e.stretch)
            r.setBottom(height);
        if (e.kind == Element::Kind::HLine && e.atBottom)
            r.moveTop(height);
    }
    // heightOf passes null when only the height is needed.
    if (rects)
        *rects = out;
    return height;
}

} // namespace

// The returned reference points into elements, so it may not survive the next element added to the
// band.
Element& Band::add(Element::Kind kind, const QRectF& rect, Qt::Alignment align)
{
    Element& e = elements.emplace_back();
    e.kind = kind;
    e.rect = rect;
    e.align = align;
    return e;
}

Element& Band::text(const QRectF& rect, const QString& text, const Font& font, Qt::Alignment align, bool grows)
{
    Element& e = add(Element::Kind::Text, rect, align);
    e.text = text;
    e.font = font;
    e.grows = grows;
    return e;
}

// A horizontal line has zero height; its y is the rect's top and its width is x2 − x1.
Element& Band::hline(qreal y, qreal thickness, qreal x1, qreal x2)
{
    Element& e = add(Element::Kind::HLine, QRectF(x1, y, x2 - x1, 0));
    e.thickness = thickness;
    return e;
}

Element& Band::vline(qreal x, qreal thickness)
{
    // The band's height at the time of this call is only a start, because stretch makes layBand
    // extend the line to the grown band.
    Element& e = add(Element::Kind::VLine, QRectF(x, 0, 0, height));
    e.thickness = thickness;
    e.stretch = true;
    return e;
}

Element& Band::image(const QRectF& rect, const QImage& image, Qt::Alignment align)
{
    Element& e = add(Element::Kind::Image, rect, align);
    e.image = image;
    return e;
}

Element& Band::barcode(const QRectF& rect, const QString& data, Qt::Alignment align)
{
    Element& e = add(Element::Kind::Barcode, rect, align);
    e.text = data;
    return e;
}

qreal textHeight(const QString& text, const Font& font, qreal width, Qt::Alignment align)
{
    const QFontMetricsF metrics(qtFont(font));
    // An empty text is measured as one space, so an empty field still takes one line.
    const QString shown = text.isEmpty() ? QStringLiteral(" ") : text;
    // The near-unlimited height lets the text wrap freely. Only the horizontal flags are passed,
    // so vertical alignment cannot shift the bounds.
    const QRectF bounds =
        metrics.boundingRect(QRectF(0, 0, width * Units, 1e9), textFlags(align & Qt::AlignHorizontal_Mask), shown);
    // The result is at least one line's height, converted back to millimetres.
    return qMax(bounds.height(), metrics.height()) / Units;
}

const QVector<Page>& Report::pages() const
{
    if (m_laidOutBands == m_bands.size())
        return m_pages;
    m_pages.clear();
    // The first page is created before anything is placed, so even a report without bands has one
    // page.
    m_pages.append(Page{});
    qreal y = 0;
    // Band rectangles are relative to the band; place moves them into page coordinates by the
    // margins and the running y.
    auto place = [&](int index, qreal height, const QVector<QRectF>& rects) {
        for (int i = 0; i < rects.size(); ++i)
            m_pages.last().items.append({index, i, rects.at(i).translated(Margin, Margin + y)});
        y += height;
    };
    auto heightOf = [this](int index) { return layBand(m_bands.at(index), nullptr); };

    // Title bands on the first page.
    for (int i = 0; i < m_bands.size(); ++i) {
        if (m_bands.at(i).kind != Band::Kind::Title)
            continue;
        QVector<QRectF> rects;
        const qreal h = layBand(m_bands.at(i), &rects);
        place(i, h, rects);
    }
    // Data bands with their children and headers, then the summary.
    int header = -1; // the header band repeated on a new page
    // The current header, if any, is repeated at the top of each page that the flow opens.
    auto newPage = [&] {
        m_pages.append(Page{});
        y = 0;
        if (header >= 0) {
            QVector<QRectF> rects;
            const qreal h = layBand(m_bands.at(header), &rects);
            place(header, h, rects);
        }
    };
    auto flow = [&](int i, qreal keepTogether) {
        QVector<QRectF> rects;
        const qreal h = layBand(m_bands.at(i), &rects);
        // The y > 0 test places a band taller than the page on an empty page instead of opening
        // blank pages. keepTogether can force a break even when the band alone would fit.
        if (y > 0 && y + qMax(h, keepTogether) > ContentHeight)
            newPage();
        place(i, h, rects);
    };
    // A data band and its children, which stay on one page.
    auto groupHeight = [&](int i) {
        qreal group = heightOf(i);
        for (int c = i + 1; c < m_bands.size() && m_bands.at(c).kind == Band::Kind::Child; ++c)
            group += heightOf(c);
        return group;
    };
    for (int i = 0; i < m_bands.size(); ++i) {
        const Band& band = m_bands.at(i);
        // A forced page break clears the header first, so the old headings are not repeated above
        // the new section.
        if ((band.kind == Band::Kind::Data || band.kind == Band::Kind::Header) && band.newPage && y > 0) {
            header = -1;
            newPage();
        }
        if (band.kind == Band::Kind::Data) {
            flow(i, groupHeight(i));
        } else if (band.kind == Band::Kind::Header) {
            // The header is cleared before its own flow, so a break opened for this header does
            // not also repeat it, and it is set afterwards for the pages that follow.
            header = -1;
            int next = i + 1;
            while (next < m_bands.size() && m_bands.at(next).kind != Band::Kind::Data)
                ++next;
            // A header is kept with the next data band and its children. For example, an 8 mm
            // header, a 10 mm data band and a 5 mm child need 23 mm left on the page.
            flow(i, heightOf(i) + (next < m_bands.size() ? groupHeight(next) : 0));
            header = i;
        } else if (band.kind == Band::Kind::Child) {
            // A child keeps nothing together itself, because its data band already reserved room
            // for the whole group.
            flow(i, 0);
        }
    }
    header = -1; // the summary is no longer under the last headings
    for (int i = 0; i < m_bands.size(); ++i) {
        if (m_bands.at(i).kind == Band::Kind::Summary)
            flow(i, 0);
    }
    // Recording the band count marks this layout as current until another band is appended.
    m_laidOutBands = int(m_bands.size());
    return m_pages;
}

void Report::paintPage(QPainter& painter, int index, qreal dotsPerMm, const QRectF& highlight) const
{
    const QVector<Page>& all = pages();
    // An index outside the laid-out pages paints nothing.
    if (index < 0 || index >= all.size())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // After this scale, one painter unit is a hundredth of a millimetre. For example, at 600 dpi,
    // 23.62 dots per mm gives a factor of 0.2362.
    painter.scale(dotsPerMm / Units, dotsPerMm / Units);
    // The highlight is painted before the elements, so the text stays on top of the yellow.
    if (!highlight.isEmpty())
        painter.fillRect(scaled(highlight, Units), QColor(255, 255, 0));
    for (const Placed& placed : all.at(index).items) {
        const Element& e = element(placed);
        const QRectF r = scaled(placed.rect, Units);
        switch (e.kind) {
        case Element::Kind::Text:
            painter.setFont(qtFont(e.font));
            painter.setPen(Qt::black);
            painter.drawText(r, textFlags(e.align), e.text);
            break;
        case Element::Kind::HLine:
        case Element::Kind::VLine: {
            QPen pen(Qt::black);
            // The thickness is converted from points to units: 0.5 pt gives about 17.6, which is
            // 0.176 mm. Flat caps end the line exactly at its end points.
            pen.setWidthF(e.thickness * PointInMm * Units);
            pen.setCapStyle(Qt::FlatCap);
            painter.setPen(pen);
            if (e.kind == Element::Kind::HLine)
                painter.drawLine(QPointF(r.left(), r.top()), QPointF(r.right(), r.top()));
            else
                painter.drawLine(QPointF(r.left(), r.top()), QPointF(r.left(), r.bottom()));
            break;
        }
        case Element::Kind::Image: {
            if (e.image.isNull())
                break;
            // The image is fitted within the rect keeping its proportions and is centred
            // vertically. Horizontally it is centred unless the alignment asks for left or right.
            QSizeF size = QSizeF(e.image.size()).scaled(r.size(), Qt::KeepAspectRatio);
            QPointF topLeft(r.left() + (r.width() - size.width()) / 2, r.top() + (r.height() - size.height()) / 2);
            if (e.align & Qt::AlignLeft)
                topLeft.setX(r.left());
            else if (e.align & Qt::AlignRight)
                topLeft.setX(r.right() - size.width());
            painter.drawImage(QRectF(topLeft, size), e.image);
            break;
        }
        case Element::Kind::Barcode: {
            // The barcode is encoded again on every paint, with modules 0.33 mm (33 units) wide.
            const Barcode code = encodeCode128B(e.text);
            if (code.error.isEmpty()) {
                paintBarcode(painter, code, r, ModuleWidth * Units, e.align);
            } else {
                // A text that subset B cannot carry is printed as text rather
                // than silently left out.
                painter.setFont(qtFont(Font{}));
                painter.setPen(Qt::black);
                painter.drawText(r, textFlags(e.align), e.text);
            }
            break;
        }
        }
    }
    painter.restore();
}

void Report::render(QPagedPaintDevice& device) const
{
    QPainter painter;
    if (!painter.begin(&device))
        return;
    // Each page after the first starts with newPage, so no blank first page is added.
    const qreal dotsPerMm = device.logicalDpiX() / 25.4;
    for (int i = 0; i < pageCount(); ++i) {
        if (i > 0)
            device.newPage();
        paintPage(painter, i, dotsPerMm);
    }
    painter.end();
}

void Report::print(QPrinter& printer) const
{
    // Full-page mode is set again because the printer may have been changed by a dialog after it
    // was set up.
    printer.setFullPage(true);
    printer.setDocName(title);
    render(printer);
}

bool Report::pdfBytes(QByteArray* pdf, QString* error) const
{
    QBuffer raw;
    raw.open(QIODevice::WriteOnly);
    {
        // The writer lives in its own block, so it is gone before the buffer is closed and read.
        QPdfWriter writer(&raw);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Portrait);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(600);
        writer.setCreator(QStringLiteral("Orvento"));
        writer.setTitle(title);
        QPainter probe;
        // This failure gives an empty reason, and writePdf then names only the file.
        if (!probe.begin(&writer)) {
            if (error)
                *error = QString();
            return false;
        }
        const qreal dotsPerMm = writer.logicalDpiX() / 25.4;
        for (int i = 0; i < pageCount(); ++i) {
            if (i > 0)
                writer.newPage();
            paintPage(probe, i, dotsPerMm);
        }
        probe.end();
    }
    raw.close();
    QString why;
    // Both Author and Subject receive PdfAuthor.
    if (!stampPdfBytes(raw.data(), PdfAuthor, PdfAuthor, pdf, &why)) {
        if (error)
            *error = why;
        return false;
    }
    return true;
}

bool Report::writePdf(const QString& fileName, QString* error) const
{
    // The document is made in memory and written through SafeFile, so that a
    // full disk or a folder that cannot be written leaves an existing file as
    // it was, and the reason reaches the user.
    QByteArray stamped;
    QString why;
    // A failure here leaves any existing file at fileName untouched, because nothing has been
    // written yet.
    if (!pdfBytes(&stamped, &why)) {
        if (error)
            *error = QStringLiteral("Nie można zapisać pliku ") + fileName +
                     (why.isEmpty() ? QString() : QStringLiteral(": ") + why);
        return false;
    }
    // The finished file replaces an existing one without asking.
    return saveFile(fileName, stamped, error);
}

void Report::appendDocument(const Report& other)
{
    for (int i = 0; i < other.m_bands.size(); ++i) {
        Band band = other.m_bands.at(i);
        // Turning title and summary bands into data bands keeps them where they stand in the flow,
        // instead of at the top of the first page or at the end of the whole report.
        if (band.kind == Band::Kind::Title || band.kind == Band::Kind::Summary)
            band.kind = Band::Kind::Data;
        // Only the first appended band starts a page; any page breaks the other bands asked for
        // are cleared.
        band.newPage = i == 0;
        m_bands.append(band);
    }
}

Report::Hit Report::find(const QString& text, int fromPage, int afterItem) const
{
    Hit hit;
    // An empty search text finds nothing: the hit keeps page -1.
    if (text.isEmpty())
        return hit;
    const QVector<Page>& all = pages();
    for (int p = qMax(0, fromPage); p < all.size(); ++p) {
        const QVector<Placed>& items = all.at(p).items;
        // Items are skipped only on the starting page. For example, with fromPage 2 and afterItem
        // 4, page 2 is searched from item 5 and later pages from item 0. A negative fromPage never
        // matches a page, so every page is searched from its start.
        for (int i = (p == fromPage ? afterItem + 1 : 0); i < items.size(); ++i) {
            const Element& e = element(items.at(i));
            // Only text fields are searched; barcode data is not.
            if (e.kind == Element::Kind::Text && e.text.contains(text, Qt::CaseInsensitive)) {
                hit.page = p;
                hit.item = i;
                // The rectangle is in page millimetres, which is the form paintPage expects for
                // its highlight.
                hit.rect = items.at(i).rect;
                return hit;
            }
        }
    }
    return hit;
}

bool stampPdfBytes(const QByteArray& pdf, const QString& author, const QString& subject, QByteArray* stamped,
                   QString* error)
{
    try {
        QPDF doc;
        doc.setSuppressWarnings(true);
        // qpdf reports parse and write errors as exceptions; the catch below turns their message
        // into the returned reason.
        doc.processMemoryFile("PDF", pdf.constData(), size_t(pdf.size()));
        QPDFObjectHandle trailer = doc.getTrailer();
        QPDFObjectHandle info = trailer.getKey("/Info");
        // A missing or malformed information dictionary is replaced by a new indirect one, so the
        // keys can always be set.
        if (!info.isDictionary()) {
            info = doc.makeIndirectObject(QPDFObjectHandle::newDictionary());
            trailer.replaceKey("/Info", info);
        }
        info.replaceKey("/Author", QPDFObjectHandle::newUnicodeString(author.toStdString()));
        info.replaceKey("/Subject", QPDFObjectHandle::newUnicodeString(subject.toStdString()));
        QPDFWriter writer(doc);
        writer.setOutputMemory();
        writer.write();
        // The rewritten document is copied out of qpdf's buffer.
        const std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
        *stamped = QByteArray(reinterpret_cast<const char*>(out->getBuffer()), qsizetype(out->getSize()));
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        return false;
    }
    return true;
}

bool stampPdfInfo(const QString& fileName, const QString& author, const QString& subject, QString* error)
{
    QFile source(fileName);
    if (!source.open(QIODevice::ReadOnly)) {
        if (error)
            *error =
                QStringLiteral("Nie można otworzyć pliku ") + fileName + QStringLiteral(": ") + source.errorString();
        return false;
    }
    const QByteArray pdf = source.readAll();
    // The source is closed before saveFile writes the stamped bytes back to the same name.
    source.close();
    QByteArray stamped;
    QString why;
    if (!stampPdfBytes(pdf, author, subject, &stamped, &why)) {
        if (error)
            *error = QStringLiteral("Nie można zapisać pliku ") + fileName + QStringLiteral(": ") + why;
        return false;
    }
    return saveFile(fileName, stamped, error);
}

} // namespace report
