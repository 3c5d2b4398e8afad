#ifndef FOLDTALLY_PLATFORM_HANDLER_H
#define FOLDTALLY_PLATFORM_HANDLER_H

#include <string>

#include <SupportDefs.h>

class BMessage;

// Something that handles messages in a looper's thread.
class BHandler {
public:
	BHandler(const char* name = nullptr);
	BHandler(const BHandler&) = delete;
	BHandler& operator=(const BHandler&) = delete;
	virtual ~BHandler();

	// Handles one message; this base version drops it.
	virtual void MessageReceived(BMessage* message);

	const char* Name() const;

private:
	std::string fName;
};

#endif
