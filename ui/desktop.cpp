/*
 * Opens URLs and local files with the desktop handler; while a Script exists, the newest one
 * records each request and supplies the answer instead.
 */
#include "ui/desktop.h"

#include <QDesktopServices>

namespace Desktop {

namespace {
Script* s_script = nullptr;
}

bool openUrl(const QUrl& url)
{
    if (s_script) {
        s_script->opened.append(url);
        return s_script->succeed;
    }
    return QDesktopServices::openUrl(url);
}

bool openFile(const QString& path)
{
    return openUrl(QUrl::fromLocalFile(path));
}

Script::Script() : m_previous(s_script)
{
    s_script = this;
}

Script::~Script()
{
    s_script = m_previous;
}

} // namespace Desktop
