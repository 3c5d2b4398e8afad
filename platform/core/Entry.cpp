#include <Entry.h>

#include <Directory.h>
#include <Path.h>
#include <SymLink.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <dirent.h>

#include "DirectoryHandle.h"
#include "PathUtilities.h"

using BPrivate::DirectoryHandle;

namespace {

// Where an absolute path's entry sits: the holding directory (canonical,
// links in it resolved, as the kernel would take them) and the leaf, which
// is never resolved. A leaf of "." or ".." names a directory by a detour and
// is resolved too. The root has an empty directory and the leaf "/".
void ResolveEntryPath(const std::string& absolutePath, std::string* directory, std::string* leaf)
{
	std::string path = absolutePath;
	while (path.size() > 1 && path.back() == '/')
		path.pop_back();
	std::string rawDirectory;
	std::string rawLeaf;
	BPrivate::SplitPath(path, &rawDirectory, &rawLeaf);
	// With b a plain directory, "/a/b/.." becomes "/a", and the second split then gives the leaf
	// "a". Without this step the leaf would stay "..", which is no name of an entry.
	if (rawLeaf == "." || rawLeaf == ".." || path == "/") {
		path = BPrivate::Canonicalize(path);
		BPrivate::SplitPath(path, &rawDirectory, &rawLeaf);
		if (path == "/") {
			directory->clear();
			leaf->assign(1, '/');
			return;
		}
		*directory = rawDirectory;
		*leaf = rawLeaf;
		return;
	}
	*directory = BPrivate::Canonicalize(rawDirectory);
	*leaf = rawLeaf;
}

// Turns a DT_ value into the matching file type bits of st_mode, so that NodeType() gives
// comparable answers from a hint and from a stat. Other values give 0, which equals none of the
// S_IF constants tested here.
uint32 ModeForDirectoryType(uint8 type)
{
	switch (type) {
		case DT_DIR:
			return S_IFDIR;
		case DT_LNK:
			return S_IFLNK;
		case DT_REG:
			return S_IFREG;
		case DT_FIFO:
			return S_IFIFO;
		case DT_SOCK:
			return S_IFSOCK;
		case DT_CHR:
			return S_IFCHR;
		case DT_BLK:
			return S_IFBLK;
		default:
			return 0;
	}
}

// What a getter of the entry's own look answers: B_BAD_VALUE without a place
// for the answer, else the status of the look, with the answer taken from it
// when it worked.
template <typename Value, typename Take>
status_t AnswerFromLook(Value* answer, status_t lookStatus, Take take)
{
	if (answer == nullptr)
		return B_BAD_VALUE;
	// The answer comes as a callable because the order in which arguments are evaluated is
	// unspecified: a plain value might be read from fStat before LoadStat() had filled it.
	if (lookStatus == B_OK)
		*answer = take();
	return lookStatus;
}

} // namespace

// #pragma mark - entry_ref

entry_ref::entry_ref() :
	device(0),
	directory(0),
	name(nullptr)
{
}

entry_ref::entry_ref(dev_t dev, ino_t dir, const char* leaf) :
	device(dev),
	directory(dir),
	name(nullptr)
{
	// set_name() frees the old name first, so the initialiser has to make it null before this
	// call.
	set_name(leaf);
}

entry_ref::entry_ref(const entry_ref& other) :
	device(other.device),
	directory(other.directory),
	name(nullptr),
	directory_path(other.directory_path)
{
	// Each ref owns its own copy of the name, since each destructor frees one.
	set_name(other.name);
}

entry_ref& entry_ref::operator=(const entry_ref& other)
{
	// Without this test, set_name() would free the very string it is about to copy.
	if (this == &other)
		return *this;
	device = other.device;
	directory = other.directory;
	directory_path = other.directory_path;
	set_name(other.name);
	return *this;
}

entry_ref::~entry_ref()
{
	free(name);
}

// Replaces the owned name. The old one is freed before the new one is copied, so `leaf` must not
// point into it. Null clears the name and counts as success; when memory runs out the name is left
// null.
status_t entry_ref::set_name(const char* leaf)
{
	free(name);
	name = nullptr;
	if (leaf == nullptr)
		return B_OK;
	name = strdup(leaf);
	return name != nullptr ? B_OK : B_NO_MEMORY;
}

bool entry_ref::operator==(const entry_ref& other) const
{
	// Two null names are equal, and a null name differs from a set one; strcmp() must not be given
	// a null.
	bool sameName = (name == nullptr && other.name == nullptr)
		|| (name != nullptr && other.name != nullptr && strcmp(name, other.name) == 0);
	return sameName && device == other.device && directory == other.directory
		&& directory_path == other.directory_path;
}

// Builds a ref from a path without asking whether the leaf exists. Links in the directory part are
// resolved, but a leaf that is a link stays that link.
status_t get_ref_for_path(const char* path, entry_ref* ref)
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	std::string absolute;
	if (status_t status = BPrivate::MakeAbsoluteArgument(path, &absolute); status != B_OK)
		return status;
	std::string directory;
	std::string leaf;
	ResolveEntryPath(absolute, &directory, &leaf);
	ref->directory_path = directory;
	ref->set_name(leaf.c_str());
	ref->device = 0;
	ref->directory = 0;
	// The numbers stay 0 for the root and for a directory that cannot be looked at. The ref still
	// works then, as BEntry::SetTo() goes by directory_path and name alone.
	struct stat info {};
	if (!directory.empty() && stat(directory.c_str(), &info) == 0) {
		ref->device = info.st_dev;
		ref->directory = info.st_ino;
	}
	return B_OK;
}

// #pragma mark - BEntry

BEntry::BEntry() = default;

BEntry::BEntry(const entry_ref* ref, bool traverse)
{
	SetTo(ref, traverse);
}

BEntry::BEntry(const char* path, bool traverse)
{
	SetTo(path, traverse);
}

BEntry::BEntry(const BEntry& other) = default;
BEntry& BEntry::operator=(const BEntry& other) = default;
BEntry::~BEntry() = default;

status_t BEntry::SetTo(const entry_ref* ref, bool traverse)
{
	Unset();
	if (ref == nullptr || ref->name == nullptr)
		return fStatus = B_BAD_VALUE;
	std::string path = ref->directory_path;
	// The root's ref has an empty directory and the name "/", as ResolveEntryPath() splits it;
	// joining those two would give "//".
	if (path.empty() && strcmp(ref->name, "/") == 0)
		return SetToPath("/", traverse);
	// "/home" and "x" give "/home/x", while a directory of "/" already ends in the slash and gives
	// "/x".
	if (path.empty() || path.back() != '/')
		path += '/';
	path += ref->name;
	return SetToPath(path, traverse);
}

status_t BEntry::SetTo(const char* path, bool traverse)
{
	Unset();
	std::string absolute;
	if (status_t status = BPrivate::MakeAbsoluteArgument(path, &absolute); status != B_OK)
		return fStatus = status;
	return SetToPath(absolute, traverse);
}

status_t BEntry::SetTo(const BDirectory* directory, const char* path, bool traverse)
{
	// A name in the directory sets the entry in place (SetToChild sets all
	// of it): an entry set to each name of a folder in turn keeps its
	// handle, as the directory's iteration has it.
	if (directory != nullptr && path != nullptr && path[0] != '\0' && path[0] != '/'
		&& directory->InitCheck() == B_OK && strchr(path, '/') == nullptr && strcmp(path, ".") != 0
		&& strcmp(path, "..") != 0) {
		status_t status = SetToChild(directory->fHandle, path, 0);
		if (status == B_OK && traverse && IsSymLink()) {
			BPath linked;
			BSymLink link(this);
			// A link that cannot be read is not followed, and the entry is
			// not the link either: it fails with the reason.
			if (ssize_t length = link.MakeLinkedPath(directory, &linked); length < 0)
				return fStatus = static_cast<status_t>(length);
			return SetToPath(linked.Path(), true);
		}
		return status;
	}
	Unset();
	if (directory == nullptr || path == nullptr || path[0] == '\0')
		return fStatus = B_BAD_VALUE;
	if (path[0] == '/')
		return SetToPath(path, traverse);
	if (directory->InitCheck() != B_OK)
		return fStatus = directory->InitCheck();
	std::string full = directory->fHandle->Path();
	if (full.back() != '/')
		full += '/';
	full += path;
	return SetToPath(full, traverse);
}

// Sets the entry to an absolute path, one round for each link followed. With a linking to b and b
// to c, round 0 sits on a, round 1 on b and round 2 on c, where it stops. A path to nothing is no
// link either, so it ends with B_OK and Exists() tells the difference.
status_t BEntry::SetToPath(const std::string& absolutePath, bool traverse)
{
	std::string current = absolutePath;
	for (int followed = 0;; followed++) {
		std::string directory;
		std::string leaf;
		ResolveEntryPath(current, &directory, &leaf);
		// The look and the hint belong to the entry of the previous round; kept, they would make
		// IsSymLink() answer for the wrong one.
		fStat.loaded = false;
		fTypeHint = 0;
		if (directory.empty()) {
			fParent.reset();
			fName.assign(1, '/');
		} else {
			fParent = DirectoryHandle::ForPath(directory);
			fName = leaf;
		}
		// Must come before IsSymLink(), which says no for an entry whose status is not B_OK, and
		// before BSymLink is set from this entry.
		fStatus = B_OK;
		if (!traverse || !IsSymLink())
			return B_OK;
		// Ends a circle of links: after B_MAX_SYMLINKS have been followed, an entry that is still
		// a link fails.
		if (followed == B_MAX_SYMLINKS)
			return fStatus = B_LINK_LIMIT;
		BSymLink link(this);
		BPath target;
		// A relative target counts from the directory that holds the link, not from the working
		// directory.
		if (ssize_t length = link.MakeLinkedPath(directory.c_str(), &target); length < 0)
			return fStatus = static_cast<status_t>(length);
		current = target.Path();
	}
}

// Takes the parent and name as given, with no look at the disk. The name must be a single
// component other than "." and "..", since nothing is resolved here. `typeHint` is a DT_ value, or
// 0 for none.
status_t BEntry::SetToChild(const std::shared_ptr<DirectoryHandle>& parent, const char* name,
	uint8 typeHint)
{
	// An entry set to each name of a folder in turn keeps its handle: no
	// count of its owners goes up and down for each.
	if (fParent != parent)
		fParent = parent;
	fName = name;
	fTypeHint = typeHint;
	fStat.loaded = false;
	return fStatus = B_OK;
}

void BEntry::Unset()
{
	fParent.reset();
	fName.clear();
	fTypeHint = 0;
	fStat.loaded = false;
	fStatus = B_NO_INIT;
}

status_t BEntry::InitCheck() const
{
	return fStatus;
}

status_t BEntry::LoadStat() const
{
	if (fStat.loaded)
		return fStat.status;
	fStat.loaded = true;
	if (fStatus != B_OK)
		return fStat.status = fStatus;

	struct statx info {};
	constexpr unsigned kWanted = STATX_BASIC_STATS | STATX_BTIME;
	int result;
	if (fParent == nullptr) {
		result = statx(AT_FDCWD, "/", AT_SYMLINK_NOFOLLOW, kWanted, &info);
	} else {
		DirectoryHandle::Lease lease = fParent->Acquire();
		if (lease.Status() != B_OK)
			return fStat.status = lease.Status();
		result = statx(lease.Descriptor(), fName.c_str(), AT_SYMLINK_NOFOLLOW, kWanted, &info);
	}
	if (result != 0)
		return fStat.status = B_FROM_POSIX_ERROR(errno);

	struct stat& stat = fStat.info;
	stat.st_dev = makedev(info.stx_dev_major, info.stx_dev_minor);
	stat.st_ino = info.stx_ino;
	stat.st_mode = info.stx_mode;
	stat.st_nlink = info.stx_nlink;
	stat.st_uid = info.stx_uid;
	stat.st_gid = info.stx_gid;
	stat.st_rdev = makedev(info.stx_rdev_major, info.stx_rdev_minor);
	stat.st_size = static_cast<off_t>(info.stx_size);
	stat.st_blksize = info.stx_blksize;
	stat.st_blocks = static_cast<blkcnt_t>(info.stx_blocks);
	stat.st_atim = {static_cast<time_t>(info.stx_atime.tv_sec), info.stx_atime.tv_nsec};
	stat.st_mtim = {static_cast<time_t>(info.stx_mtime.tv_sec), info.stx_mtime.tv_nsec};
	stat.st_ctim = {static_cast<time_t>(info.stx_ctime.tv_sec), info.stx_ctime.tv_nsec};
	fStat.hasBirthTime = (info.stx_mask & STATX_BTIME) != 0;
	if (fStat.hasBirthTime) {
		fStat.birthTime = {static_cast<time_t>(info.stx_btime.tv_sec), info.stx_btime.tv_nsec};
	}
	return fStat.status = B_OK;
}

// Gives the S_IFMT bits of the entry, or 0 when they cannot be had, so that the three tests below
// simply say no.
uint32 BEntry::NodeType() const
{
	if (fStatus != B_OK)
		return 0;
	// A hint spares the stat. It also means that the type can be told for an entry that has since
	// gone, whereas Exists() goes by the stat.
	if (fTypeHint != 0 && fTypeHint != DT_UNKNOWN)
		return ModeForDirectoryType(fTypeHint);
	if (LoadStat() != B_OK)
		return 0;
	return fStat.info.st_mode & S_IFMT;
}

bool BEntry::Exists() const
{
	return fStatus == B_OK && LoadStat() == B_OK;
}

bool BEntry::IsFile() const
{
	return NodeType() == S_IFREG;
}

bool BEntry::IsDirectory() const
{
	return NodeType() == S_IFDIR;
}

bool BEntry::IsSymLink() const
{
	return NodeType() == S_IFLNK;
}

// Copies the leaf name into `buffer`, which must have room for B_FILE_NAME_LENGTH bytes. It is
// emptied first, so a failed entry and the root both leave an empty string.
status_t BEntry::GetName(char* buffer) const
{
	if (buffer == nullptr)
		return B_BAD_VALUE;
	buffer[0] = '\0';
	if (fStatus != B_OK)
		return fStatus;
	// The root has no name. (A conditional between fName and a temporary
	// would copy the name on every call.)
	if (fParent == nullptr)
		return B_OK;
	// One byte is kept for the terminator; a longer name is cut.
	size_t length = std::min<size_t>(fName.size(), B_FILE_NAME_LENGTH - 1);
	memcpy(buffer, fName.data(), length);
	buffer[length] = '\0';
	return B_OK;
}

status_t BEntry::GetPath(BPath* path) const
{
	if (path == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK) {
		path->Unset();
		return fStatus;
	}
	if (fParent == nullptr)
		return path->SetTo("/");
	// Handles give normalised absolute paths already: no second look.
	std::string full = fParent->Path();
	// A parent of "/" already ends in the slash: with "etc" it gives "/etc", not "//etc".
	if (full.back() != '/')
		full += '/';
	full += fName;
	path->fPath = std::move(full);
	return path->fStatus = B_OK;
}

status_t BEntry::GetParent(BDirectory* directory) const
{
	if (directory == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	if (fParent == nullptr) {
		directory->Unset();
		return B_ENTRY_NOT_FOUND;
	}
	directory->Unset();
	// The directory shares this entry's handle rather than opening a second one by path. Its
	// status is then that of opening the handle.
	directory->fHandle = fParent;
	directory->fStatus = fParent->Open();
	return directory->fStatus;
}

status_t BEntry::GetSize(off_t* size) const
{
	return AnswerFromLook(size, LoadStat(), [this] { return fStat.info.st_size; });
}

status_t BEntry::GetCreationTime(time_t* creationTime) const
{
	// Where the file system keeps no birth time, the modification time
	// stands in, so that a creation time is always there to show.
	return AnswerFromLook(creationTime, LoadStat(),
		[this] { return fStat.hasBirthTime ? fStat.birthTime.tv_sec : fStat.info.st_mtim.tv_sec; });
}

status_t BEntry::GetModificationTime(time_t* modificationTime) const
{
	return AnswerFromLook(modificationTime, LoadStat(),
		[this] { return fStat.info.st_mtim.tv_sec; });
}

status_t BEntry::GetStat(struct stat* stat) const
{
	return AnswerFromLook(stat, LoadStat(), [this] { return fStat.info; });
}

status_t BEntry::GetBirthTime(struct timespec* time) const
{
	if (time == nullptr)
		return B_BAD_VALUE;
	status_t status = LoadStat();
	if (status != B_OK)
		return status;
	if (!fStat.hasBirthTime)
		return B_NOT_SUPPORTED;
	*time = fStat.birthTime;
	return B_OK;
}

status_t BEntry::Remove()
{
	BPath path;
	if (status_t status = GetPath(&path); status != B_OK)
		return status;
	int result = IsDirectory() ? rmdir(path.Path()) : unlink(path.Path());
	if (result != 0)
		return BPrivate::LastErrorStatus();
	Unset();
	return B_OK;
}
