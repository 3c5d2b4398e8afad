#include <Application.h>

#include <AppDefs.h>

BApplication* be_app = nullptr;

// The signature names the application to the platform's roster, which
// this system does not have.
BApplication::BApplication(const char*) :
	BLooper("application")
{
	be_app = this;
}

BApplication::~BApplication()
{
	if (be_app == this)
		be_app = nullptr;
}

thread_id BApplication::Run()
{
	RunLoop();
	return Thread();
}

void BApplication::Quit()
{
	// The loop runs in the caller of Run(); ending it lets Run() return, and
	// whoever made the application deletes it.
	if (IsLoopThread()) {
		StopLoop();
		return;
	}
	PostMessage(B_QUIT_REQUESTED);
}
