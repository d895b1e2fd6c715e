#pragma once

#include <QString>

namespace report {
class Report;
}

// Hands a printout over by mode: 1 the preview, 2 the printer dialog and the
// printer, 3 a PDF file asked for with the file dialog (proposing `title`
// made safe); a PDF that cannot be written is reported with the system's
// reason.
void DeliverReport(const report::Report& rep, int mode, const QString& title);
