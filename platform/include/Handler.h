#ifndef FOLDTALLY_PLATFORM_HANDLER_H
#define FOLDTALLY_PLATFORM_HANDLER_H

#include <string>

#include <SupportDefs.h>

class BLooper;
class BMessage;

// Something that handles messages in a looper's thread.
class BHandler {
public:
	BHandler(const char* name = nullptr);
	BHandler(const BHandler&) = delete;
	BHandler& operator=(const BHandler&) = delete;
	virtual ~BHandler();

	// Handles one message; this base version hands it to the next handler,
	// and drops it when there is none.
	virtual void MessageReceived(BMessage* message);

	BLooper* Looper() const;
	const char* Name() const;
	void SetName(const char* name);
	BHandler* NextHandler() const;
	void SetNextHandler(BHandler* handler);

private:
	friend class BLooper;
	friend class BView;

	std::string fName;
	BLooper* fLooper = nullptr;
	BHandler* fNextHandler = nullptr;
};

#endif
