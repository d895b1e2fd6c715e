#pragma once

#include <QString>
#include <functional>

// The panels of the main window's status bar for windows that cannot reach
// the main window itself. The main window installs its panels; without them
// (tests, a headless run) the texts are only remembered.
namespace MainStatus {

using Display = std::function<void(int panel, const QString& text)>;

void setDisplay(Display display);
// Shows `text` in panel `panel` (0..3).
void show(int panel, const QString& text);
// The last text shown in `panel` through here.
QString last(int panel);
void clear();

} // namespace MainStatus
