/*
 * Shows module windows by key. Each request goes to the host registered through
 * SetModuleWindowHost when there is one; otherwise the window is kept in a table of guarded
 * pointers keyed by window key.
 */
#include "services/modulewindows.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

namespace {

ModuleWindowHost& host()
{
    static ModuleWindowHost h;
    return h;
}

QHash<QString, QPointer<QWidget>>& ownWindows()
{
    static QHash<QString, QPointer<QWidget>> windows;
    return windows;
}

} // namespace

void SetModuleWindowHost(ModuleWindowHost h)
{
    host() = std::move(h);
}

QWidget* ShowModuleWindow(const QString& key, const std::function<QWidget*()>& create, bool minimiseOnClose)
{
    if (host())
        return host()(key, create, minimiseOnClose);
    // The QPointer clears itself when its window is destroyed, so a closed delete-on-close window
    // is created afresh on the next call.
    QPointer<QWidget>& window = ownWindows()[key];
    if (!window) {
        window = create();
        if (!window)
            return nullptr;
        if (!minimiseOnClose)
            window->setAttribute(Qt::WA_DeleteOnClose);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}
