#ifndef FOLDTALLY_PLATFORM_DIRECTORY_HANDLE_H
#define FOLDTALLY_PLATFORM_DIRECTORY_HANDLE_H

#include <memory>
#include <mutex>
#include <string>

#include <sys/types.h>

#include <Directory.h>
#include <SupportDefs.h>

#include "DescriptorCache.h"

namespace BPrivate {

// A directory known either by an absolute path (the start of a walk) or as
// a child of another handle (everything met while walking). Entries and
// directory objects share handles, so a handle lives as long as anything
// below it is still in use.
//
// A handle holds one descriptor, open for reading where the directory may be
// read: the same descriptor reads the entries, looks at them (statx) and
// opens the directories inside, so a folder costs one open.
//
// Descriptors are a scarce resource: a walk down a tree 10,000 levels deep,
// or sixteen threads walking at once, cannot keep one open per folder. All
// handles therefore draw from one cache of open descriptors whose budget is
// what the process really has free when the cache is first used (not what
// its limit allows), less a reserve for the rest of the process. When the
// budget is spent, the least recently used descriptor that nobody holds is
// closed and reopened later from the parent's descriptor (or from the path).
// A reopened directory must be the same directory (device and inode), else
// the handle fails from then on. When every descriptor is held, a thread
// waits for another to let one go; when nobody else holds one, it tries
// beyond the budget, and if the system then has none left the open fails
// with B_NO_MORE_FDS, which a walk must take for a failure of its own, not
// for an unreadable folder.
//
// Children are opened with O_NOFOLLOW, so no link is ever followed below the
// start of a walk, and a child that is one of its own ancestors (a directory
// mounted inside itself) fails to open with B_FILE_SYSTEM_LOOP instead of
// looping. Only a mount point can be that, so only there are the ancestors
// searched.
//
// A reading of the entries that fails part way fails as a whole: the entries
// read before the failure are not the folder.
//
// Holding a descriptor (a lease) takes no lock while the descriptor is open:
// the threads of a walk look at entries of one folder side by side (the
// rule is kept in DescriptorCache.h, where it is done).
//
// The parts live in files of their own: the budget (DescriptorBudget), the
// cache with its leases (DescriptorCache), long paths (LongPath), opening a
// folder and its identity (DirectoryHandle.cpp) and the reader of the
// entries (DirectoryReader.cpp).
class DirectoryHandle {
public:
	static std::shared_ptr<DirectoryHandle> ForPath(const std::string& absolutePath);
	static std::shared_ptr<DirectoryHandle> ForChild(const std::shared_ptr<DirectoryHandle>& parent,
		const std::string& name);

	DirectoryHandle(const DirectoryHandle&) = delete;
	DirectoryHandle& operator=(const DirectoryHandle&) = delete;
	~DirectoryHandle();

	// Keeps the handle's descriptor open for as long as the lease lives.
	class Lease {
	public:
		Lease(const Lease&) = delete;
		Lease& operator=(const Lease&) = delete;
		~Lease();
		int Descriptor() const { return fDescriptor; }
		status_t Status() const { return fStatus; }

	private:
		friend class DirectoryHandle;
		explicit Lease(DirectoryHandle* handle);
		DirectoryHandle* fHandle;
		int fDescriptor = -1;
		status_t fStatus = B_NO_INIT;
	};

	Lease Acquire() { return Lease(this); }
	// Opens the directory now, so that a failure shows at once.
	status_t Open();

	// Reads the directory's entries, "." and ".." left out.
	status_t ReadEntries(DirectoryEntries* entries);

	std::string Path() const;
	const std::shared_ptr<DirectoryHandle>& Parent() const { return fParent; }
	const std::string& Name() const { return fName; }
	bool IsRootOfWalk() const { return fParent == nullptr; }
	// Leases in force now.
	int Users() const { return fSlot.users.load(std::memory_order_relaxed); }

private:
	// The cache opens and closes the descriptor, and keeps fSlot.
	friend class DescriptorCache;

	DirectoryHandle() = default;

	// A descriptor being opened, and what it turned out to be.
	struct Opening {
		int descriptor = -1;
		int error = 0;
		bool readable = false;
		dev_t device = 0;
		ino_t inode = 0;
		bool mayBeMountPoint = true;
	};

	// Opens a new descriptor for the directory, from the parent's (held
	// open by the caller) or from the path, and reads what it is; runs
	// without the cache's lock.
	Opening OpenUnlocked() const;
	int OpenDescriptor(bool* readable) const;
	// Runs with the cache's lock held.
	status_t CheckIdentityLocked(const Opening& opening);
	bool IsOwnAncestor(dev_t device, ino_t inode) const;

	std::shared_ptr<DirectoryHandle> fParent;
	std::string fName; // the leaf within fParent, or the absolute path

	DescriptorSlot fSlot;
	bool fReadable = false; // open for reading, not only for looking up

	bool fIdentityKnown = false;
	status_t fFailure = B_OK;
	dev_t fDevice = 0;
	ino_t fInode = 0;

	// Reading the entries moves the descriptor's position.
	std::mutex fReadLock;
	bool fReadBefore = false;
};

} // namespace BPrivate

#endif
