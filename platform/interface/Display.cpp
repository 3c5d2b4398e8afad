#include "Display.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <dlfcn.h>
#include <errno.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "ScriptTextDriver.h"
#include "WindowIcon.h"
#include "WidgetLook.h"

namespace BPrivate {

namespace {

enum class DisplayState {
	kStopped,
	kStarting,
	kRunning
};

// What the display thread shares with the others. It is made once and never
// destroyed: the display thread runs until the process ends, and must not
// meet destroyed objects while exit() runs the static destructors.
struct DisplayShared {
	std::mutex lock;
	std::condition_variable stateChanged;
	DisplayState state = DisplayState::kStopped;
	std::string failure;
	std::thread::id displayThread;
	std::deque<std::function<void()>> tasks;
};

DisplayShared& Shared()
{
	static DisplayShared* shared = new DisplayShared;
	return *shared;
}

// The add-on that uses this library may be unloaded while the display
// thread still runs in its event loop; the library must then stay.
void KeepLibraryLoaded()
{
	Dl_info info {};
	if (dladdr(reinterpret_cast<void*>(&KeepLibraryLoaded), &info) == 0
		|| info.dli_fname == nullptr)
		return;
	// Not closed on purpose: this reference keeps the library for good.
	dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

void RunPendingTasks()
{
	std::deque<std::function<void()>> tasks;
	{
		std::lock_guard guard(Shared().lock);
		tasks.swap(Shared().tasks);
	}
	for (auto& task : tasks)
		task();
}

// A window that is shown takes the keyboard focus, as the platform's do.
// Window managers focus new windows themselves; without one (a bare X
// server) the focus would stay wherever the pointer is.
int FocusMappedWindow(void* event, void*)
{
	auto* xEvent = static_cast<XEvent*>(event);
	if (xEvent->type != MapNotify)
		return 0;
	Fl_Window* window = fl_find(xEvent->xmap.window);
	if (window != nullptr && window->parent() == nullptr && window->visible()) {
		XSetInputFocus(fl_display, xEvent->xmap.window, RevertToPointerRoot, CurrentTime);
	}
	return 0;
}

void SetUpToolkit()
{
	Fl::add_system_handler(FocusMappedWindow, nullptr);
	// Window managers and desktop entries know the program's windows by
	// their class; FLTK makes "Foldtally" of it for the class part.
	Fl_Window::default_xclass(kWindowClassName);
	ScriptTextDriver::Install();
	Fl::scheme("gtk+");
	Fl::background(kViewGrey.red, kViewGrey.green, kViewGrey.blue);
	Fl::visible_focus(1);
	Fl::option(Fl::OPTION_VISIBLE_FOCUS, true);
	SetUpPlainFont();
}

void ReportStart(DisplayState state, const std::string& failure)
{
	std::lock_guard guard(Shared().lock);
	Shared().state = state;
	Shared().failure = failure;
	Shared().stateChanged.notify_all();
}

void DisplayMain()
{
	const char* name = getenv("DISPLAY");
	if (name == nullptr || name[0] == '\0') {
		ReportStart(DisplayState::kStopped, "there is no display (DISPLAY is not set)");
		return;
	}
	::Display* connection = XOpenDisplay(nullptr);
	if (connection == nullptr) {
		ReportStart(DisplayState::kStopped,
			std::string("cannot open the display \"") + name + "\"");
		return;
	}
	KeepLibraryLoaded();
	fl_open_display(connection);
	// Taking FLTK's lock once makes Fl::awake() wake this loop from the other
	// threads; the loop itself gives the lock up while it waits.
	Fl::lock();
	SetUpToolkit();
	ReportStart(DisplayState::kRunning, std::string());
	for (;;) {
		RunPendingTasks();
		Fl::wait(1e20);
	}
}

const char* ProgramName()
{
	return program_invocation_short_name != nullptr ? program_invocation_short_name : "foldtally";
}

} // namespace

status_t StartDisplay(const char* what)
{
	std::unique_lock guard(Shared().lock);
	Shared().stateChanged.wait(guard, [] { return Shared().state != DisplayState::kStarting; });
	if (Shared().state == DisplayState::kRunning)
		return B_OK;
	Shared().state = DisplayState::kStarting;
	std::thread thread(DisplayMain);
	Shared().displayThread = thread.get_id();
	thread.detach();
	Shared().stateChanged.wait(guard, [] { return Shared().state != DisplayState::kStarting; });
	if (Shared().state == DisplayState::kRunning)
		return B_OK;
	std::fprintf(stderr, "%s: cannot show \"%s\": %s\n", ProgramName(), what != nullptr ? what : "",
		Shared().failure.c_str());
	return B_ERROR;
}

bool IsDisplayRunning()
{
	std::lock_guard guard(Shared().lock);
	return Shared().state == DisplayState::kRunning;
}

bool InDisplayThread()
{
	std::lock_guard guard(Shared().lock);
	return Shared().state == DisplayState::kRunning
		&& std::this_thread::get_id() == Shared().displayThread;
}

void PostToDisplay(std::function<void()> task)
{
	{
		std::lock_guard guard(Shared().lock);
		if (Shared().state != DisplayState::kRunning)
			return;
		Shared().tasks.push_back(std::move(task));
	}
	Fl::awake();
}

void RunOnDisplay(const std::function<void()>& task)
{
	if (InDisplayThread()) {
		task();
		return;
	}
	std::mutex doneLock;
	std::condition_variable doneChanged;
	bool done = false;
	PostToDisplay([&] {
		task();
		std::lock_guard guard(doneLock);
		done = true;
		doneChanged.notify_all();
	});
	if (!IsDisplayRunning())
		return;
	std::unique_lock guard(doneLock);
	doneChanged.wait(guard, [&] { return done; });
}

} // namespace BPrivate
