/*
 * Adds a text and its alignment to a view, and overrides CreateWidget(), which BView has run in
 * the display thread, to make its own widget.
 */
#ifndef FOLDTALLY_PLATFORM_STRING_VIEW_H
#define FOLDTALLY_PLATFORM_STRING_VIEW_H

#include <string>

#include <View.h>

// One line of text that the user cannot change.
class BStringView : public BView {
public:
	BStringView(BRect frame, const char* name, const char* text,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW);
	~BStringView() override;

	void SetText(const char* text);
	const char* Text() const;
	alignment Alignment() const;

private:
	void CreateWidget() override;

	std::string fText;
	alignment fAlignment = B_ALIGN_LEFT;
};

#endif
