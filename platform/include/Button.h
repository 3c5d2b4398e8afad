#ifndef FOLDTALLY_PLATFORM_BUTTON_H
#define FOLDTALLY_PLATFORM_BUTTON_H

#include <Control.h>

// A push button that sends its message when pressed. The window's default
// button is drawn with a heavier frame and is pressed by Enter.
class BButton : public BControl {
public:
	// (frame, name, label, message, resizingMode, flags), as every control.
	using BControl::BControl;
	~BButton() override;

	// Makes this button its window's default button (or stops it being so).
	// Works before the button is attached: it takes effect when it is.
	virtual void MakeDefault(bool isDefault);
	bool IsDefault() const;

private:
	friend class BWindow;

	void CreateWidget() override;

	bool fWantsDefault = false;
};

#endif
