#pragma once

// FilePanelDialog: the desktop's file chooser for a file panel window. A non-native QFileDialog
// in which files and folders can be chosen together, several at once (the native choosers offer
// either files or folders); for a save panel, the usual save dialog with a choice of file types:
// choosing one puts its extension on the name, and a name saved without one gets it. Owned by the
// ServerWindow of the panel; main thread only.

#include <QFileDialog>
#include <QStringList>

class QPushButton;

#include "platform/interface/DisplayConnection.h"

class FilePanelDialog : public QFileDialog {
public:
	FilePanelDialog(const FilePanelState& state, const QString& title);
	~FilePanelDialog() override;

	// The absolute paths the user chose; empty after a cancel. A save panel's one path names
	// the file to save, which need not exist.
	QStringList ChosenPaths() const { return fChosen; }
	bool IsSavePanel() const { return fSave; }
	// The index of the file type chosen in a save panel.
	int ChosenFileType() const;

	void accept() override;
	void done(int result) override;
	// The button that chooses; enabled whatever is selected.
	QPushButton* OpenButton() const;

protected:
	bool eventFilter(QObject* watched, QEvent* event) override;

private:
	QStringList SelectedInView() const;
	void KeepOpenEnabled();
	void SetUpSave(const FilePanelState& state);

	bool fSave;
	QStringList fFilters;
	QStringList fExtensions;
	bool fFolders;
	bool fMultiple;
	QStringList fChosen;
};
