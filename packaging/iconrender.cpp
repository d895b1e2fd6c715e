// Renders the program's SVG icon into the PNG sizes of the hicolor icon
// theme: iconrender SVG OUTDIR SIZE... writes OUTDIR/SIZExSIZE/orvento.png.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTextStream err(stderr);
    if (args.size() < 4) {
        err << "usage: iconrender SVG OUTDIR SIZE...\n";
        return 2;
    }
    for (const QString& sizeText : args.mid(3)) {
        const int size = sizeText.toInt();
        QImageReader reader(args.at(1));
        reader.setScaledSize(QSize(size, size));
        const QImage image = reader.read();
        const QString dir = QStringLiteral("%1/%2x%2").arg(args.at(2)).arg(size);
        if (image.isNull() || !QDir().mkpath(dir) || !image.save(dir + QStringLiteral("/orvento.png"))) {
            err << "iconrender: " << args.at(1) << " at " << size << ": " << reader.errorString() << "\n";
            return 1;
        }
    }
    return 0;
}
