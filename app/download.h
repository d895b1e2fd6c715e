#pragma once

#include <QString>
#include <QUrl>

// How long a download may wait. A dead network or a server that never
// answers is given up after `idleMs` without a single byte; a download that
// keeps receiving may take up to `totalMs`.
struct DownloadLimits
{
    int idleMs = 10000;
    int totalMs = 120000;
};

// Fetches `url` into the file `target` while the window waits with a busy
// cursor (user input is held back, painting goes on). The file is replaced
// only by a complete download with a success status; after a failure an
// older file of that name is left as it was. True on success.
bool DownloadFile(const QUrl& url, const QString& target, const DownloadLimits& limits = {});
