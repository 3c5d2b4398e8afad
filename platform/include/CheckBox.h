#ifndef FOLDTALLY_PLATFORM_CHECK_BOX_H
#define FOLDTALLY_PLATFORM_CHECK_BOX_H

#include <Control.h>

// A labelled box that is ticked (value 1) or not (value 0). A click, or
// Space while it has the focus, toggles it and sends its message.
class BCheckBox : public BControl {
public:
	// (frame, name, label, message, resizingMode, flags), as every control.
	using BControl::BControl;
	~BCheckBox() override;

	void SetValue(int32 value) override;

private:
	void CreateWidget() override;
};

#endif
