#ifndef FOLDTALLY_FOLDER_TOTALS_H
#define FOLDTALLY_FOLDER_TOTALS_H

#include "ListedTree.h"

// Works out every folder's totals (ListedFolder::totalSize, totalDisk): the
// folder itself and every entry listed below it, each file with several
// links once per (device, inode) within a total. The entries must have been
// looked at.
void AddUpTotals(ListedTree& tree);

#endif
