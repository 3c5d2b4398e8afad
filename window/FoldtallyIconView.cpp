#include "FoldtallyIconView.h"

#include <cstring>

#include <AppFileInfo.h>
#include <Bitmap.h>
#include <File.h>
#include <FindDirectory.h>
#include <Path.h>

namespace {

constexpr const char* kAddOnLeaf = "Tracker/Foldtally";

} // namespace

FoldtallyIconView::FoldtallyIconView() :
	BView(BRect(10, 110, 330, 142), "icon", B_FOLLOW_ALL_SIDES, B_WILL_DRAW)
{
	SetViewColor(216, 216, 216, 255);
	fIcon = new BBitmap(BRect(0, 0, 31, 31), B_CMAP8);
	// Until an icon has been read, the bitmap shows nothing.
	if (fIcon->Bits() != nullptr)
		memset(fIcon->Bits(), B_TRANSPARENT_MAGIC_CMAP8, fIcon->BitsLength());
}

FoldtallyIconView::~FoldtallyIconView()
{
	delete fIcon;
}

void FoldtallyIconView::Draw(BRect /*updateRect*/)
{
	// Read on every draw: the icon shows the add-on file as it is now.
	BPath path;
	find_directory(B_USER_ADDONS_DIRECTORY, &path);
	path.Append(kAddOnLeaf);
	BFile file(path.Path(), B_READ_ONLY);
	BAppFileInfo info(&file);
	if (info.GetIcon(fIcon, B_LARGE_ICON) != B_OK)
		info.GetTrackerIcon(fIcon, B_LARGE_ICON);

	if (fIcon != nullptr)
		DrawBitmap(fIcon, BPoint(0, 0));
}
