#ifndef FOLDTALLY_TESTS_OPEN_GATE_H
#define FOLDTALLY_TESTS_OPEN_GATE_H

// A way into the walk from outside: this test program defines openat
// itself, which every library in the process then calls instead of the C
// library's. While a hook is set, it is called with the name of every entry
// opened relative to a folder (a folder of the walk, mostly) before the open
// happens, in the opening thread; it may change the tree, cancel, or wait.

#include <functional>

namespace fixture {

void SetOpenHook(std::function<void(const char* name)> hook);
void ClearOpenHook();

// Sets the hook for as long as the object lives.
class OpenHook {
public:
	explicit OpenHook(std::function<void(const char* name)> hook) { SetOpenHook(std::move(hook)); }
	~OpenHook() { ClearOpenHook(); }
	OpenHook(const OpenHook&) = delete;
	OpenHook& operator=(const OpenHook&) = delete;
};

} // namespace fixture

#endif
