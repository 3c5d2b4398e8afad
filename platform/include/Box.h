#ifndef FOLDTALLY_PLATFORM_BOX_H
#define FOLDTALLY_PLATFORM_BOX_H

#include <string>

#include <View.h>

// A frame around a group of views, with its label drawn on the top edge.
class BBox : public BView {
public:
	BBox(BRect frame, const char* name = nullptr,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP,
		border_style border = B_FANCY_BORDER);
	~BBox() override;

	void SetLabel(const char* label);
	const char* Label() const;
	border_style Border() const;

private:
	void CreateWidget() override;

	std::string fLabel;
	border_style fBorder;
};

#endif
