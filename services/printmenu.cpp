/*
 * Builds a printout sub-menu in which each of its three actions calls the given print function
 * with its own mode number.
 */
#include "services/printmenu.h"

#include <QMenu>

QMenu* addPrintoutMenu(QMenu* menu, const QString& caption, const QString& name,
                       const std::function<void(int mode)>& print)
{
    QMenu* sub = menu->addMenu(caption);
    sub->setObjectName(name);
    const std::pair<QString, int> items[] = {
        {QStringLiteral("Drukuj"), 2}, {QStringLiteral("Zapisz PDF"), 3}, {QStringLiteral("Podgląd wydruku"), 1}};
    for (const auto& [text, mode] : items)
        sub->addAction(text, sub, [print, mode = mode] { print(mode); });
    return sub;
}
