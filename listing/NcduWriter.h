#ifndef FOLDTALLY_NCDU_WRITER_H
#define FOLDTALLY_NCDU_WRITER_H

// ncdu's JSON export format, version 1.2, as ncdu 1.18 writes it with -e
// (its extended mode): `ncdu -f` and `gdu -f` load it. A folder is an array
// of its own object then its entries; every other entry is an object.

#include <memory>

#include <SupportDefs.h>

#include "ListedTree.h"
#include "ListingSettings.h"
#include "ListingForm.h"

// The tree in ncdu's format. The tree's entries must carry their details;
// excluded entries, kept in the tree, are written marked. `timestamp`
// (seconds since the epoch) goes into the metadata.
std::unique_ptr<ListingForm> MakeNcduForm(const ListedTree& tree, int64 timestamp);

#endif
