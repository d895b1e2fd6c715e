#pragma once

#include "documents/report/report.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <functional>

// Documents printed from a template: the template's lines are expanded into
// the print buffer PTEMP under a run key, the placeholders filled in from the
// database, and the result previewed or printed through the report engine.

// Characters that open and close the placeholders of a template line.
inline constexpr QChar DataMarker = QChar(0x07);
inline constexpr QChar DateMarker = QChar(0x1A);

// Produces the document of template `patternId` for the given person,
// device, training cycle and training place (0 where absent): mode 1 shows
// the preview, mode 2 asks for a printer and prints. Database errors and
// template expressions that would change data are shown as error messages;
// the document is not produced then. The print buffer rows of the run are
// deleted afterwards in every case.
void GenerateFromTemplate(int patternId, int mode, int personId, int deviceId, int trainingId, int placeId);

namespace db {
class Database;
}

namespace documents {

// The document of template `patternId` as GenerateFromTemplate makes it, on
// connection `db` (of any thread): the look-ups in a read-only transaction,
// the lines through the print buffer under a run key of `now`, the buffer
// rows deleted again before it returns (`whileBuffered`, when given, gets
// the document while they are still there). Database errors and refused
// expressions are thrown (db::DbError); a failed deletion of the buffer rows
// is only reported in *cleanupError.
report::Report TemplateDocument(db::Database& db, int patternId, int personId, int deviceId, int trainingId,
                                int placeId, const QDateTime& now, QString* cleanupError = nullptr,
                                const std::function<void(const report::Report&)>& whileBuffered = {});

// The value of data placeholder (prefix, expression); may throw db::DbError.
using PlaceholderLookup = std::function<QString(const QString& prefix, const QString& expression)>;

// One pass over a template text: data placeholders (marker, prefix, marker,
// expression, marker) become lookup's value; date placeholders (marker, name,
// marker) "zDataShort", "zDataLong" and "zCzas" become the date or time of
// `now`, other names nothing. A placeholder left open at the end is dropped
// with the rest of the text.
QString expandPlaceholders(const QString& text, const PlaceholderLookup& lookup, const QDateTime& now);

// Why a placeholder expression is refused: the element (upper case, or the
// token as written) and whether it is one through which a look-up could
// change data even in a read-only transaction.
struct PlaceholderRefusal
{
    QString element;
    bool writes = false;
    bool isEmpty() const { return element.isEmpty(); }
};

// Checks `expression` token by token, read the way the server reads it
// (texts in every quoting form, quoted names, both comment forms). Admitted:
// the look-up table's `columns` (upper case; a quoted name only when it
// matches exactly), literals, operators, parentheses, CASE and a short list
// of built-in text, number, date and cast functions. Anything else is
// refused; so is a name among `routines` (stored procedures, functions,
// packages and external functions of the schema, upper case) even when it
// looks like a built-in. Empty when the expression is admitted.
PlaceholderRefusal refusedElement(const QString& expression, const QSet<QString>& columns,
                                  const QSet<QString>& routines);

} // namespace documents
