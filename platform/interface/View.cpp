/*
 * Keeps the model side of a view (frame, children, window, colour) and mirrors changes onto an
 * FLTK widget reached through a shared link. A view has no widget until its window realises it;
 * from then on moves, resizes, colour changes and focus requests are queued through UpdateWidget
 * for the display thread. Painting goes the other way: FLTK calls the group's draw(), which calls
 * Draw(), and only within that call does DrawBitmap put pixels on screen. Frames are relative to
 * the parent, so WindowFrame adds up the ancestors' offsets before a widget is placed.
 */
#include <View.h>

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstring>

#include <Bitmap.h>
#include <Window.h>

#include "Display.h"
#include "DisplayScale.h"
#include "ViewLink.h"
#include "WidgetLook.h"

namespace {

// The view whose Draw() runs in this thread, and where its origin lies in
// window coordinates; DrawBitmap draws only for it.
thread_local const BView* tDrawingView = nullptr;
thread_local int tDrawingOriginX = 0;
thread_local int tDrawingOriginY = 0;

// The widget of a plain view: a group that paints the view colour, lets the
// view draw, then draws the children on top.
class ViewGroup : public BPrivate::LinkedWidget<Fl_Group> {
public:
	explicit ViewGroup(const std::shared_ptr<BPrivate::ViewLink>& link) :
		LinkedWidget(link)
	{
		// Fl_Group's constructor makes the new group current; without end(), widgets made next
		// would become its children. Realise opens it again for the view's own children.
		end();
		box(FL_NO_BOX);
		// A group is its own resizable by default and would stretch its children with it; with
		// null they keep their size when ResizeTo changes the group.
		resizable(nullptr);
	}

	void draw() override
	{
		// When only a child asked for repainting, the background and Draw() are skipped and
		// draw_children() updates just the damaged children.
		if ((damage() & ~FL_DAMAGE_CHILD) != 0) {
			PaintView(View(), x(), y(), w(), h());
		}
		draw_children();
	}

	static void PaintView(BView* view, int x, int y, int w, int h)
	{
		rgb_color color = view->ViewColor();
		if (color != B_TRANSPARENT_COLOR) {
			fl_color(BPrivate::ToolkitColor(color));
			fl_rectf(x, y, w, h);
		}
		fl_push_clip(x, y, w, h);
		const BView* previous = tDrawingView;
		tDrawingView = view;
		tDrawingOriginX = x;
		tDrawingOriginY = y;
		view->Draw(view->Bounds());
		tDrawingView = previous;
		fl_pop_clip();
	}
};

// A bitmap's pixel (x, y), drawn from the screen point (left, top) as the
// square of screen pixels that it covers at the desktop's `scale`.
void DrawScaledPixel(int left, int top, int x, int y, float scale)
{
	int x0 = BPrivate::ScaledBy(x, scale);
	int y0 = BPrivate::ScaledBy(y, scale);
	// The far edges are the next pixel's near edges, computed by the same call: pixel 3 ends
	// exactly where pixel 4 starts, so rounding leaves no gap or overlap.
	int x1 = BPrivate::ScaledBy(x + 1, scale);
	int y1 = BPrivate::ScaledBy(y + 1, scale);
	if (x1 - x0 == 1 && y1 - y0 == 1)
		fl_point(left + x0, top + y0);
	else
		fl_rectf(left + x0, top + y0, x1 - x0, y1 - y0);
}

void DrawCmap8Bitmap(const BBitmap* bitmap, int left, int top)
{
	const color_map* colors = system_colors();
	float scale = BPrivate::DisplayScale();
	const uint8* row = static_cast<const uint8*>(bitmap->Bits());
	int width = BPrivate::PixelWidth(bitmap->Bounds());
	int height = BPrivate::PixelHeight(bitmap->Bounds());
	for (int y = 0; y < height; y++, row += bitmap->BytesPerRow()) {
		for (int x = 0; x < width; x++) {
			uint8 index = row[x];
			if (index == B_TRANSPARENT_MAGIC_CMAP8 || colors == nullptr)
				continue;
			fl_color(BPrivate::ToolkitColor(colors->color_list[index]));
			DrawScaledPixel(left, top, x, y, scale);
		}
	}
}

void DrawRgb32Bitmap(const BBitmap* bitmap, int left, int top)
{
	// Pixels are stored blue, green, red, alpha; only B_RGBA32 uses alpha,
	// and only to leave fully transparent pixels out.
	const uint8* row = static_cast<const uint8*>(bitmap->Bits());
	int width = BPrivate::PixelWidth(bitmap->Bounds());
	int height = BPrivate::PixelHeight(bitmap->Bounds());
	bool hasAlpha = bitmap->ColorSpace() == B_RGBA32;
	float scale = BPrivate::DisplayScale();
	for (int y = 0; y < height; y++, row += bitmap->BytesPerRow()) {
		for (int x = 0; x < width; x++) {
			const uint8* pixel = row + 4 * x;
			if (hasAlpha && pixel[3] == 0)
				continue;
			// ToolkitColor drops the alpha, so a B_RGBA32 pixel with alpha 1 is drawn as solid as
			// one with 255.
			fl_color(BPrivate::ToolkitColor(rgb_color {pixel[2], pixel[1], pixel[0], pixel[3]}));
			DrawScaledPixel(left, top, x, y, scale);
		}
	}
}

} // namespace

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags) :
	BHandler(name),
	fFrame(frame),
	fResizingMode(resizingMode),
	fFlags(flags),
	fLink(std::make_shared<BPrivate::ViewLink>(this))
{
}

BView::~BView()
{
	if (fWindow != nullptr || fParent != nullptr)
		RemoveSelf();
	for (BView* child : fChildren) {
		// With parent and window cleared, the child's own destructor skips RemoveSelf, which would
		// otherwise erase from fChildren while this loop walks it.
		child->fParent = nullptr;
		child->SetWindow(nullptr);
		delete child;
	}
}

void BView::AddChild(BView* view)
{
	if (view == nullptr || view->fParent != nullptr || view->fWindow != nullptr)
		return;
	fChildren.push_back(view);
	view->fParent = this;
	if (fWindow != nullptr)
		fWindow->AttachView(view);
}

bool BView::RemoveChild(BView* view)
{
	auto it = std::find(fChildren.begin(), fChildren.end(), view);
	if (it == fChildren.end())
		return false;
	// Detaching deletes the widgets and clears the window throughout the subtree; the view object
	// survives and is the caller's to delete or add again.
	if (fWindow != nullptr)
		fWindow->DetachView(view);
	fChildren.erase(it);
	view->fParent = nullptr;
	return true;
}

bool BView::RemoveSelf()
{
	// A nested view has both a parent and a window, but only the parent lists it, so the parent
	// must be asked first.
	if (fParent != nullptr)
		return fParent->RemoveChild(this);
	if (fWindow != nullptr)
		return fWindow->RemoveChild(this);
	return false;
}

int32 BView::CountChildren() const
{
	return static_cast<int32>(fChildren.size());
}

BView* BView::ChildAt(int32 index) const
{
	return BPrivate::ViewAt(fChildren, index);
}

BView* BView::Parent() const
{
	return fParent;
}

BWindow* BView::Window() const
{
	return fWindow;
}

BView* BView::FindView(const char* name) const
{
	return BPrivate::FindViewAmong(fChildren, name);
}

BRect BView::Frame() const
{
	return fFrame;
}

BRect BView::Bounds() const
{
	return fFrame.OffsetToCopy(0, 0);
}

uint32 BView::ResizingMode() const
{
	return fResizingMode;
}

uint32 BView::Flags() const
{
	return fFlags;
}

void BView::MoveTo(float x, float y)
{
	fFrame.OffsetTo(x, y);
	BRect frame = WindowFrame();
	BPrivate::UpdateWidget(fLink, [frame](Fl_Widget* widget) {
		widget->position(BPrivate::ScaledEdge(frame.left), BPrivate::ScaledEdge(frame.top));
		if (widget->parent() != nullptr)
			widget->parent()->redraw();
	});
}

void BView::ResizeTo(float width, float height)
{
	// Edges are inclusive: with left at 10, a width of 99 puts right at 109 and covers 100 pixels
	// before scaling.
	fFrame.right = fFrame.left + width;
	fFrame.bottom = fFrame.top + height;
	BRect frame = WindowFrame();
	BPrivate::UpdateWidget(fLink, [frame](Fl_Widget* widget) {
		widget->size(BPrivate::ScaledWidth(frame), BPrivate::ScaledHeight(frame));
		if (widget->parent() != nullptr)
			widget->parent()->redraw();
	});
}

void BView::SetViewColor(rgb_color color)
{
	fViewColor = color;
	Invalidate();
}

void BView::SetViewColor(uint8 red, uint8 green, uint8 blue, uint8 alpha)
{
	SetViewColor(rgb_color {red, green, blue, alpha});
}

rgb_color BView::ViewColor() const
{
	return fViewColor;
}

void BView::Draw(BRect) {}

void BView::Invalidate()
{
	// An empty update is enough, because UpdateWidget calls redraw() after it.
	BPrivate::UpdateWidget(fLink, [](Fl_Widget*) {});
}

void BView::MakeFocus(bool focus)
{
	BPrivate::UpdateWidget(fLink, [focus](Fl_Widget* widget) {
		// Giving up the focus acts only if this widget still holds it, so a late update cannot
		// take it from another widget.
		if (focus)
			widget->take_focus();
		else if (Fl::focus() == widget && widget->window() != nullptr)
			widget->window()->take_focus();
	});
}

void BView::DrawBitmap(const BBitmap* bitmap, BPoint where)
{
	if (bitmap == nullptr || !bitmap->IsValid() || tDrawingView != this)
		return;
	int left = tDrawingOriginX + BPrivate::ScaledEdge(where.x);
	int top = tDrawingOriginY + BPrivate::ScaledEdge(where.y);
	switch (bitmap->ColorSpace()) {
		case B_CMAP8:
			DrawCmap8Bitmap(bitmap, left, top);
			break;
		case B_RGB32:
		case B_RGBA32:
			DrawRgb32Bitmap(bitmap, left, top);
			break;
		default:
			break;
	}
}

BRect BView::WindowFrame() const
{
	BRect frame = fFrame;
	// A view at (5, 5) in a top-level parent at (10, 20) lies at (15, 25) in the window.
	for (const BView* parent = fParent; parent != nullptr; parent = parent->fParent)
		frame.OffsetBy(parent->fFrame.left, parent->fFrame.top);
	return frame;
}

const std::shared_ptr<BPrivate::ViewLink>& BView::Link() const
{
	return fLink;
}

void BView::CreateWidget()
{
	// The pointer need not be kept: the constructor stores it in the link, and the current FLTK
	// group takes ownership of the widget.
	new ViewGroup(fLink);
}

void BView::SetWindow(BWindow* window)
{
	fWindow = window;
	for (BView* child : fChildren)
		child->SetWindow(window);
}

namespace BPrivate {

void ViewLink::Realise(BView* view)
{
	view->CreateWidget();
	// A widget that is not a group cannot hold others; the children's widgets then join the
	// enclosing group, beside it.
	Fl_Group* group = view->fLink->widget != nullptr ? view->fLink->widget->as_group() : nullptr;
	if (group != nullptr)
		group->begin();
	for (BView* child : view->fChildren)
		Realise(child);
	if (group != nullptr)
		group->end();
}

void ViewLink::Unrealise(BView* view)
{
	// A group's widget takes its children's widgets with it; what is left
	// are the widgets of children that were made beside their parent's.
	delete view->fLink->widget;
	// A widget deleted along with its group has cleared its own link, so the recursion finds null
	// there and deletes nothing twice.
	for (BView* child : view->fChildren)
		Unrealise(child);
}

ScreenBox ViewLink::ScreenFrame() const
{
	return ScaledFrame(view->WindowFrame());
}

} // namespace BPrivate
