#pragma once

// FilePanelDialog: the desktop's file chooser for a file panel window. A non-native QFileDialog
// in which files and folders can be chosen together, several at once (the native choosers offer
// either files or folders). Owned by the ServerWindow of the panel; main thread only.

#include <QFileDialog>
#include <QStringList>

class QPushButton;

#include "platform/interface/DisplayConnection.h"

class FilePanelDialog : public QFileDialog {
public:
	FilePanelDialog(const FilePanelState& state, const QString& title);
	~FilePanelDialog() override;

	// The absolute paths the user chose; empty after a cancel.
	QStringList ChosenPaths() const { return fChosen; }
	// Chooses the given entries as if the user had selected them and pressed Open (tests).
	void ChooseForTesting(const QStringList& paths);

	void accept() override;
	// The button that chooses; enabled whatever is selected.
	QPushButton* OpenButton() const;

protected:
	bool eventFilter(QObject* watched, QEvent* event) override;

private:
	QStringList SelectedInView() const;
	void KeepOpenEnabled();

	bool fFolders;
	bool fMultiple;
	QStringList fChosen;
};
