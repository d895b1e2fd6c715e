#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// Files, web pages and "mailto:" addresses opened with the desktop's default
// handler. Tests install a Script that records what would be opened and
// answers whether it could be.
namespace Desktop {

// False when no handler could be started.
bool openUrl(const QUrl& url);
bool openFile(const QString& path);

class Script
{
public:
    Script();
    ~Script();
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

    bool succeed = true; // the answer to every request
    QList<QUrl> opened;  // every request, also those answered with false

private:
    Script* m_previous;
};

} // namespace Desktop
