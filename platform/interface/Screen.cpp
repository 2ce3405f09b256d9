#include "platform/interface/Screen.h"

#include "platform/interface/DisplayConnection.h"
#include "platform/interface/Window.h"

namespace {

// The screen assumed when no display can say: a common laptop size.
constexpr BRect kFallbackFrame(0, 0, 1279, 799);

} // namespace

BScreen::BScreen(BWindow* window) : fWindowId(window != nullptr ? window->DisplayId() : 0)
{
}

BRect BScreen::Frame() const
{
	std::shared_ptr<DisplayConnection> connection = display_connection();
	BRect frame;
	if (connection != nullptr && connection->GetScreenFrame(fWindowId, &frame) == B_OK &&
	    frame.IsValid())
		return frame;
	return kFallbackFrame;
}
