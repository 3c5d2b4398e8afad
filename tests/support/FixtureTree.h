#ifndef FOLDTALLY_TESTS_FIXTURE_TREE_H
#define FOLDTALLY_TESTS_FIXTURE_TREE_H

// Builders for the directory trees the listing tests read. Everything here is
// plain POSIX so that the expectations never go through the code under test.

#include <ctime>
#include <string>
#include <sys/types.h>
#include <vector>

namespace fixture {

// A fresh folder from mkdtemp, removed with everything in it when the object
// goes away. The folder is made readable for everyone, so that a child that
// dropped its privileges can still read the tree.
class TempDir {
public:
	explicit TempDir(const char* tag = "foldtally");
	~TempDir();
	TempDir(const TempDir&) = delete;
	TempDir& operator=(const TempDir&) = delete;

	const std::string& Path() const { return fPath; }
	std::string operator/(const std::string& name) const { return fPath + "/" + name; }

private:
	std::string fPath;
};

void WriteFile(const std::string& path, const std::string& content = "");
void MakeSparseFile(const std::string& path, off_t size);
void MakeDir(const std::string& path, mode_t mode = 0755);
void MakeLink(const std::string& target, const std::string& path);
// Sets an entry's own modification time (a link's own, not its target's).
void SetModificationTime(const std::string& path, time_t when);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);

// The names of a directory in the order readdir yields them, "." and ".."
// left out.
std::vector<std::string> ReadDirOrder(const std::string& path);
// The same, keeping only the entries that are not symbolic links.
std::vector<std::string> ReadDirOrderWithoutLinks(const std::string& path);

// Builds `spec` below `root`. One entry per line; the indentation (two
// spaces a level) gives the nesting. "name/" is a directory, "name -> target"
// a symbolic link, "name = text" a file holding text, anything else an empty
// file. Used where the order of entries does not matter.
void BuildTree(const std::string& root, const std::string& spec);

enum class Kind {
	kFile,
	kDirectory,
	kLink
};

struct EntrySpec {
	Kind kind;
	std::string base; // "a.txt": attempts are named "a.txt", "a-1.txt", ...
	std::string target = ""; // for links
};

// Creates the entries in `directory` so that readdir yields them in the
// order given, and returns the names they got. The order of a directory is
// the file system's (a hash of the name on ext4, the creation order on
// others), so both the names and the creation order are varied until it
// fits. Directories are created empty.
std::vector<std::string> CreateInOrder(const std::string& directory,
	const std::vector<EntrySpec>& entries);

// Removes a tree of any depth, working from directory handles only, so that
// paths longer than PATH_MAX are no obstacle. Unreadable folders are opened
// up first. Returns false when anything stayed behind.
bool RemoveTree(const std::string& path);

// A chain of `depth` nested directories named `name` below `root`, with an
// empty file `leaf` at the bottom when leaf is not empty. Built with
// mkdirat/openat since its paths go far beyond PATH_MAX.
void BuildDeepChain(const std::string& root, int depth, const std::string& name,
	const std::string& leaf);

// The entry's own times (a link's own): the birth time when the file
// system keeps one, else the modification time; and the modification time.
struct EntryTimes {
	time_t creation;
	time_t modification;
	off_t size;
};
EntryTimes TimesOf(const std::string& path);

// The C library's text for a time, its 24 characters without the line feed.
std::string Ctime24(time_t when);

// Splits after every line feed; each piece keeps its line feed.
std::vector<std::string> SplitLines(const std::string& text);

// The characters of a UTF-8 text, however many bytes each takes (a stray
// byte counts as one): the columns it fills on a terminal, say.
size_t CharacterCount(const std::string& text);

} // namespace fixture

#endif
