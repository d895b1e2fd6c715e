#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// Runs one of poppler's or zbar's command-line tools; its standard output,
// or a text starting with "!" when it could not run or failed.
inline QString runTool(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForStarted(10000))
        return u"!cannot start "_qs + program;
    p.waitForFinished(60000);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return u"!"_qs + program + u" failed: "_qs + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of a PDF file in reading order, pages separated by form feeds.
inline QString pdfText(const QString& file, bool layout = false)
{
    QStringList args;
    if (layout)
        args << u"-layout"_qs;
    return runTool(u"pdftotext"_qs, args << file << u"-"_qs);
}

// The text of a PDF file laid out as on the page, each line with its blanks
// squeezed to one, empty lines left out.
inline QString pdfLines(const QString& file)
{
    QStringList lines;
    for (const QString& line : pdfText(file, true).split(u'\n')) {
        const QString squeezed = line.simplified();
        if (!squeezed.isEmpty())
            lines << squeezed;
    }
    return lines.join(u'\n');
}

// One entry of the document information ("Author", "Subject", "Pages").
inline QString pdfInfo(const QString& file, const QString& key)
{
    const QString out = runTool(u"pdfinfo"_qs, {file});
    for (const QString& line : out.split(u'\n')) {
        if (line.startsWith(key + u':'))
            return line.mid(key.size() + 1).trimmed();
    }
    return {};
}

// The texts of the barcodes found on the first page rasterised at 300 dpi.
inline QStringList pdfBarcodes(const QString& file)
{
    QTemporaryDir dir;
    const QString base = dir.filePath(u"page"_qs);
    const QString rendered = runTool(u"pdftoppm"_qs, {u"-r"_qs, u"300"_qs, u"-f"_qs, u"1"_qs, u"-l"_qs, u"1"_qs,
                                                      u"-gray"_qs, u"-png"_qs, file, base});
    if (rendered.startsWith(u'!'))
        return {rendered};
    QProcess p;
    p.start(u"zbarimg"_qs, {u"--raw"_qs, u"-q"_qs, u"-Sdisable"_qs, u"-Scode128.enable"_qs, base + u"-1.png"_qs});
    p.waitForFinished(60000);
    QStringList codes = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    return codes;
}

} // namespace testsupport
