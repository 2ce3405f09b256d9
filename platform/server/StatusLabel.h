#pragma once

// StatusLabel: the widget of a string view (a status line). It shows every text the window
// sends, but tells assistive technologies only about the texts the window announces: to them
// it is a status bar whose text is the last announcement, so a screen reader hears a search's
// final figures and not each count on the way. Main thread only.

#include <QLabel>
#include <QString>

class StatusLabel : public QLabel {
public:
	explicit StatusLabel(QWidget* parent);

	// Makes the text the label's accessible text and reports the change.
	void Announce(const QString& text);
	QString AnnouncedText() const { return fAnnounced; }

	// Installs the accessible interface of status labels; once per process, any number of
	// calls.
	static void InstallAccessibility();

private:
	QString fAnnounced;
};
