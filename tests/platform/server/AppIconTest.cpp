// The program's window icon: from the theme when it has one, else from the program's own icon
// files beside the folder it runs from, as in its build folder.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include "platform/server/AppIcon.h"

namespace {

// A folder laid out like a build or a prefix: bin/ and share/icons/hicolor/<size>/apps/.
struct ProgramFolder {
	QTemporaryDir root;

	QString Bin() const { return root.filePath(QStringLiteral("bin")); }

	void AddIcon(const QString& name, int size)
	{
		const QString folder =
		    root.filePath(QStringLiteral("share/icons/hicolor/%1x%1/apps").arg(size));
		ASSERT_TRUE(QDir().mkpath(folder));
		QImage image(size, size, QImage::Format_ARGB32);
		image.fill(Qt::darkCyan);
		ASSERT_TRUE(image.save(folder + QStringLiteral("/") + name + QStringLiteral(".png")));
	}
};

} // namespace

TEST(AppIconTest, WithoutAThemeIconTheProgramsOwnFilesAreTaken)
{
	// A name no theme has, as the program's is in a build folder.
	const QString name = QStringLiteral("org.quorvane.Rummixfinder.app-icon-test");
	ProgramFolder folder;
	ASSERT_TRUE(folder.root.isValid());
	ASSERT_TRUE(QDir().mkpath(folder.Bin()));
	ASSERT_TRUE(QIcon::fromTheme(name).isNull());
	EXPECT_TRUE(AppIcon::Find(name, folder.Bin()).isNull()) << "an icon out of nothing";

	folder.AddIcon(name, 16);
	folder.AddIcon(name, 32);
	folder.AddIcon(QStringLiteral("another.program"), 48);
	const QIcon icon = AppIcon::Find(name, folder.Bin());
	ASSERT_FALSE(icon.isNull());
	const QList<QSize> sizes = icon.availableSizes();
	EXPECT_TRUE(sizes.contains(QSize(16, 16)));
	EXPECT_TRUE(sizes.contains(QSize(32, 32)));
	EXPECT_FALSE(sizes.contains(QSize(48, 48))) << "another program's icon was taken";
}
