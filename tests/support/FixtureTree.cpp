/*
 * Makes, reads back and removes directory trees on disk for the tests. The makers throw through
 * one shared helper when a system call fails, while the removal answers with a bool, which the
 * destructor of the temporary folder ignores. Deep trees are built and removed through directory
 * handles that step one level at a time. Creating entries in a wanted order joins the parts: it
 * makes a set, reads the directory back, and on a mismatch removes the set and tries other names.
 */
#include "FixtureTree.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fixture {

namespace {

// Takes the reason from errno, so it must be called right after the failed call, with no cleanup
// between them.
[[noreturn]] void Fail(const std::string& what)
{
	throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Puts the number before the first dot, so that "a.tar.gz" becomes "a-2.tar.gz" at attempt 2. A
// name with no dot or with a leading one gets it at the end: ".rc" becomes ".rc-2". Attempt 0
// keeps the base.
std::string WithSuffix(const std::string& base, int attempt)
{
	if (attempt == 0)
		return base;
	std::string::size_type dot = base.find('.');
	std::string suffix = "-" + std::to_string(attempt);
	if (dot == std::string::npos || dot == 0)
		return base + suffix;
	return base.substr(0, dot) + suffix + base.substr(dot);
}

void CreateOne(const std::string& directory, const EntrySpec& spec, const std::string& name)
{
	std::string path = directory + "/" + name;
	switch (spec.kind) {
		case Kind::kFile:
			WriteFile(path);
			break;
		case Kind::kDirectory:
			MakeDir(path);
			break;
		case Kind::kLink:
			MakeLink(spec.target, path);
			break;
	}
}

// Names of the directory open at fd, without "." and "..".
std::vector<std::string> NamesAt(int fd)
{
	// A second open of the same folder has its own read position, so each call lists from the
	// start, and closedir leaves the caller's fd open.
	int copy = openat(fd, ".", O_RDONLY | O_DIRECTORY);
	if (copy < 0)
		return {};
	DIR* dir = fdopendir(copy);
	if (dir == nullptr) {
		close(copy);
		return {};
	}
	std::vector<std::string> names;
	while (dirent* entry = readdir(dir)) {
		if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
			names.emplace_back(entry->d_name);
	}
	closedir(dir);
	return names;
}

} // namespace

TempDir::TempDir(const char* tag)
{
	const char* base = std::getenv("TMPDIR");
	std::string pattern =
		std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + tag + "-XXXXXX";
	std::vector<char> buffer(pattern.begin(), pattern.end());
	buffer.push_back('\0');
	if (mkdtemp(buffer.data()) == nullptr)
		Fail("mkdtemp " + pattern);
	// The canonical path, so that lengths and depths worked out from it
	// match those of the absolute paths the listing takes.
	char* real = realpath(buffer.data(), nullptr);
	fPath = real != nullptr ? real : buffer.data();
	std::free(real);
	chmod(fPath.c_str(), 0755);
}

TempDir::~TempDir()
{
	RemoveTree(fPath);
}

void WriteFile(const std::string& path, const std::string& content)
{
	FILE* file = std::fopen(path.c_str(), "w");
	if (file == nullptr)
		Fail("fopen " + path);
	if (!content.empty() && std::fwrite(content.data(), 1, content.size(), file) != content.size())
		Fail("fwrite " + path);
	if (std::fclose(file) != 0)
		Fail("fclose " + path);
}

void MakeSparseFile(const std::string& path, off_t size)
{
	WriteFile(path);
	if (truncate(path.c_str(), size) != 0)
		Fail("truncate " + path);
}

void MakeDir(const std::string& path, mode_t mode)
{
	if (mkdir(path.c_str(), mode) != 0)
		Fail("mkdir " + path);
	// mkdir cuts the mode by the umask; chmod sets it in full.
	chmod(path.c_str(), mode);
}

void MakeLink(const std::string& target, const std::string& path)
{
	if (symlink(target.c_str(), path.c_str()) != 0)
		Fail("symlink " + path);
}

void SetModificationTime(const std::string& path, time_t when)
{
	timespec times[2] = {{when, 0}, {when, 0}};
	if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
		Fail("utimensat " + path);
}

std::string ReadFile(const std::string& path)
{
	FILE* file = std::fopen(path.c_str(), "rb");
	if (file == nullptr)
		Fail("fopen " + path);
	std::string content;
	char buffer[65536];
	size_t got;
	while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
		content.append(buffer, got);
	std::fclose(file);
	return content;
}

bool Exists(const std::string& path)
{
	struct stat info;
	return lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> ReadDirOrder(const std::string& path)
{
	int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY);
	if (fd < 0)
		Fail("open " + path);
	std::vector<std::string> names = NamesAt(fd);
	close(fd);
	return names;
}

std::vector<std::string> ReadDirOrderWithoutLinks(const std::string& path)
{
	std::vector<std::string> names;
	for (const std::string& name : ReadDirOrder(path)) {
		struct stat info;
		std::string full = path == "/" ? "/" + name : path + "/" + name;
		if (lstat(full.c_str(), &info) == 0 && !S_ISLNK(info.st_mode))
			names.push_back(name);
	}
	return names;
}

void BuildTree(const std::string& root, const std::string& spec)
{
	std::vector<std::string> parents {root};
	std::istringstream lines(spec);
	std::string line;
	while (std::getline(lines, line)) {
		if (line.find_first_not_of(' ') == std::string::npos)
			continue;
		size_t indent = line.find_first_not_of(' ');
		size_t level = indent / 2;
		std::string item = line.substr(indent);
		// parents[n] is the folder that takes the entries of level n. After "a/" and, one level
		// in, "b/", it holds root, root/a and root/a/b; an unindented line then cuts it back to
		// root alone. A line may be only one level deeper than the directory line it belongs to.
		parents.resize(level + 1);
		std::string& parent = parents[level];
		std::string::size_type arrow = item.find(" -> ");
		std::string::size_type equals = item.find(" = ");
		// The arrow is tested before the equals sign, so "a -> b = c" is a link to "b = c".
		if (arrow != std::string::npos) {
			MakeLink(item.substr(arrow + 4), parent + "/" + item.substr(0, arrow));
		} else if (equals != std::string::npos) {
			WriteFile(parent + "/" + item.substr(0, equals), item.substr(equals + 3));
		} else if (item.back() == '/') {
			std::string path = parent + "/" + item.substr(0, item.size() - 1);
			MakeDir(path);
			parents.push_back(path);
		} else {
			WriteFile(parent + "/" + item);
		}
	}
}

std::vector<std::string> CreateInOrder(const std::string& directory,
	const std::vector<EntrySpec>& entries)
{
	std::vector<size_t> creationOrder(entries.size());
	for (size_t i = 0; i < entries.size(); i++)
		creationOrder[i] = i;
	for (int attempt = 0; attempt < 2000; attempt++) {
		std::vector<std::string> names;
		for (const EntrySpec& spec : entries)
			names.push_back(WithSuffix(spec.base, attempt));
		for (size_t index : creationOrder)
			CreateOne(directory, entries[index], names[index]);

		std::vector<std::string> order;
		for (const std::string& name : ReadDirOrder(directory)) {
			// Entries of other names in the directory are left out of the comparison.
			if (std::find(names.begin(), names.end(), name) != names.end())
				order.push_back(name);
		}
		if (order == names)
			return names;
		for (const std::string& name : names)
			RemoveTree(directory + "/" + name);
		// The creation order moves on together with the number in the names: two entries are made
		// as 0 1, then 1 0, then 0 1 again, since the last permutation wraps round to the first.
		std::next_permutation(creationOrder.begin(), creationOrder.end());
	}
	throw std::runtime_error("no names found that " + directory + " yields in the order wanted");
}

bool RemoveTree(const std::string& path)
{
	struct stat info;
	if (lstat(path.c_str(), &info) != 0)
		return errno == ENOENT;
	if (!S_ISDIR(info.st_mode))
		return unlink(path.c_str()) == 0;
	chmod(path.c_str(), 0700);
	int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
	if (fd < 0)
		return false;

	// Walk down and up again, holding one handle at a time: the names on
	// the way down are all that is kept.
	std::vector<std::string> trail;
	bool ok = true;
	// Each round lists the current folder afresh, unlinks what is not a folder and enters the
	// first subfolder. With empty folders x and y in the root, the walk enters x, steps up and
	// removes it, then lists the root again and enters y.
	while (true) {
		std::string descend;
		for (const std::string& name : NamesAt(fd)) {
			struct stat child;
			if (fstatat(fd, name.c_str(), &child, AT_SYMLINK_NOFOLLOW) != 0)
				continue;
			if (S_ISDIR(child.st_mode)) {
				if (descend.empty())
					descend = name;
			} else if (unlinkat(fd, name.c_str(), 0) != 0) {
				ok = false;
			}
		}
		if (!descend.empty()) {
			fchmodat(fd, descend.c_str(), 0700, 0);
			int next = openat(fd, descend.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
			if (next >= 0) {
				close(fd);
				fd = next;
				trail.push_back(descend);
				continue;
			}
			ok = false;
			// Could not enter it: give up on this one and go on with the rest.
			if (unlinkat(fd, descend.c_str(), AT_REMOVEDIR) != 0) {
				// A folder that can be neither entered nor removed would be picked again in the
				// next round, without end, so the walk stops.
				close(fd);
				return false;
			}
			continue;
		}
		if (trail.empty())
			break;
		// The parent is reached through ".." rather than by a path; the last name in trail is then
		// the emptied folder to remove from it.
		int parent = openat(fd, "..", O_RDONLY | O_DIRECTORY);
		close(fd);
		if (parent < 0)
			return false;
		fd = parent;
		if (unlinkat(fd, trail.back().c_str(), AT_REMOVEDIR) != 0) {
			close(fd);
			return false;
		}
		trail.pop_back();
	}
	close(fd);
	return rmdir(path.c_str()) == 0 && ok;
}

void BuildDeepChain(const std::string& root, int depth, const std::string& name,
	const std::string& leaf)
{
	int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
	if (fd < 0)
		Fail("open " + root);
	for (int level = 0; level < depth; level++) {
		if (mkdirat(fd, name.c_str(), 0755) != 0)
			Fail("mkdirat at level " + std::to_string(level));
		int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
		if (next < 0)
			Fail("openat at level " + std::to_string(level));
		// The handle of the level above is let go only once the next is open, so at most two are
		// held at any depth.
		close(fd);
		fd = next;
	}
	if (!leaf.empty()) {
		int file = openat(fd, leaf.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		if (file < 0)
			Fail("openat leaf");
		close(file);
	}
	close(fd);
}

EntryTimes TimesOf(const std::string& path)
{
	struct statx info;
	if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &info)
		!= 0)
		Fail("statx " + path);
	EntryTimes times;
	times.modification = info.stx_mtime.tv_sec;
	times.creation =
		(info.stx_mask & STATX_BTIME) != 0 ? info.stx_btime.tv_sec : info.stx_mtime.tv_sec;
	times.size = static_cast<off_t>(info.stx_size);
	return times;
}

std::string Ctime24(time_t when)
{
	char buffer[64];
	if (ctime_r(&when, buffer) == nullptr)
		return "";
	// The text looks like "Thu Jan  1 00:00:00 1970" and a line feed, which makes 24 characters
	// before it for a four-digit year.
	return std::string(buffer, 24);
}

std::vector<std::string> SplitLines(const std::string& text)
{
	std::vector<std::string> lines;
	std::string::size_type start = 0;
	// A text "a", line feed, "b" gives two pieces, the last without a line feed. A line feed at
	// the very end starts no empty piece, and an empty text gives no pieces.
	while (start < text.size()) {
		std::string::size_type end = text.find('\n', start);
		if (end == std::string::npos) {
			lines.push_back(text.substr(start));
			break;
		}
		lines.push_back(text.substr(start, end + 1 - start));
		start = end + 1;
	}
	return lines;
}

size_t CharacterCount(const std::string& text)
{
	size_t count = 0;
	// Continuation bytes have the form 10xxxxxx and are not counted: of C3 A9, one character, C3
	// gives C0 under the mask and counts, A9 gives 80 and does not.
	for (char byte : text)
		count += (static_cast<unsigned char>(byte) & 0xc0) != 0x80 ? 1 : 0;
	return count;
}

} // namespace fixture
