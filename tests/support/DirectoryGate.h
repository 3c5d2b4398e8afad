#ifndef FOLDTALLY_TESTS_DIRECTORY_GATE_H
#define FOLDTALLY_TESTS_DIRECTORY_GATE_H

#include <chrono>
#include <string>

namespace fixture {

// Holds up the opening of every folder called `name` until released, so
// that a test sees a listing while it runs, however fast the machine is.
// It works through the open hook of the test program's own openat (the
// listing's walk opens the folders inside a tree with openat). One gate at
// a time.
class DirectoryGate {
public:
	explicit DirectoryGate(const std::string& name);
	~DirectoryGate();
	DirectoryGate(const DirectoryGate&) = delete;
	DirectoryGate& operator=(const DirectoryGate&) = delete;

	// Whether a thread was held within `timeout`.
	bool WaitUntilReached(std::chrono::seconds timeout);
	// Lets the held threads, and any later ones, through.
	void Release();
};

} // namespace fixture

#endif
