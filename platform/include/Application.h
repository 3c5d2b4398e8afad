#ifndef FOLDTALLY_PLATFORM_APPLICATION_H
#define FOLDTALLY_PLATFORM_APPLICATION_H

#include <Looper.h>

// The application object: a looper whose loop runs in the thread that calls
// Run(), usually main's.
class BApplication : public BLooper {
public:
	BApplication(const char* signature);
	~BApplication() override;

	// Handles the posted messages until a quit request is accepted; returns
	// the id of the calling thread.
	thread_id Run() override;
	// Ends Run() once the message being handled is done; the object stays.
	void Quit() override;
};

// The one application object of the program, or null.
extern BApplication* be_app;

#endif
