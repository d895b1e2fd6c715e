/*
 * Remembers the last text per status panel and forwards each text to the installed display
 * callback, when there is one.
 */
#include "ui/mainstatus.h"

#include <QHash>

namespace MainStatus {

namespace {
Display& display()
{
    static Display d;
    return d;
}
QHash<int, QString>& shown()
{
    static QHash<int, QString> texts;
    return texts;
}
} // namespace

void setDisplay(Display d)
{
    display() = std::move(d);
}

void show(int panel, const QString& text)
{
    // The text is stored before display, so last() answers even when no display is installed.
    shown().insert(panel, text);
    if (display())
        display()(panel, text);
}

QString last(int panel)
{
    return shown().value(panel);
}

void clear()
{
    shown().clear();
}

} // namespace MainStatus
