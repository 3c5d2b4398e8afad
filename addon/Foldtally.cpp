#include "Foldtally.h"

#include <Alert.h>
#include <AppDefs.h>

namespace {

constexpr const char* kSignature = "application/x-vnd.Foldtally";

} // namespace

Foldtally::Foldtally() :
	BApplication(kSignature)
{
	(new BAlert("Alert", "This application is a Tracker Add-on, you can't launch it this way.",
		 "Oups...", nullptr, nullptr, B_WIDTH_FIXED, B_INFO_ALERT))
		->Go();
	// Run(), called next, handles the request and returns.
	PostMessage(B_QUIT_REQUESTED);
}

Foldtally::~Foldtally() = default;
