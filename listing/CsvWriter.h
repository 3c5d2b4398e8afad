#ifndef FOLDTALLY_CSV_WRITER_H
#define FOLDTALLY_CSV_WRITER_H

// The CSV form, for spreadsheets: RFC 4180 (records end with CR LF, a field
// is quoted when it holds a comma, a quote, a CR or a LF, a quote inside
// doubled), UTF-8 after a byte-order mark, one header line, then one record
// per entry listed, in the listing's order:
//
//   path,type,size,disk,mtime,ctime,btime,mode,uid,gid,nlink,target,escaped,error
//
// and with --du, total_size,total_disk after them. Times are local, ISO 8601
// to the nanosecond with the zone's offset (2026-12-25T02:35:00.250000000+01:00);
// mode is st_mode in octal, type bits included (100644). A path or a target
// that is not UTF-8, or that a spreadsheet would take for a formula (its
// first character "=", "+", "-", "@", a tab or a CR), is written escaped:
// such a byte, and every backslash, as \xHH; `escaped` then says "yes" and
// both fields of the record are to be read back through the escapes
// (otherwise it says "no" and they are the bytes as they are).

#include <memory>

#include <SupportDefs.h>

#include "ListedTree.h"
#include "ListingSettings.h"
#include "ListingForm.h"

struct CsvSettings {
	// With du, folders carry their totals.
	bool du = false;
};

// The form, to write once the walk is done (WriteForm) or while the tree is
// walked (RecordStream). The tree's entries must carry their details (and
// the links' targets).
std::unique_ptr<ListingForm> MakeCsvForm(const ListedTree& tree, const CsvSettings& settings);

#endif
