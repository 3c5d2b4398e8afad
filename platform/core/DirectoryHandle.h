#ifndef FOLDTALLY_PLATFORM_DIRECTORY_HANDLE_H
#define FOLDTALLY_PLATFORM_DIRECTORY_HANDLE_H

#include <list>
#include <memory>
#include <string>

#include <sys/types.h>

#include <SupportDefs.h>

namespace BPrivate {

// A directory known either by an absolute path (the start of a walk) or as
// a child of another handle (everything met while walking). Entries and
// directory objects share handles, so a handle lives as long as anything
// below it is still in use.
//
// Descriptors are a scarce resource: a walk down a tree 10,000 levels deep
// cannot keep one open per level. All handles therefore draw from one cache
// of open descriptors, sized from the process's descriptor limit; when it is
// full, the least recently used descriptor is closed and reopened later from
// the parent's descriptor (or from the path). A reopened directory must be
// the same directory (device and inode), else the handle fails from then on.
// Children are opened with O_NOFOLLOW, so no link is ever followed below the
// start of a walk, and a child that is one of its own ancestors (a bind
// mount of a directory inside itself) fails to open instead of looping.
class DirectoryHandle {
public:
	static std::shared_ptr<DirectoryHandle> ForPath(const std::string& absolutePath);
	static std::shared_ptr<DirectoryHandle> ForChild(
		const std::shared_ptr<DirectoryHandle>& parent, const std::string& name);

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
	// A new descriptor open for reading the directory's entries, which the
	// caller closes; -1 with errno set when it cannot be read.
	int OpenForReading();
	// Opens the directory now, so that a failure shows at once.
	status_t Open();

	std::string Path() const;
	const std::shared_ptr<DirectoryHandle>& Parent() const { return fParent; }
	const std::string& Name() const { return fName; }
	bool IsRootOfWalk() const { return fParent == nullptr; }
	dev_t Device() const { return fDevice; }
	ino_t Inode() const { return fInode; }

private:
	DirectoryHandle() = default;

	// The following run with the cache lock held.
	status_t AcquireLocked(int* descriptor);
	void ReleaseLocked();
	status_t OpenLocked();
	int OpenDescriptorLocked();
	static void EvictLocked();
	static void MakeRoomLocked();
	int OpenForReadingLocked();
	int OpenFromAboveLocked(int flags);
	void CloseLocked();
	bool IsOwnAncestor(dev_t device, ino_t inode) const;

	std::shared_ptr<DirectoryHandle> fParent;
	std::string fName;	// the leaf within fParent, or the absolute path
	int fDescriptor = -1;
	int fPins = 0;
	bool fIdentityKnown = false;
	status_t fFailure = B_OK;
	dev_t fDevice = 0;
	ino_t fInode = 0;
	std::list<DirectoryHandle*>::iterator fCachePosition;
	bool fInCache = false;
};

// Opens an absolute directory path of any length, walking it one component
// at a time where it is longer than the system accepts in one call.
int OpenDirectoryPath(const std::string& absolutePath);

} // namespace BPrivate

#endif
