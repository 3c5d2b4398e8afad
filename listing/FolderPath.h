#ifndef FOLDTALLY_FOLDER_PATH_H
#define FOLDTALLY_FOLDER_PATH_H

#include <string>

#include "ListedTree.h"

// The path, relative to the root, of the folder whose entries a form
// writes, each name followed by a slash ("" for the root), followed from
// folder to folder: a folder below the last one adds its name, any other's
// path is made afresh.
class FolderPath {
public:
	// Moves to `folder`. Returns how many bytes of the path were kept; the
	// rest is new.
	size_t Enter(const ListedTree& tree, const ListedFolder& folder)
	{
		size_t kept = 0;
		if (fFolder != nullptr && folder.parent == fFolder) {
			kept = fBytes.size();
			const ListedEntry& entry = fFolder->entries[folder.index];
			fBytes.append(fFolder->NameOf(entry), entry.nameLength);
		} else {
			fBytes = tree.RelativePathOf(folder);
		}
		if (!fBytes.empty() && fBytes.back() != '/')
			fBytes += '/';
		fFolder = &folder;
		return kept;
	}

	const std::string& Bytes() const { return fBytes; }

private:
	const ListedFolder* fFolder = nullptr;
	std::string fBytes;
};

#endif
