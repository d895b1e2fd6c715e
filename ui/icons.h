#pragma once

#include <QIcon>
#include <QStyle>

// The program's icon set. Tool buttons take their icons from the Breeze
// theme (breeze-icon-theme), drawn as SVG at whatever size a tool bar asks
// for, so that no button is smaller than its neighbours and every window shows
// the same family of pictures; windows show the program's own icon.
namespace icons {

// The program's own icon (window icons, the About window, the desktop menu).
QIcon program();

// The icon of a command that its code names by a standard role (add, delete,
// refresh, open …); roles the set does not cover get the style's own.
QIcon standard(QStyle::StandardPixmap role);

// A Breeze icon by its theme name ("view-refresh"); a null icon when the
// theme lacks it.
QIcon named(const QString& name);

// The Breeze file `name` is drawn from; empty when the theme lacks it.
QString namedFile(const QString& name);

// The theme name behind a standard role; empty for a role the set does not
// cover.
QString standardName(QStyle::StandardPixmap role);

} // namespace icons
