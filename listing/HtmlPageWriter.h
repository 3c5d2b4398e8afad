#ifndef FOLDTALLY_HTML_PAGE_WRITER_H
#define FOLDTALLY_HTML_PAGE_WRITER_H

// The page form: one self-contained HTML file that shows the listing as a
// tree to fold, with search and a size map (see docs/html.md). Its head is
// the page with the viewer's style and script built in; its records are the
// data, in pieces of a binary record stream, each compressed (raw deflate)
// and in base64 inside an element the browser does not run; its tail is
// the totals. The viewer (viewer/) reads the pieces back.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <SupportDefs.h>

#include "ListedTree.h"
#include "ListingSettings.h"
#include "ListingForm.h"
#include "ListingOrder.h"
#include "ListingSink.h"

// The same form; the options say the columns the page shows. The tree's
// entries must carry their details and their link targets. Written once the
// tree is walked (WriteForm), its folders must carry their totals; written
// along with the walk (RecordStream, `alongTheWalk`), the form works them
// out itself as the folders end, which then needs its pieces made one after
// the other, in order; `packers` threads of its own then compress them.
std::unique_ptr<ListingForm> MakeHtmlPageForm(const ListedTree& tree, const ListingHeader& settings,
	bool alongTheWalk, int32 packers = 0);

// The page's bytes before its data: the viewer, then the header (JSON made
// safe by ForScriptElement); `program` names the writer. And after it: the
// totals (the same).
std::string PageHead(std::string_view program, std::string_view headerJson);
std::string PageTail(std::string_view totalsJson);
// JSON made safe to stand inside a <script> element: "<", ">" and "&"
// occur only within its strings, and there they may be escaped, so that
// "</script>" or "<!--" can never appear.
std::string ForScriptElement(std::string json);

// Where a page's bytes go when its data could pass what a browser reads as
// one document: the pieces, once `splitBytes` of them are in the page, go
// to data files in a folder beside it (`folderPath`, named `folderName`
// from the page), each of `splitBytes` at most, which the page loads in
// order as its own scripts. The rest of the page passes through.
class PageDataSplitter : public ListingSink {
public:
	PageDataSplitter(ListingSink& page, std::string folderPath, std::string folderName,
		uint64 splitBytes);
	~PageDataSplitter() override;

	status_t Append(const char* data, size_t length) override;
	// Closes the data files: B_OK when all were written.
	status_t Commit();
	// Removes the data files made (and the folder, when this made it).
	void Abandon();
	int32 CountDataFiles() const { return static_cast<int32>(fFiles.size()); }
	// The data folder or file that could not be made or written, once one
	// failed (empty before).
	const std::string& FailedPath() const { return fFailedPath; }

private:
	status_t Pass(std::string_view bytes);
	status_t Piece(std::string_view element);
	status_t StartFile();

	struct DataFile;

	ListingSink& fPage;
	std::string fFolderPath;
	std::string fFolderName;
	uint64 fSplitBytes;
	std::string fPending;
	uint64 fInPage = 0;
	uint64 fInFile = 0;
	bool fSplitting = false;
	bool fListed = false;
	bool fMadeFolder = false;
	std::vector<std::unique_ptr<DataFile>> fFiles;
	std::string fFailedPath;
};

// What a page's data may take before it goes to data files: about what one
// browser string can hold, 512 MiB, less a margin.
constexpr uint64 kPageSplitBytes = 448ull << 20;

// The folder of a page's data files: "NAME.data" for "NAME.html" (or
// "NAME.htm"), else the page's name with ".data".
std::string PageDataFolderOf(const std::string& pagePath);

// The viewer's files as the build made them into the program (ViewerFiles,
// generated): the script, the style, and their hashes for the page's
// Content-Security-Policy ("sha256-" and base64).
extern const std::string_view kViewerScript;
extern const std::string_view kViewerStyle;
extern const std::string_view kViewerScriptHash;
extern const std::string_view kViewerStyleHash;

#endif
