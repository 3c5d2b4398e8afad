#ifndef FOLDTALLY_TESTS_WALKED_TREE_H
#define FOLDTALLY_TESTS_WALKED_TREE_H

// A model of a tree made with plain POSIX calls (opendir, lstat, readlink),
// apart from the walk under test: its entries in pre-order, each folder's
// in the directory's own order.

#include <string>
#include <sys/stat.h>
#include <vector>

namespace fixture {

struct WalkedEntry {
	std::string path; // relative to the root
	std::string name;
	struct stat info;
	bool looked; // lstat worked
	std::string target;
	int depth;
};

// Every entry below `root`; folders that cannot be read list nothing below.
std::vector<WalkedEntry> WalkModel(const std::string& root);

} // namespace fixture

#endif
