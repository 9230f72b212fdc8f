// The application's pictures: the program's icon, the buttons of the toolbars and the icons of
// the measurement windows, drawn from the SVG pictures kept with the resources.
#pragma once

#include <QIcon>
#include <QString>

namespace vornres {

// Our picture `name` (icons/<name>.svg), rendered at the usual icon sizes; a null icon when no
// such picture exists. Needs the GUI application.
QIcon SvgIcon(const QString& name);

// The desktop theme's standard icon `themeName` where the theme has one, else our picture.
QIcon ThemeOrSvgIcon(const QString& themeName, const QString& name);

// The program's own icon.
QIcon ProgramIcon();

}  // namespace vornres
