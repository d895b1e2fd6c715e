#pragma once

#include <QString>

class QDateTime;

// Editing keys. An editor stamps the rows it writes with its key before their
// final id is known, finds them again by it and commits or discards them.
// The key names the workstation, the login, the moment and three random
// numbers, so two open editors practically never share one.

// "<form>:<computer>.<login>.<short date>.<long time>.<r1><r2><r3>", at most
// 150 characters; used by the person, training cycle and class editors.
QString LongTempKey(const QString& formName);

// "<computer>.<login>.<short date>.<long time>.<r1><r2><r3>", at most 100
// characters; used by the payment, template, task and device editors.
QString ShortTempKey();

constexpr int LongTempKeyLength = 150;
constexpr int ShortTempKeyLength = 100;

// Print runs. A document run writes its lines into the print buffer PTEMP
// under a run key and deletes them when its preview closes.

// "<computer>|<login>|<yyyy-MM-dd> <long time>|<16 random hex digits>": the
// date and the random part keep two runs apart even on one workstation in
// one second; computer and login are cut to 100 characters each.
QString PrintRunKey(const QDateTime& now);

// Removes the buffer rows that no run still needs: rows of an earlier day
// (or without a date) from any workstation, and every row of this
// workstation and login, which has no run open while it logs in or removes
// the locks. Returns the number of rows removed; database errors are ignored
// (-1).
int RemoveStalePrintRuns();
