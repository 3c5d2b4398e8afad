#include <Alert.h>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "Display.h"
#include "DisplayScale.h"
#include "LabelBox.h"
#include "TextWrap.h"
#include "WidgetLook.h"

namespace {

// The layout in the platform's coordinates; scaled on the way to the
// screen like every window's.
constexpr int kAlertWidth = 310;
constexpr int kStripeWidth = 30;
constexpr int kIconLeft = 18;
constexpr int kIconTop = 6;
constexpr int kIconSize = 32;
constexpr int kIconFontSize = 22;
constexpr int kTextLeft = 60;
constexpr int kMargin = 10;
constexpr int kButtonHeight = 24;
constexpr int kButtonSpacing = 8;
constexpr int kFixedButtonWidth = 75;
constexpr int kButtonLabelPadding = 20;
constexpr rgb_color kStripeGrey = {200, 200, 200, 255};

using BPrivate::Scaled;

// How the user dismissed the alert; shared by the thread in Go() and the
// display thread.
struct AlertResult {
	std::mutex lock;
	std::condition_variable changed;
	bool done = false;
	int32 index = -1;

	void Finish(int32 which)
	{
		std::lock_guard guard(lock);
		if (done)
			return;
		done = true;
		index = which;
		changed.notify_all();
	}

	int32 Wait()
	{
		std::unique_lock guard(lock);
		changed.wait(guard, [this] { return done; });
		return index;
	}
};

// The sign an alert shows beside its text, by its type: the
// "information" sign, a blue disc with a white letter i (information and
// idea alerts), the "warning" sign, a yellow triangle with a black
// exclamation mark, and the "stop" sign, a red disc with a white one.
class AlertIcon : public Fl_Widget {
public:
	AlertIcon(int x, int y, alert_type type) :
		Fl_Widget(x, y, Scaled(kIconSize), Scaled(kIconSize)),
		fType(type)
	{
	}

	void draw() override
	{
		if (fType == B_WARNING_ALERT)
			DrawWarning();
		else
			DrawDisc(fType == B_STOP_ALERT);
	}

private:
	void DrawDisc(bool stop)
	{
		fl_color(stop ? fl_rgb_color(204, 0, 0) : fl_rgb_color(52, 101, 164));
		fl_pie(x(), y(), w() - 1, h() - 1, 0, 360);
		fl_color(stop ? fl_rgb_color(164, 0, 0) : fl_rgb_color(32, 74, 135));
		fl_line_style(FL_SOLID, BPrivate::LineWidth());
		fl_arc(x(), y(), w() - 1, h() - 1, 0, 360);
		fl_line_style(0);
		fl_color(FL_WHITE);
		fl_font(FL_HELVETICA_BOLD, Scaled(kIconFontSize));
		fl_draw(stop ? "!" : "i", x(), y(), w(), h(), FL_ALIGN_CENTER, nullptr, 0);
	}

	void DrawWarning()
	{
		int left = x();
		int right = x() + w() - 1;
		int top = y() + 1;
		int bottom = y() + h() - 2;
		int middle = x() + w() / 2;
		fl_color(fl_rgb_color(252, 200, 0));
		fl_polygon(middle, top, right, bottom, left, bottom);
		fl_color(fl_rgb_color(164, 120, 0));
		fl_line_style(FL_SOLID, BPrivate::LineWidth());
		fl_loop(middle, top, right, bottom, left, bottom);
		fl_line_style(0);
		fl_color(FL_BLACK);
		fl_font(FL_HELVETICA_BOLD, Scaled(kIconFontSize - 4));
		fl_draw("!", x(), y() + h() / 6, w(), h() - h() / 6, FL_ALIGN_CENTER, nullptr, 0);
	}

	alert_type fType;
};

struct ButtonPlace {
	int left;
	int width;
};

// Where everything goes, in screen pixels, worked out before the window is
// made: the window is made at its final size and never changes it, so that
// no part of it is left unpainted, with or without a window manager.
struct AlertLayout {
	int width = 0;
	int height = 0;
	int textWidth = 0;
	int textHeight = 0;
	std::string text;
	int buttonTop = 0;
	std::vector<ButtonPlace> buttons; // from the first button to the last
};

int ButtonWidth(const BAlert& alert, int32 index)
{
	int width = static_cast<int>(fl_width(alert.ButtonLabel(index))) + Scaled(kButtonLabelPadding);
	if (alert.ButtonWidth() == B_WIDTH_FIXED || alert.ButtonWidth() == B_WIDTH_AS_USUAL)
		width = std::max(width, Scaled(kFixedButtonWidth));
	return width;
}

// The text wrapped to `textWidth`; its height in `height`.
std::string WrappedText(const char* text, int textWidth, int* height)
{
	std::vector<std::string> lines = BPrivate::WrapText(text, textWidth,
		[](const std::string& piece) { return fl_width(piece.c_str()); });
	std::string joined;
	for (const std::string& line : lines) {
		if (!joined.empty())
			joined += '\n';
		joined += line;
	}
	*height = static_cast<int>(lines.size()) * fl_height();
	return joined;
}

// Display thread only: measures with the plain font.
AlertLayout LayOut(const BAlert& alert)
{
	fl_font(BPrivate::PlainFont(), BPrivate::PlainFontSize());
	AlertLayout layout;
	int screenWidth = Fl::w();
	int screenHeight = Fl::h();
	int margin = Scaled(kMargin);
	int textLeft = Scaled(kTextLeft);

	// Each button's width, measured once; its place comes once the alert's
	// width is known.
	layout.buttons.resize(alert.CountButtons());
	int buttonsWidth = 0;
	for (int32 index = 0; index < alert.CountButtons(); index++) {
		layout.buttons[index].width = ButtonWidth(alert, index);
		buttonsWidth += layout.buttons[index].width + (index > 0 ? Scaled(kButtonSpacing) : 0);
	}
	int width = std::max(Scaled(kAlertWidth), textLeft + buttonsWidth + margin);
	width = std::min(width, std::max(screenWidth, Scaled(kAlertWidth)));

	// A text too long for the usual width makes the alert wider, up to the
	// screen's width, before it makes it taller than the screen.
	int fixedHeight = 2 * margin + Scaled(kButtonHeight) + margin;
	layout.textWidth = width - textLeft - margin;
	layout.text = WrappedText(alert.Text(), layout.textWidth, &layout.textHeight);
	if (fixedHeight + layout.textHeight > screenHeight && screenWidth > width) {
		width = screenWidth;
		layout.textWidth = width - textLeft - margin;
		layout.text = WrappedText(alert.Text(), layout.textWidth, &layout.textHeight);
	}
	layout.width = width;
	int textBottom = margin + layout.textHeight;
	int iconBottom = alert.Type() != B_EMPTY_ALERT ? Scaled(kIconTop + kIconSize) : 0;
	layout.buttonTop = std::max(textBottom, iconBottom) + margin;
	layout.height = std::min(layout.buttonTop + Scaled(kButtonHeight) + margin,
		std::max(screenHeight, fixedHeight));
	layout.buttonTop = std::min(layout.buttonTop, layout.height - Scaled(kButtonHeight) - margin);

	int right = width - margin;
	for (int32 index = alert.CountButtons() - 1; index >= 0; index--) {
		ButtonPlace& place = layout.buttons[index];
		place.left = right - place.width;
		right -= place.width + Scaled(kButtonSpacing);
	}
	return layout;
}

class AlertWindow : public Fl_Double_Window {
public:
	AlertWindow(const BAlert& alert, const AlertLayout& layout,
		std::shared_ptr<AlertResult> result) :
		Fl_Double_Window((Fl::w() - layout.width) / 2, (Fl::h() - layout.height) / 3, layout.width,
			layout.height),
		fResult(std::move(result)),
		fButtonCount(alert.CountButtons())
	{
		copy_label(alert.Title());
		box(FL_FLAT_BOX);
		color(BPrivate::ToolkitColor(BPrivate::kViewGrey));
		auto* stripe = new Fl_Box(0, 0, Scaled(kStripeWidth), layout.height);
		stripe->box(FL_FLAT_BOX);
		stripe->color(BPrivate::ToolkitColor(kStripeGrey));
		if (alert.Type() != B_EMPTY_ALERT)
			new AlertIcon(Scaled(kIconLeft), Scaled(kIconTop), alert.Type());
		AddText(layout);
		AddButtons(alert, layout);
		end();
		size_range(layout.width, layout.height, layout.width, layout.height);
		callback(Closed, this);
		set_modal();
	}

	int handle(int event) override
	{
		// Enter presses the last button, the alert's default.
		if ((event == FL_KEYBOARD || event == FL_SHORTCUT)
			&& (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
			Dismiss(fButtonCount - 1);
			return 1;
		}
		return Fl_Double_Window::handle(event);
	}

private:
	void AddText(const AlertLayout& layout)
	{
		// The lines were measured to fit textWidth: the box draws them in
		// all of it.
		auto* box = new BPrivate::LabelBox(Scaled(kTextLeft), Scaled(kMargin), layout.textWidth,
			std::min(layout.textHeight, layout.buttonTop - Scaled(kMargin)));
		BPrivate::SetPlainLabel(box, layout.text);
		box->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
	}

	void AddButtons(const BAlert& alert, const AlertLayout& layout)
	{
		for (int32 index = 0; index < fButtonCount; index++) {
			const ButtonPlace& place = layout.buttons[index];
			auto* button =
				new Fl_Button(place.left, layout.buttonTop, place.width, Scaled(kButtonHeight));
			BPrivate::SetPlainLabel(button, alert.ButtonLabel(index), true);
			button->callback(Pressed, reinterpret_cast<void*>(static_cast<intptr_t>(index)));
		}
	}

	void Dismiss(int32 index)
	{
		hide();
		// The keyboard goes back to the window below, as a window manager
		// would do it; without one it would go wherever the pointer is.
		if (Fl_Window* below = Fl::first_window(); below != nullptr && below->shown())
			XSetInputFocus(fl_display, fl_xid(below), RevertToPointerRoot, CurrentTime);
		Fl::delete_widget(this);
		fResult->Finish(index);
	}

	static void Pressed(Fl_Widget* button, void* index)
	{
		auto* self = static_cast<AlertWindow*>(button->window());
		self->Dismiss(static_cast<int32>(reinterpret_cast<intptr_t>(index)));
	}

	// The close box of a window manager, or Escape: the same as the last
	// button, since the alert has to be answered somehow.
	static void Closed(Fl_Widget*, void* data)
	{
		auto* self = static_cast<AlertWindow*>(data);
		self->Dismiss(self->fButtonCount - 1);
	}

	std::shared_ptr<AlertResult> fResult;
	int32 fButtonCount = 0;
};

} // namespace

BAlert::BAlert(const char* title, const char* text, const char* button0, const char* button1,
	const char* button2, button_width width, alert_type type) :
	BWindow(BRect(0, 0, kAlertWidth - 1, 99), title, B_MODAL_WINDOW,
		B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_NOT_CLOSABLE),
	fText(text != nullptr ? text : ""),
	fButtonWidth(width),
	fType(type)
{
	for (const char* label : {button0, button1, button2}) {
		if (label == nullptr)
			break;
		fButtons.emplace_back(label);
	}
}

BAlert::~BAlert() = default;

int32 BAlert::Go()
{
	if (fButtons.empty() || BPrivate::StartDisplay(Title()) != B_OK) {
		delete this;
		return -1;
	}
	auto result = std::make_shared<AlertResult>();
	BPrivate::RunOnDisplay([this, result] {
		auto* window = new AlertWindow(*this, LayOut(*this), result);
		window->show();
	});
	int32 index = result->Wait();
	delete this;
	return index;
}

const char* BAlert::Text() const
{
	return fText.c_str();
}

int32 BAlert::CountButtons() const
{
	return static_cast<int32>(fButtons.size());
}

const char* BAlert::ButtonLabel(int32 index) const
{
	if (index < 0 || index >= CountButtons())
		return nullptr;
	return fButtons[index].c_str();
}

alert_type BAlert::Type() const
{
	return fType;
}

button_width BAlert::ButtonWidth() const
{
	return fButtonWidth;
}
