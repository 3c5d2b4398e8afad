#include <Box.h>

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/fl_draw.H>

#include "DisplayScale.h"
#include "ViewLink.h"
#include "WidgetLook.h"

namespace {

// Where the label starts, from the box's left edge.
constexpr int kLabelIndent = 6;

// The box on screen: the view colour, the border (its top edge through the
// middle of the label), the label, then the children.
class BoxGroup : public BPrivate::LinkedWidget<Fl_Group> {
public:
	BoxGroup(BBox* box, const std::shared_ptr<BPrivate::ViewLink>& link) :
		LinkedWidget(link),
		fBox(box)
	{
		end();
		this->box(FL_NO_BOX);
		resizable(nullptr);
	}

	void draw() override
	{
		if ((damage() & ~FL_DAMAGE_CHILD) != 0)
			DrawBox();
		draw_children();
	}

private:
	void DrawBox()
	{
		// The model is read here, in the display thread, while its window's
		// thread might change it: only its label and border are read, and
		// those are set before the window is shown.
		Fl_Color fill = BPrivate::ToolkitColor(fBox->ViewColor());
		fl_color(fill);
		fl_rectf(x(), y(), w(), h());

		fl_font(BPrivate::PlainFont(), BPrivate::PlainFontSize());
		std::string label = fBox->Label();
		int top = y();
		if (!label.empty())
			top += (fl_height() - 1) / 2;
		DrawBorder(top);
		if (label.empty())
			return;
		int width = static_cast<int>(fl_width(label.c_str()) + 0.5);
		int indent = BPrivate::Scaled(kLabelIndent);
		int line = BPrivate::LineWidth();
		fl_color(fill);
		fl_rectf(x() + indent, y(), width + 2 * line, fl_height());
		fl_color(FL_FOREGROUND_COLOR);
		fl_draw(label.c_str(), x() + indent + line, y() + fl_height() - fl_descent());
	}

	void DrawBorder(int top)
	{
		int line = BPrivate::LineWidth();
		int height = y() + h() - top;
		switch (fBox->Border()) {
			case B_NO_BORDER:
				return;
			case B_PLAIN_BORDER:
				fl_color(fl_rgb_color(152, 152, 152));
				BPrivate::DrawFrame(x(), top, w(), height, line);
				return;
			case B_FANCY_BORDER:
				// An etched line: shadow, then light one line in.
				fl_color(fl_rgb_color(152, 152, 152));
				BPrivate::DrawFrame(x(), top, w() - line, height - line, line);
				fl_color(FL_WHITE);
				BPrivate::DrawFrame(x() + line, top + line, w() - line, height - line, line);
				return;
		}
	}

	BBox* fBox;
};

} // namespace

BBox::BBox(BRect frame, const char* name, uint32 resizingMode, uint32 flags, border_style border) :
	BView(frame, name, resizingMode, flags),
	fBorder(border)
{
}

BBox::~BBox() = default;

void BBox::SetLabel(const char* label)
{
	fLabel = label != nullptr ? label : "";
	Invalidate();
}

const char* BBox::Label() const
{
	return fLabel.c_str();
}

border_style BBox::Border() const
{
	return fBorder;
}

void BBox::CreateWidget()
{
	new BoxGroup(this, Link());
}
