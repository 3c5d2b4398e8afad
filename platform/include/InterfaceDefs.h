#ifndef FOLDTALLY_PLATFORM_INTERFACE_DEFS_H
#define FOLDTALLY_PLATFORM_INTERFACE_DEFS_H

#include <GraphicsDefs.h>
#include <SupportDefs.h>

// Alignment of a label or a text within its space.
enum alignment {
	B_ALIGN_LEFT = 0,
	B_ALIGN_RIGHT = 1,
	B_ALIGN_CENTER = 2,
};

enum border_style {
	B_PLAIN_BORDER = 0,
	B_FANCY_BORDER = 1,
	B_NO_BORDER = 2,
};

enum orientation {
	B_HORIZONTAL = 0,
	B_VERTICAL = 1,
};

// Keys as a view's key handling sees them.
enum : uint8 {
	B_BACKSPACE = 0x08,
	B_TAB = 0x09,
	B_ENTER = 0x0a,
	B_RETURN = 0x0a,
	B_ESCAPE = 0x1b,
	B_SPACE = 0x20,
};

// Resizing modes: for each edge of a view, the edge of its parent that it
// keeps its distance to. A mode packs four such rules, one per half-byte:
// left edge, top edge, right edge, bottom edge, from the high half-byte down.
namespace BPrivate {
enum : uint32 {
	kFollowsLeftEdge = 1,
	kFollowsTopEdge = 2,
	kFollowsRightEdge = 3,
	kFollowsBottomEdge = 4,
	kFollowsCentre = 5,
};
constexpr uint32 ResizingRule(uint32 left, uint32 top, uint32 right, uint32 bottom)
{
	return (left << 12) | (top << 8) | (right << 4) | bottom;
}
} // namespace BPrivate

enum : uint32 {
	B_FOLLOW_NONE = 0,
	B_FOLLOW_LEFT =
		BPrivate::ResizingRule(BPrivate::kFollowsLeftEdge, 0, BPrivate::kFollowsLeftEdge, 0),
	B_FOLLOW_RIGHT =
		BPrivate::ResizingRule(BPrivate::kFollowsRightEdge, 0, BPrivate::kFollowsRightEdge, 0),
	B_FOLLOW_LEFT_RIGHT =
		BPrivate::ResizingRule(BPrivate::kFollowsLeftEdge, 0, BPrivate::kFollowsRightEdge, 0),
	B_FOLLOW_H_CENTER =
		BPrivate::ResizingRule(BPrivate::kFollowsCentre, 0, BPrivate::kFollowsCentre, 0),
	B_FOLLOW_TOP =
		BPrivate::ResizingRule(0, BPrivate::kFollowsTopEdge, 0, BPrivate::kFollowsTopEdge),
	B_FOLLOW_BOTTOM =
		BPrivate::ResizingRule(0, BPrivate::kFollowsBottomEdge, 0, BPrivate::kFollowsBottomEdge),
	B_FOLLOW_TOP_BOTTOM =
		BPrivate::ResizingRule(0, BPrivate::kFollowsTopEdge, 0, BPrivate::kFollowsBottomEdge),
	B_FOLLOW_V_CENTER =
		BPrivate::ResizingRule(0, BPrivate::kFollowsCentre, 0, BPrivate::kFollowsCentre),
	B_FOLLOW_ALL_SIDES = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP_BOTTOM,
	B_FOLLOW_ALL = B_FOLLOW_ALL_SIDES,
};

// View flags.
enum : uint32 {
	B_FULL_UPDATE_ON_RESIZE = 0x80000000,
	B_WILL_DRAW = 0x20000000,
	B_PULSE_NEEDED = 0x10000000,
	B_NAVIGABLE_JUMP = 0x08000000,
	B_FRAME_EVENTS = 0x04000000,
	B_NAVIGABLE = 0x02000000,
	B_SUBPIXEL_PRECISE = 0x01000000,
	B_DRAW_ON_CHILDREN = 0x00800000,
};

// Control values.
enum : int32 {
	B_CONTROL_OFF = 0,
	B_CONTROL_ON = 1,
};

enum button_width {
	B_WIDTH_AS_USUAL = 0,
	B_WIDTH_FIXED = 1,
	B_WIDTH_FROM_WIDEST = 2,
	B_WIDTH_FROM_LABEL = 3,
};

enum alert_type {
	B_EMPTY_ALERT = 0,
	B_INFO_ALERT = 1,
	B_IDEA_ALERT = 2,
	B_WARNING_ALERT = 3,
	B_STOP_ALERT = 4,
};

enum window_type {
	B_UNTYPED_WINDOW = 0,
	B_TITLED_WINDOW = 1,
	B_MODAL_WINDOW = 3,
	B_DOCUMENT_WINDOW = 11,
	B_BORDERED_WINDOW = 20,
	B_FLOATING_WINDOW = 21,
};

// Window flags. Only the first three change anything on this system: the
// window manager is asked for a window that keeps its size and has no
// zoom (maximise) control; the others are accepted for their callers.
enum : uint32 {
	B_NOT_MOVABLE = 0x00000001,
	B_NOT_RESIZABLE = 0x00000002,
	B_NOT_CLOSABLE = 0x00000020,
	B_NOT_ZOOMABLE = 0x00000040,
	B_NOT_MINIMIZABLE = 0x00004000,
	B_NOT_ANCHORED_ON_ACTIVATE = 0x00020000,
	B_ASYNCHRONOUS_CONTROLS = 0x00080000,
};

// Workspaces have no meaning here: a window shows on the current desktop.
enum : uint32 {
	B_CURRENT_WORKSPACE = 0,
	B_ALL_WORKSPACES = 0xffffffff,
};

#endif
