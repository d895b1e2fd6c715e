#pragma once

#include <QDate>
#include <QDateTime>
#include <functional>

// Today's date and the time for everything that depends on them (row colours
// of lists, default dates). Tests fix the clock; the program uses the system's.
namespace rt {

QDateTime now();
QDate today();

// Replaces the clock; an empty function restores the system clock.
void setClock(std::function<QDateTime()> clock);

} // namespace rt
