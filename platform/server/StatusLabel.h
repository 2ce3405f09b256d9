#pragma once

// StatusLabel: the widget of a string view (a status line). It shows every text the window
// sends, but tells assistive technologies only about the texts the window announces: to them
// it is a status bar whose text is the last announcement, so a screen reader hears a search's
// final figures and not each count on the way. A text wider than the label is drawn cut short
// with an ellipsis, and shown whole in a tool tip. Main thread only.

#include <QLabel>
#include <QPaintEvent>
#include <QString>

class StatusLabel : public QLabel {
public:
	explicit StatusLabel(QWidget* parent);

	// Makes the text the label's accessible text and reports the change.
	void Announce(const QString& text);
	QString AnnouncedText() const { return fAnnounced; }
	// The text as drawn at the label's width: whole, or cut short with an ellipsis.
	QString ShownText() const;

	// Installs the accessible interface of status labels; once per process, any number of
	// calls.
	static void InstallAccessibility();

protected:
	void paintEvent(QPaintEvent* event) override;
	bool event(QEvent* event) override;

private:
	QString fAnnounced;
};
