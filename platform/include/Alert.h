#ifndef FOLDTALLY_PLATFORM_ALERT_H
#define FOLDTALLY_PLATFORM_ALERT_H

#include <string>
#include <vector>

#include <InterfaceDefs.h>
#include <Window.h>

// A modal message with an icon and up to three buttons.
class BAlert : public BWindow {
public:
	BAlert(const char* title, const char* text, const char* button0, const char* button1 = nullptr,
		const char* button2 = nullptr, button_width width = B_WIDTH_AS_USUAL,
		alert_type type = B_INFO_ALERT);
	~BAlert() override;

	// Shows the alert and returns, once the user has dismissed it, the index
	// of the button used (Enter presses the last button). The alert deletes
	// itself. Works from any thread, with or without an application object;
	// without a display it says so on the error output and returns -1.
	int32 Go();

	const char* Text() const;
	int32 CountButtons() const;
	const char* ButtonLabel(int32 index) const;
	alert_type Type() const;
	button_width ButtonWidth() const;

private:
	std::string fText;
	std::vector<std::string> fButtons;
	button_width fButtonWidth;
	alert_type fType;
};

#endif
