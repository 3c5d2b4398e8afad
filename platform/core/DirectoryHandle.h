#ifndef FOLDTALLY_PLATFORM_DIRECTORY_HANDLE_H
#define FOLDTALLY_PLATFORM_DIRECTORY_HANDLE_H

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sys/types.h>

#include <Directory.h>
#include <SupportDefs.h>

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
// mounted inside itself) fails to open with B_LINK_LIMIT instead of looping.
// Only a mount point can be that, so only there are the ancestors searched.
//
// Holding a descriptor (a lease) takes no lock while the descriptor is open:
// the threads of a walk look at entries of one folder side by side.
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
	int Users() const { return fUsers.load(std::memory_order_relaxed); }

private:
	DirectoryHandle() = default;

	int TryPin();
	void Unpin();

	// A descriptor being opened, and what it turned out to be.
	struct Opening {
		int descriptor = -1;
		int error = 0;
		bool readable = false;
		dev_t device = 0;
		ino_t inode = 0;
		bool mayBeMountPoint = true;
	};

	int OpenDescriptor(bool* readable);
	int ReadIdentity(Opening& opening);

	// The following run with the cache lock held (`guard`).
	status_t PinLocked(std::unique_lock<std::mutex>& guard, int* descriptor);
	status_t OpenLocked(std::unique_lock<std::mutex>& guard);
	status_t OpenOneLocked(std::unique_lock<std::mutex>& guard);
	void HoldLocked();
	void LetGoLocked();
	static void EvictLocked(size_t limit, std::vector<int>& closeLater);
	static void CloseUnlocked(std::unique_lock<std::mutex>& guard, std::vector<int>& descriptors);
	static void CloseUnlocked(std::unique_lock<std::mutex>& guard, int descriptor);
	static void WaitForReleaseLocked(std::unique_lock<std::mutex>& guard);
	status_t CheckIdentityLocked(const Opening& opening);
	int TakeDescriptorLocked();
	bool IsOwnAncestor(dev_t device, ino_t inode) const;

	std::shared_ptr<DirectoryHandle> fParent;
	std::string fName; // the leaf within fParent, or the absolute path

	// Leases in force; kClosing while the cache closes the descriptor.
	std::atomic<int> fUsers {0};
	std::atomic<int> fDescriptor {-1};
	std::atomic<bool> fRecentlyUsed {false};
	bool fReadable = false; // open for reading, not only for looking up

	bool fIdentityKnown = false;
	status_t fFailure = B_OK;
	dev_t fDevice = 0;
	ino_t fInode = 0;
	std::list<DirectoryHandle*>::iterator fCachePosition;
	bool fInCache = false;

	// Reading the entries moves the descriptor's position.
	std::mutex fReadLock;
	bool fReadBefore = false;
};

// Opens an absolute directory path of any length, walking it one component
// at a time where it is longer than the system accepts in one call.
int OpenDirectoryPath(const std::string& absolutePath, int flags);

} // namespace BPrivate

#endif
