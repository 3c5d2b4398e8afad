#ifndef FOLDTALLY_PLATFORM_VIEW_H
#define FOLDTALLY_PLATFORM_VIEW_H

#include <memory>
#include <vector>

#include <GraphicsDefs.h>
#include <Handler.h>
#include <InterfaceDefs.h>
#include <Point.h>
#include <Rect.h>

class BBitmap;
class BWindow;

namespace BPrivate {
struct ViewLink;
}

// A rectangle of a window that draws itself and holds child views. The
// frame is in the parent's coordinates; Bounds() is the frame moved to
// (0, 0). A view deletes its children when it is deleted.
class BView : public BHandler {
public:
	BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
	~BView() override;

	void AddChild(BView* view);
	bool RemoveChild(BView* view);
	// Takes the view out of its parent (or window); the view is not deleted.
	bool RemoveSelf();
	int32 CountChildren() const;
	BView* ChildAt(int32 index) const;
	BView* Parent() const;
	BWindow* Window() const;
	// The descendant called `name` (not the view itself), or null.
	BView* FindView(const char* name) const;

	BRect Frame() const;
	BRect Bounds() const;
	uint32 ResizingMode() const;
	uint32 Flags() const;
	void MoveTo(float x, float y);
	void ResizeTo(float width, float height);

	void SetViewColor(rgb_color color);
	void SetViewColor(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255);
	rgb_color ViewColor() const;

	// Draws the view's contents; the view colour is already painted. Runs
	// while the window is painted on screen, in the thread that paints it.
	virtual void Draw(BRect updateRect);
	// Asks for the view to be painted again.
	void Invalidate();
	// Gives the view the keyboard focus (or takes it away), when it can
	// take it.
	virtual void MakeFocus(bool focus = true);

	// Draws `bitmap` with its top-left corner at `where`, in the view's
	// coordinates. Only takes effect from Draw().
	void DrawBitmap(const BBitmap* bitmap, BPoint where);

protected:
	// The view's frame in its window's coordinates.
	BRect WindowFrame() const;
	// The tie between the view and its toolkit widget while it is on
	// screen; the controls use it to show a new state.
	const std::shared_ptr<BPrivate::ViewLink>& Link() const;

private:
	friend class BWindow;
	friend struct BPrivate::ViewLink;

	// Makes the toolkit widget for this view in the display thread, inside
	// the widget group that is current; the controls each make their own
	// kind. A view's children are made after it, inside its widget when that
	// is a group.
	virtual void CreateWidget();

	void SetWindow(BWindow* window);

	BRect fFrame;
	uint32 fResizingMode;
	uint32 fFlags;
	rgb_color fViewColor = {255, 255, 255, 255};
	std::vector<BView*> fChildren;
	BView* fParent = nullptr;
	BWindow* fWindow = nullptr;
	std::shared_ptr<BPrivate::ViewLink> fLink;
};

#endif
