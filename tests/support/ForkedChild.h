#ifndef FOLDTALLY_TESTS_FORKED_CHILD_H
#define FOLDTALLY_TESTS_FORKED_CHILD_H

// Running code in a forked child, set up as a test asks: as nobody, with
// low limits, in a chroot.

#include <functional>
#include <string>

namespace fixture {

struct ChildSetup {
	bool asNobody = false; // drop to uid/gid 65534 with no extra groups
	long fileLimit = 0; // when not 0, the soft RLIMIT_NOFILE
	long processLimit = 0; // when not 0, RLIMIT_NPROC (counts only as nobody)
	std::string chrootTo; // when not empty, chroot there and chdir("/")
};

// What a forked child handed back. `ran` is false when the child could not
// be set up as asked (skipReason says why) or died (failure says how).
struct ChildResult {
	bool ran = false;
	std::string output;
	std::string skipReason;
	std::string failure;
};

// Forks, sets the child up, runs `body` there and returns the text it
// produced, passed back through a pipe (so the result does not depend on
// anybody's waiting for the child). No test assertion may run in the body.
ChildResult RunInChild(const ChildSetup& setup, const std::function<std::string()>& body);

} // namespace fixture

#endif
