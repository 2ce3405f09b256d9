#include "platform/server/StatusLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace {

// What a status label is to assistive technologies: a status bar with a fixed name, whose text
// (and value) is the last announced text rather than what is drawn.
class StatusLabelAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
	explicit StatusLabelAccessible(StatusLabel* label)
	    : QAccessibleWidget(label, QAccessible::StatusBar)
	{
	}

	QString text(QAccessible::Text kind) const override
	{
		switch (kind) {
		case QAccessible::Name:
			return Label()->accessibleName();
		case QAccessible::Description:
			return Label()->accessibleDescription();
		case QAccessible::Value:
			return Label()->AnnouncedText();
		default:
			return QAccessibleWidget::text(kind);
		}
	}

	void* interface_cast(QAccessible::InterfaceType type) override
	{
		if (type == QAccessible::TextInterface)
			return static_cast<QAccessibleTextInterface*>(this);
		return QAccessibleWidget::interface_cast(type);
	}

	// A read-only text without selection or caret.
	void selection(int, int* startOffset, int* endOffset) const override
	{
		*startOffset = 0;
		*endOffset = 0;
	}
	int selectionCount() const override { return 0; }
	void addSelection(int, int) override {}
	void removeSelection(int) override {}
	void setSelection(int, int, int) override {}
	int cursorPosition() const override { return 0; }
	void setCursorPosition(int) override {}
	QString text(int startOffset, int endOffset) const override
	{
		const QString all = Label()->AnnouncedText();
		if (endOffset < 0 || endOffset > all.size())
			endOffset = int(all.size());
		startOffset = std::clamp(startOffset, 0, endOffset);
		return all.mid(startOffset, endOffset - startOffset);
	}
	int characterCount() const override { return int(Label()->AnnouncedText().size()); }
	QRect characterRect(int) const override { return QRect(); }
	int offsetAtPoint(const QPoint&) const override { return -1; }
	void scrollToSubstring(int, int) override {}
	QString attributes(int, int* startOffset, int* endOffset) const override
	{
		*startOffset = 0;
		*endOffset = characterCount();
		return QString();
	}

private:
	StatusLabel* Label() const { return static_cast<StatusLabel*>(widget()); }
};

QAccessibleInterface* status_label_factory(const QString&, QObject* object)
{
	// Asked for each class of an object in turn; a status label is one whatever the name.
	if (auto* label = dynamic_cast<StatusLabel*>(object))
		return new StatusLabelAccessible(label);
	return nullptr;
}

} // namespace

StatusLabel::StatusLabel(QWidget* parent) : QLabel(parent)
{
	InstallAccessibility();
	setTextFormat(Qt::PlainText);
	// A fixed accessible name keeps QLabel from reporting every drawn text as a new name.
	setAccessibleName(QStringLiteral("Status"));
}

void StatusLabel::Announce(const QString& text)
{
	const QString old = fAnnounced;
	fAnnounced = text;
	if (!QAccessible::isActive())
		return;
	QAccessibleTextUpdateEvent update(this, 0, old, text);
	QAccessible::updateAccessibility(&update);
	QAccessibleValueChangeEvent value(this, text);
	QAccessible::updateAccessibility(&value);
}

QString StatusLabel::ShownText() const
{
	return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void StatusLabel::paintEvent(QPaintEvent* /*event*/)
{
	// The label's own drawing would cut a long line off mid-word at the edge, with no sign
	// that there is more.
	QPainter painter(this);
	const int flags = int(QStyle::visualAlignment(layoutDirection(), alignment()));
	style()->drawItemText(&painter, contentsRect(), flags, palette(), isEnabled(), ShownText(),
	                      foregroundRole());
}

bool StatusLabel::event(QEvent* event)
{
	if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && ShownText() != text()) {
		QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
		return true;
	}
	return QLabel::event(event);
}

void StatusLabel::InstallAccessibility()
{
	static const bool installed = [] {
		QAccessible::installFactory(status_label_factory);
		return true;
	}();
	(void)installed;
}
