/*
 * Gathers a window icon from the desktop theme or, failing that, from the image files shipped with
 * the program.
 */
#include "platform/server/AppIcon.h"

#include <QDir>
#include <QFileInfo>

QIcon AppIcon::Find(const QString& name, const QString& executableFolder)
{
	QIcon icon = QIcon::fromTheme(name);
	if (!icon.isNull())
		return icon;
	return FromOwnFiles(name, executableFolder);
}

QIcon AppIcon::FromOwnFiles(const QString& name, const QString& executableFolder)
{
	// build/app/rummixfinder -> build/share, <prefix>/bin/rummixfinder -> <prefix>/share.
	const QDir theme(executableFolder + QStringLiteral("/../share/icons/hicolor"));
	QIcon icon;
	if (!theme.exists())
		return icon;
	// Each subfolder is one size of the theme, such as 48x48.
	const QStringList sizes = theme.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
	for (const QString& size : sizes) {
		// Every file found goes into the same icon, so Qt can pick the best size when it draws.
		// With no file the icon stays null.
		for (const QString& extension : {QStringLiteral(".png"), QStringLiteral(".svg")}) {
			const QString file = theme.filePath(size + QStringLiteral("/apps/") + name + extension);
			if (QFileInfo(file).isFile())
				icon.addFile(file);
		}
	}
	return icon;
}
