// The window itself: creating it (a window, an alert or a file panel), its frame, size limits,
// title and showing, and the dispatch of each display operation to its Apply overload.

#include "platform/server/ServerWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <algorithm>
#include <cmath>

#include "platform/interface/InterfaceDefs.h"
#include "platform/server/FilePanelDialog.h"
#include "platform/server/KitConversions.h"
#include "platform/server/MainThread.h"

namespace {

// A size limit in pixels; the kit's "no limit" (a huge size) is Qt's.
int limit_pixels(float size)
{
	if (size >= float(QWIDGETSIZE_MAX - 1))
		return QWIDGETSIZE_MAX;
	return std::clamp(int(std::lround(size)) + 1, 0, QWIDGETSIZE_MAX);
}

QStyle::StandardPixmap alert_pixmap(alert_type type)
{
	if (type == B_WARNING_ALERT)
		return QStyle::SP_MessageBoxWarning;
	if (type == B_STOP_ALERT)
		return QStyle::SP_MessageBoxCritical;
	return QStyle::SP_MessageBoxInformation;
}

} // namespace

ServerWindow::ServerWindow(const display_op::WindowCreate& create,
                           std::function<void()> beforeMenus)
    : QWidget(nullptr), fId(create.window), fTarget(create.target),
      fBeforeMenus(std::move(beforeMenus)), fIsAlert(create.isAlert)
{
	MainThread::AssertCurrent("ServerWindow");
	setAttribute(Qt::WA_DeleteOnClose, false);
	if (create.isFilePanel) {
		CreateFilePanel(create);
		return;
	}
	// A window that cannot be resized keeps the size its frame gives it; the window manager
	// then offers no handles, and an alert no maximize or minimize button either.
	fFixedSize = (create.flags & B_NOT_RESIZABLE) != 0;
	if (fIsAlert) {
		setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
		               Qt::WindowCloseButtonHint);
	}
	setAcceptDrops(true);
	setWindowTitle(from_utf8(create.title));
	SetSizeLimits(create.minWidth, create.maxWidth, create.minHeight, create.maxHeight);
	SetWindowFrame(create.frame);
	if (fIsAlert && create.alertType != B_EMPTY_ALERT)
		AddAlertIcon(create.alertType);
}

ServerWindow::~ServerWindow() = default;

void ServerWindow::CreateFilePanel(const display_op::WindowCreate& create)
{
	fFilePanel = std::make_unique<FilePanelDialog>(create.panel, from_utf8(create.title));
	connect(fFilePanel.get(), &QDialog::finished, this,
	        [this](int result) { PostFilePanelDone(result == QDialog::Accepted); });
}

void ServerWindow::AddAlertIcon(alert_type type)
{
	auto* icon = new QLabel(this);
	icon->setObjectName(QStringLiteral("AlertIcon"));
	icon->setPixmap(style()->standardIcon(alert_pixmap(type)).pixmap(32, 32));
	icon->setGeometry(10, 10, 32, 32);
	icon->lower();
}

QWidget* ServerWindow::PanelWidget() const
{
	return fFilePanel.get();
}

void ServerWindow::Post(BMessage* message)
{
	// Refused only by a window that has gone or is quitting, which has no use for its input.
	(void)fTarget.SendMessage(message);
}

void ServerWindow::Apply(DisplayOp& op)
{
	MainThread::AssertCurrent("ServerWindow::Apply");
	// Row inserts join the pending rows, and so does a change of a pending row; any other
	// operation first sends the pending rows to their list.
	if (auto* insert = std::get_if<display_op::RowsInsert>(&op))
		return Apply(*insert);
	if (auto* change = std::get_if<display_op::RowChange>(&op);
	    change != nullptr && ChangePendingRow(*change))
		return;
	FlushRows();
	fApplying++;
	std::visit([this](auto& kind) { Apply(kind); }, op);
	fApplying--;
}

void ServerWindow::SetWindowFrame(BRect frame)
{
	fFrame = frame;
	if (fFilePanel != nullptr)
		return;
	const QRect wanted = to_qrect(frame);
	if (geometry() == wanted)
		return;
	fApplying++;
	if (fFixedSize)
		setFixedSize(wanted.size());
	setGeometry(wanted);
	fApplying--;
}

void ServerWindow::SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight)
{
	if (fFilePanel != nullptr || fFixedSize)
		return;
	fApplying++;
	setMinimumSize(limit_pixels(minWidth), limit_pixels(minHeight));
	setMaximumSize(limit_pixels(maxWidth), limit_pixels(maxHeight));
	fApplying--;
}

// #pragma mark - operations

void ServerWindow::Apply(const display_op::WindowCreate& create)
{
	// A second snapshot of the same window: take its settings, keep the widgets.
	fTarget = create.target;
	setWindowTitle(from_utf8(create.title));
	SetSizeLimits(create.minWidth, create.maxWidth, create.minHeight, create.maxHeight);
	SetWindowFrame(create.frame);
}

void ServerWindow::Apply(const display_op::WindowShow&)
{
	QWidget* shown = fFilePanel != nullptr ? fFilePanel.get() : static_cast<QWidget*>(this);
	shown->show();
	shown->raise();
}

void ServerWindow::Apply(const display_op::WindowHide&)
{
	if (fFilePanel != nullptr)
		fFilePanel->hide();
	else
		hide();
}

void ServerWindow::Apply(const display_op::WindowClose&)
{
	// The display handles it: it deletes this window.
}

void ServerWindow::Apply(const display_op::WindowTitle& title)
{
	if (fFilePanel != nullptr)
		fFilePanel->setWindowTitle(from_utf8(title.title));
	else
		setWindowTitle(from_utf8(title.title));
}

void ServerWindow::Apply(const display_op::WindowFrame& frame)
{
	SetWindowFrame(frame.frame);
}

void ServerWindow::Apply(const display_op::WindowSizeLimits& limits)
{
	SetSizeLimits(limits.minWidth, limits.maxWidth, limits.minHeight, limits.maxHeight);
}

void ServerWindow::Apply(const display_op::WindowActivate&)
{
	raise();
	activateWindow();
}

void ServerWindow::Apply(const display_op::DefaultButton& button)
{
	if (auto* old = qobject_cast<QPushButton*>(WidgetOf(fDefaultButton)))
		old->setDefault(false);
	fDefaultButton = button.view;
	if (auto* now = qobject_cast<QPushButton*>(WidgetOf(button.view)))
		now->setDefault(true);
}

void ServerWindow::Apply(const display_op::KeyMenuBar& bar)
{
	fKeyMenuBar = bar.view;
}

void ServerWindow::Apply(const display_op::WindowShortcuts& shortcuts)
{
	fShortcuts = shortcuts.keys;
}
