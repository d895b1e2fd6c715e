#pragma once

#include <QString>

// Versions of the updater programs: numbers separated by dots ("1.0.0.10").
// Up to six places are compared as numbers from the left; missing places and
// places that are not numbers count as 0.
bool isNewerVersion(const QString& remote, const QString& local);
