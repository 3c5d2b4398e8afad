#ifndef FOLDTALLY_PLATFORM_CONTROL_H
#define FOLDTALLY_PLATFORM_CONTROL_H

#include <memory>
#include <string>

#include <Message.h>
#include <View.h>

// A view that the user works, with a label, a value and the message it sends
// to its window when used.
class BControl : public BView {
public:
	// Takes ownership of `message` (which may be null). BButton and
	// BCheckBox inherit this constructor, and so its defaults.
	BControl(BRect frame, const char* name, const char* label, BMessage* message,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	~BControl() override;

	const char* Label() const;
	int32 Value() const;
	virtual void SetValue(int32 value);
	bool IsEnabled() const;
	virtual void SetEnabled(bool enabled);

	BMessage* Message() const;

	// Sends a copy of `message`, or of the control's own message, to the
	// window, with the fields "when" and "source" added.
	virtual status_t Invoke(BMessage* message = nullptr);

protected:
	// The value as the user set it on screen; the widget already shows it.
	void SetValueFromWidget(int32 value);

private:
	friend class BWindow;

	std::string fLabel;
	int32 fValue = B_CONTROL_OFF;
	bool fEnabled = true;
	std::unique_ptr<BMessage> fMessage;
};

#endif
