#pragma once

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

namespace documents {

// The value of data placeholder (prefix, expression); may throw db::DbError.
using PlaceholderLookup = std::function<QString(const QString& prefix, const QString& expression)>;

// One pass over a template text: data placeholders (marker, prefix, marker,
// expression, marker) become lookup's value; date placeholders (marker, name,
// marker) "zDataShort", "zDataLong" and "zCzas" become the date or time of
// `now`, other names nothing. A placeholder left open at the end is dropped
// with the rest of the text.
QString expandPlaceholders(const QString& text, const PlaceholderLookup& lookup, const QDateTime& now);

// The first word of `expression` (outside quoted texts and comments) through
// which a look-up statement could change data even in a read-only
// transaction: a sequence step (GEN_ID, NEXT VALUE FOR) or one of the stored
// procedures and functions `routines` (upper case). Empty when there is none.
QString writingReference(const QString& expression, const QSet<QString>& routines);

// The run key: computer name, "|", login, "|", the time in the long format.
QString runKey(const QDateTime& now);

} // namespace documents
