#include "AddonEntry.h"

#include <Alert.h>
#include <Directory.h>
#include <Message.h>
#include <Path.h>
#include <SymLink.h>

#include "FoldtallyWindow.h"

namespace {

void ShowRefusal(const char* title, const char* text)
{
	// The alert deletes itself once dismissed; its button index is not used.
	(new BAlert(title, text, "Oups...", nullptr, nullptr, B_WIDTH_FIXED, B_INFO_ALERT))->Go();
}

void RefuseNonDirectory()
{
	ShowRefusal("Directory", "You must select a directory");
}

// Follows the link `entry` and, while the target is again a link, its
// target, at most `linksLeft` links in all.
bool FollowLink(BEntry* entry, int32 linksLeft)
{
	BSymLink link(entry);
	BDirectory parent;
	entry->GetParent(&parent);
	BPath target;
	if (link.MakeLinkedPath(&parent, &target) >= 0 && target.Path() != nullptr)
		entry->SetTo(target.Path(), false);
	else
		entry->Unset(); // an unreadable link ends like one that leads nowhere

	if (entry->IsDirectory())
		return true;
	if (entry->IsSymLink() && linksLeft > 1)
		return FollowLink(entry, linksLeft - 1);

	RefuseNonDirectory();
	return false;
}

} // namespace

bool Handle_Symlink(BEntry* entry)
{
	// A chain that is still a link after this many is taken to loop and is
	// refused like a link that leads to nothing.
	return FollowLink(entry, B_MAX_SYMLINKS);
}

void process_refs(entry_ref /*directory*/, BMessage* message, void* /*reserved*/)
{
	if (message == nullptr)
		return;

	entry_ref ref;
	if (message->FindRef("refs", 1, &ref) == B_OK) {
		ShowRefusal("One Directory", "You must select only one directory");
		return;
	}
	if (message->FindRef("refs", 0, &ref) != B_OK)
		return;

	BEntry entry(&ref, false);
	if (!entry.IsDirectory() && !entry.IsSymLink()) {
		RefuseNonDirectory();
		return;
	}
	if (entry.IsSymLink() && !Handle_Symlink(&entry))
		return;

	const char* extension = nullptr;
	if (message->FindString("output_extension", &extension) != B_OK || extension == nullptr)
		extension = "";
	ShowFoldtallyWindow(entry, extension);
}
