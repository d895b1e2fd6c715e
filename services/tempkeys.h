#pragma once

#include <QString>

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
