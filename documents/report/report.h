#pragma once

#include <QImage>
#include <QRectF>
#include <QString>
#include <QVector>

class QPainter;
class QPagedPaintDevice;
class QPrinter;

// A small banded report engine: a report is a list of bands laid out from the
// top of an A4 portrait page with 10 mm margins. Title bands print at the top
// of the first page only; data bands follow in order, each growing with the
// text of its growing fields, a child band stays on the page of the band
// before it; summary bands close the report. Every measure is in millimetres
// relative to the band (x from the left margin), line thicknesses in points.
namespace report {

inline constexpr qreal PageWidth = 210.0;
inline constexpr qreal PageHeight = 297.0;
inline constexpr qreal Margin = 10.0;
inline constexpr qreal ContentWidth = PageWidth - 2 * Margin;
inline constexpr qreal ContentHeight = PageHeight - 2 * Margin;

// "Arial" is printed with a metric-compatible face where Arial itself is missing.
struct Font
{
    QString family = QStringLiteral("Arial");
    int size = 10; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
};

// The default family at `size` points, bold or not.
inline Font font(int size, bool bold = false)
{
    Font f;
    f.size = size;
    f.bold = bold;
    return f;
}

struct Element
{
    enum class Kind { Text, HLine, VLine, Image, Barcode };
    Kind kind = Kind::Text;
    QRectF rect;                         // in the band; lines: y (HLine) or x (VLine) is the rect's top / left
    QString text;                        // Text: the text; Barcode: the encoded data
    Font font;                           // Text
    Qt::Alignment align = Qt::AlignLeft; // Text, Image, Barcode (horizontal part)
    qreal thickness = 0.5;               // lines, in points
    QImage image;                        // Image: scaled into rect keeping its proportions
    bool grows = false;                  // Text: the field (and its band) grows with the wrapped text
    bool stretch = false;                // VLine / Text: spans to the bottom of the (grown) band
    bool atBottom = false;               // HLine: drawn at the bottom of the (grown) band
};

struct Band
{
    // Header: column headings of the data bands after it; placed where it
    // stands (kept on the page of the next data band) and again at the top
    // of every further page until the next header band.
    enum class Kind { Title, Data, Child, Summary, Header };
    Kind kind = Kind::Data;
    qreal height = 0;     // the least height
    bool newPage = false; // Data / Header: starts a new page (unless the page is still empty)

    Band() = default;
    Band(Kind k, qreal h) : kind(k), height(h) {}

    Element& text(const QRectF& rect, const QString& text, const Font& font = {}, Qt::Alignment align = Qt::AlignLeft,
                  bool grows = false);
    Element& hline(qreal y, qreal thickness = 0.5, qreal x1 = 0, qreal x2 = ContentWidth);
    Element& vline(qreal x, qreal thickness = 0.5);
    Element& image(const QRectF& rect, const QImage& image, Qt::Alignment align = Qt::AlignCenter);
    Element& barcode(const QRectF& rect, const QString& data, Qt::Alignment align = Qt::AlignLeft);

    QVector<Element> elements;

private:
    // A new element of `kind` at `rect`, appended to the band.
    Element& add(Element::Kind kind, const QRectF& rect, Qt::Alignment align = Qt::AlignLeft);
};

// One element as printed: its place on the page in millimetres from the
// page's top-left corner.
struct Placed
{
    int band = -1;
    int element = -1;
    QRectF rect;
};

struct Page
{
    QVector<Placed> items;
};

class Report
{
public:
    // The report's title (the PDF title and the print job's name).
    QString title;

    void add(const Band& band) { m_bands.append(band); }
    const QVector<Band>& bands() const { return m_bands; }
    const Element& element(const Placed& placed) const { return m_bands.at(placed.band).elements.at(placed.element); }

    // Lays the bands out on pages (again after a change of the bands).
    const QVector<Page>& pages() const;
    int pageCount() const { return int(pages().size()); }

    // Paints page `index` with the page's top-left corner at the painter's
    // origin, `dotsPerMm` device pixels per millimetre. `highlight` (page
    // coordinates) is underlaid in yellow, for the preview's search.
    void paintPage(QPainter& painter, int index, qreal dotsPerMm, const QRectF& highlight = {}) const;
    // Paints every page on a paged device (a printer or a PDF writer).
    void render(QPagedPaintDevice& device) const;

    // Sends the report to a printer that the caller has set up.
    void print(QPrinter& printer) const;

    // Writes the report as a PDF file (replacing an existing one without
    // asking) whose document information names the program as author and
    // subject. False with the reason in *error when the file cannot be written.
    bool writePdf(const QString& fileName, QString* error = nullptr) const;
    // The same PDF in memory; false with the reason in *error.
    bool pdfBytes(QByteArray* pdf, QString* error = nullptr) const;

    // Appends `other` as a document of its own, starting on a new page: its
    // title and summary bands print where they stand.
    void appendDocument(const Report& other);

    // Where `text` occurs (ignoring case) in a text field, from page
    // `fromPage` (and after the field `afterItem` on that page) onwards; a
    // page of -1 when it does not.
    struct Hit
    {
        int page = -1;
        int item = -1;
        QRectF rect;
    };
    Hit find(const QString& text, int fromPage, int afterItem = -1) const;

private:
    QVector<Band> m_bands;
    mutable QVector<Page> m_pages;
    mutable int m_laidOutBands = -1;
};

// The author and subject every PDF of the program carries.
inline const QString PdfAuthor = QStringLiteral("Orvento | Taldrin");

// Sets Author and Subject in the document information of an existing PDF
// file (written anew in place).
bool stampPdfInfo(const QString& fileName, const QString& author, const QString& subject, QString* error);
// The same on a PDF in memory: `*stamped` receives the rewritten document.
bool stampPdfBytes(const QByteArray& pdf, const QString& author, const QString& subject, QByteArray* stamped,
                   QString* error);

// The height in millimetres that `text` needs in a field `width` mm wide.
qreal textHeight(const QString& text, const Font& font, qreal width, Qt::Alignment align);

} // namespace report
