#include "platform/server/FilePanelDialog.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

#include "platform/server/MainThread.h"

FilePanelDialog::FilePanelDialog(const FilePanelState& state, const QString& title)
    : fSave(state.mode == B_SAVE_PANEL),
      fFolders(!fSave && (state.nodeFlavors & B_DIRECTORY_NODE) != 0),
      fMultiple(!fSave && state.allowMultipleSelection)
{
	MainThread::AssertCurrent("FilePanelDialog");
	// Only our own dialog lets files and folders be chosen together.
	setOption(QFileDialog::DontUseNativeDialog, true);
	setAcceptMode(QFileDialog::AcceptOpen);
	if (fSave) {
		SetUpSave(state);
	} else if (fFolders) {
		setFileMode(QFileDialog::Directory);
		setOption(QFileDialog::ShowDirsOnly, false);
		// The folder mode's own words ("Directory", "Choose") would say folders only.
		setNameFilter(QStringLiteral("Files and folders (*)"));
		setLabelText(QFileDialog::FileName, QStringLiteral("Name:"));
		setLabelText(QFileDialog::FileType, QStringLiteral("Show:"));
		setLabelText(QFileDialog::Accept, QStringLiteral("Open"));
	} else {
		setFileMode(fMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
	}
	const QAbstractItemView::SelectionMode mode =
	    fMultiple ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
	for (const char* name : {"listView", "treeView"}) {
		if (auto* view = findChild<QAbstractItemView*>(QLatin1String(name)))
			view->setSelectionMode(mode);
	}
	if (fFolders)
		KeepOpenEnabled();
	// After the file mode, which puts the dialog's own default title ("Find Directory") in.
	setWindowTitle(title.isEmpty() ? (fSave ? QStringLiteral("Save") : QStringLiteral("Open"))
	                               : title);
	const QString start = QString::fromUtf8(state.directory.String());
	setDirectory(start.isEmpty() || !QFileInfo(start).isDir() ? QDir::homePath() : start);
	if (fSave && !state.saveText.IsEmpty())
		selectFile(QString::fromUtf8(state.saveText.String()));
	setModal(false);
}

void FilePanelDialog::SetUpSave(const FilePanelState& state)
{
	setAcceptMode(QFileDialog::AcceptSave);
	setFileMode(QFileDialog::AnyFile);
	for (const auto& [label, extension] : state.fileTypes) {
		const QString suffix = QString::fromUtf8(extension.String());
		fFilters.append(QStringLiteral("%1 (*.%2)").arg(QString::fromUtf8(label.String()), suffix));
		fExtensions.append(suffix);
	}
	if (fFilters.isEmpty())
		return;
	setNameFilters(fFilters);
	const int chosen = std::clamp(int(state.fileType), 0, int(fFilters.size()) - 1);
	selectNameFilter(fFilters[chosen]);
}

int FilePanelDialog::ChosenFileType() const
{
	return std::max(0, int(fFilters.indexOf(selectedNameFilter())));
}

FilePanelDialog::~FilePanelDialog() = default;

QPushButton* FilePanelDialog::OpenButton() const
{
	auto* box = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
	return box != nullptr ? box->button(QDialogButtonBox::Open) : nullptr;
}

void FilePanelDialog::KeepOpenEnabled()
{
	// In its folder mode the dialog disables Open while only files are selected; here files
	// may be chosen alone too (and nothing selected opens the folder shown).
	QPushButton* open = OpenButton();
	if (open == nullptr)
		return;
	open->installEventFilter(this);
}

bool FilePanelDialog::eventFilter(QObject* watched, QEvent* event)
{
	if (event->type() == QEvent::EnabledChange && watched == OpenButton() &&
	    !OpenButton()->isEnabled()) {
		// Waits for the next turn of the event loop, so that the code disabling the button has
		// finished. The change this causes finds the button enabled and schedules nothing more.
		// With this as context, the call is dropped if the dialog goes first.
		QTimer::singleShot(0, this, [this] {
			if (QPushButton* open = OpenButton())
				open->setEnabled(true);
		});
	}
	return QFileDialog::eventFilter(watched, event);
}

QStringList FilePanelDialog::SelectedInView() const
{
	auto* model = findChild<QFileSystemModel*>();
	QStringList paths;
	if (model == nullptr)
		return paths;
	for (const char* name : {"listView", "treeView"}) {
		auto* view = findChild<QAbstractItemView*>(QLatin1String(name));
		// Only a view on display counts; the selection of a hidden one is ignored.
		if (view == nullptr || !view->isVisible() || view->selectionModel() == nullptr)
			continue;
		for (const QModelIndex& index : view->selectionModel()->selectedRows()) {
			// The views show the model through a proxy when one is set.
			QModelIndex source = index;
			if (index.model() != model && proxyModel() != nullptr)
				source = proxyModel()->mapToSource(index);
			const QString path = model->filePath(source);
			if (!path.isEmpty() && !paths.contains(path))
				paths.append(path);
		}
	}
	return paths;
}

void FilePanelDialog::accept()
{
	if (fSave) {
		// A name without an extension gets the chosen type's (choosing a type replaces the
		// name's own). Then the dialog's own: a folder's name enters it, an existing file asks
		// first.
		if (!fExtensions.isEmpty())
			setDefaultSuffix(fExtensions[ChosenFileType()]);
		QFileDialog::accept();
		return;
	}
	QStringList paths = SelectedInView();
	if (paths.isEmpty()) {
		// A typed name, relative to the folder shown; with nothing at all, the folder itself.
		auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
		const QString typed = edit != nullptr ? edit->text().trimmed() : QString();
		const QString path =
		    typed.isEmpty() ? directory().absolutePath() : directory().absoluteFilePath(typed);
		if (!QFileInfo::exists(path))
			return;
		if (QFileInfo(path).isDir() && !fFolders && !typed.isEmpty()) {
			setDirectory(path);
			return;
		}
		paths.append(QFileInfo(path).absoluteFilePath());
	}
	if (!fMultiple && paths.size() > 1)
		paths = paths.mid(0, 1);
	fChosen = paths;
	QDialog::accept();
}

void FilePanelDialog::done(int result)
{
	if (fSave && result == QDialog::Accepted && fChosen.isEmpty())
		fChosen = selectedFiles().mid(0, 1);
	QFileDialog::done(result);
}
