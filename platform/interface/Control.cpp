/*
 * Keeps the state that controls share: label, value, enabled flag and message. SetValue() and
 * SetEnabled() pass a change on towards the screen, while Invoke() posts the message to the
 * window.
 */
#include <Control.h>

#include <FL/Fl_Widget.H>

#include <OS.h>
#include <Window.h>

#include "ViewLink.h"

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
	uint32 resizingMode, uint32 flags) :
	BView(frame, name, resizingMode, flags),
	fLabel(label != nullptr ? label : ""),
	fMessage(message)
{
}

BControl::~BControl() = default;

const char* BControl::Label() const
{
	return fLabel.c_str();
}

int32 BControl::Value() const
{
	return fValue;
}

void BControl::SetValue(int32 value)
{
	fValue = value;
	Invalidate();
}

bool BControl::IsEnabled() const
{
	return fEnabled;
}

void BControl::SetEnabled(bool enabled)
{
	fEnabled = enabled;
	BPrivate::UpdateWidget(Link(), [enabled](Fl_Widget* widget) {
		if (enabled)
			widget->activate();
		else
			widget->deactivate();
	});
}

BMessage* BControl::Message() const
{
	return fMessage.get();
}

status_t BControl::Invoke(BMessage* message)
{
	if (message == nullptr)
		message = fMessage.get();
	if (message == nullptr)
		return B_BAD_VALUE;
	BWindow* window = Window();
	if (window == nullptr)
		return B_BAD_VALUE;
	// The fields go into a copy, so repeated calls do not pile them up in the control's own
	// message.
	BMessage copy(*message);
	copy.AddInt64("when", system_time());
	copy.AddPointer("source", this);
	return window->PostMessage(&copy);
}

// Only stores the value, without the redraw that SetValue() asks for.
void BControl::SetValueFromWidget(int32 value)
{
	fValue = value;
}
