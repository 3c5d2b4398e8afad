#ifndef FOLDTALLY_FOLDER_ORDER_H
#define FOLDTALLY_FOLDER_ORDER_H

// A folder's records put in the order asked for, once its entries are read
// (and, for an order by a value, looked at).

#include <vector>

#include "EntryOrder.h"
#include "ListedTree.h"

// Puts the folder's entries in the order asked for, their data, details
// and targets along, and tells the folders below where their entries went.
// With totals, folders sort by their totals (ListedFolder::totalSize, worked
// out before). Returns where each entry came from: the old index of each
// new place (empty for a folder with no entries).
std::vector<uint32> SortFolder(ListedFolder& folder, const SortSettings& sort, bool totals);

#endif
