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

#include <SupportDefs.h>

#include "ListedTree.h"
#include "ListingSettings.h"
#include "ListingForm.h"

struct HtmlPageSettings {
	// The root as the user gave it, for the header ("" for the resolved
	// path).
	std::string rootAsGiven;
	// The options: the columns the page shows, and its header.
	ListingOptions options;
	// When the listing began, in nanoseconds since the epoch.
	int64 startNs = 0;
};

// The same form, to write once the tree is walked (WriteForm). The tree's
// entries must carry their details, their link targets and the folders'
// totals.
std::unique_ptr<ListingForm> MakeHtmlPageForm(const ListedTree& tree,
	const HtmlPageSettings& settings);

// The viewer's files as the build made them into the program (ViewerFiles,
// generated): the script, the style, and their hashes for the page's
// Content-Security-Policy ("sha256-" and base64).
extern const std::string_view kViewerScript;
extern const std::string_view kViewerStyle;
extern const std::string_view kViewerScriptHash;
extern const std::string_view kViewerStyleHash;

#endif
