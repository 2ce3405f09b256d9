#pragma once

// AppIcon: the program's icon for its windows. The desktop's icon theme is asked first, as for
// an installed program; when it has none (a program run from its build folder, or installed
// where the theme is not looked for), the icon files that came with the program are taken from
// share/icons/hicolor beside the folder of the executable, in the theme's own layout. Main
// thread only (icons).

#include <QIcon>
#include <QString>

class AppIcon {
public:
	// The icon called `name`; a null icon when neither the theme nor the program's own files
	// have it. executableFolder: the folder the running executable is in.
	static QIcon Find(const QString& name, const QString& executableFolder);
	// Only the program's own files, for the same name and folder.
	static QIcon FromOwnFiles(const QString& name, const QString& executableFolder);
};
