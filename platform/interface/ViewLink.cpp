/*
 * Carries changes both ways between views and widgets: model updates are queued for the display
 * thread, and user actions become messages posted to the view's window. It also holds the child
 * search and the bounds-checked lookup that views and windows share.
 */
#include "ViewLink.h"

#include <cstring>

#include <Message.h>
#include <View.h>
#include <Window.h>

#include "Display.h"

namespace BPrivate {

void UpdateWidget(const std::shared_ptr<ViewLink>& link, std::function<void(Fl_Widget*)> update)
{
	// The queued closure holds the link, not the view, so the link outlives both; if the widget
	// has gone by then, the update is dropped.
	PostToDisplay([link, update = std::move(update)] {
		if (link->widget == nullptr)
			return;
		update(link->widget);
		link->widget->redraw();
	});
}

namespace {

void PostControlMessage(BView* view, BMessage& message)
{
	BWindow* window = view->Window();
	// A view outside a window has no looper to tell, so the message is dropped.
	if (window == nullptr)
		return;
	message.AddPointer("view", view);
	window->PostMessage(&message);
}

} // namespace

void PostControlValue(BView* view, int32 value)
{
	BMessage message(kControlValueChanged);
	message.AddInt32("value", value);
	PostControlMessage(view, message);
}

void PostControlText(BView* view, const char* text)
{
	BMessage message(kControlTextChanged);
	message.AddString("text", text != nullptr ? text : "");
	PostControlMessage(view, message);
}

void PostControlInvoked(BView* view)
{
	BMessage message(kControlInvoked);
	PostControlMessage(view, message);
}

BView* FindViewAmong(const std::vector<BView*>& children, const char* name)
{
	if (name == nullptr)
		return nullptr;
	for (BView* child : children) {
		if (strcmp(child->Name(), name) == 0)
			return child;
		if (BView* found = child->FindView(name))
			return found;
	}
	return nullptr;
}

BView* ViewAt(const std::vector<BView*>& children, int32 index)
{
	if (index < 0 || static_cast<size_t>(index) >= children.size())
		return nullptr;
	return children[index];
}

} // namespace BPrivate
