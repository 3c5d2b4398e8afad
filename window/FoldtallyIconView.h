#ifndef FOLDTALLY_ICON_VIEW_H
#define FOLDTALLY_ICON_VIEW_H

#include <View.h>

class BBitmap;

// Shows the add-on's large icon, read from the installed add-on file each
// time the view draws. When the file or its icon cannot be read, nothing
// but the view colour shows.
class FoldtallyIconView : public BView {
public:
	FoldtallyIconView();
	~FoldtallyIconView() override;

	void Draw(BRect updateRect) override;

private:
	// Owned by the view.
	BBitmap* fIcon = nullptr;
};

#endif
