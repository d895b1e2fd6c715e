#pragma once

#include <QString>
#include <functional>

class QMenu;

// A sub-menu `caption` (object name `name`) of `menu` with the three ways of
// delivering a printout: "Drukuj" runs `print` with mode 2, "Zapisz PDF" with
// mode 3, "Podgląd wydruku" with mode 1. Returns the sub-menu.
QMenu* addPrintoutMenu(QMenu* menu, const QString& caption, const QString& name,
                       const std::function<void(int mode)>& print);
