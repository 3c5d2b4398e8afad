#include <Alert.h>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "Display.h"
#include "Widgets.h"

namespace {

constexpr int kAlertWidth = 310;
constexpr int kStripeWidth = 30;
constexpr int kIconLeft = 18;
constexpr int kIconTop = 6;
constexpr int kIconSize = 32;
constexpr int kTextLeft = 60;
constexpr int kMargin = 10;
constexpr int kButtonHeight = 24;
constexpr int kButtonSpacing = 8;
constexpr int kFixedButtonWidth = 75;
constexpr int kButtonLabelPadding = 20;
constexpr uint8 kStripeGrey = 200;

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

// The platform's "information" sign: a blue disc with a white letter i.
class InfoIcon : public Fl_Widget {
public:
	InfoIcon(int x, int y) : Fl_Widget(x, y, kIconSize, kIconSize) {}

	void draw() override
	{
		fl_color(fl_rgb_color(52, 101, 164));
		fl_pie(x(), y(), w() - 1, h() - 1, 0, 360);
		fl_color(fl_rgb_color(32, 74, 135));
		fl_arc(x(), y(), w() - 1, h() - 1, 0, 360);
		fl_color(FL_WHITE);
		fl_font(FL_HELVETICA_BOLD, 22);
		fl_draw("i", x(), y(), w(), h(), FL_ALIGN_CENTER, nullptr, 0);
	}
};

class AlertWindow : public Fl_Double_Window {
public:
	AlertWindow(const BAlert& alert, std::shared_ptr<AlertResult> result)
	    : Fl_Double_Window(kAlertWidth, 100), fResult(std::move(result))
	{
		copy_label(alert.Title());
		color(
		    BPrivate::ToolkitColor(BPrivate::kViewGrey, BPrivate::kViewGrey, BPrivate::kViewGrey));
		fStripe = new Fl_Box(0, 0, kStripeWidth, h());
		fStripe->box(FL_FLAT_BOX);
		fStripe->color(BPrivate::ToolkitColor(kStripeGrey, kStripeGrey, kStripeGrey));
		if (alert.Type() != B_EMPTY_ALERT)
			new InfoIcon(kIconLeft, kIconTop);
		int textHeight = AddText(alert.Text());
		int buttonTop = std::max(kMargin + textHeight, kIconTop + kIconSize) + kMargin;
		AddButtons(alert, buttonTop);
		end();
		int height = buttonTop + kButtonHeight + kMargin;
		size(kAlertWidth, height);
		fStripe->size(kStripeWidth, height);
		size_range(kAlertWidth, height, kAlertWidth, height);
		position((Fl::w() - kAlertWidth) / 2, (Fl::h() - height) / 3);
		callback(Closed, this);
		set_modal();
	}

	int handle(int event) override
	{
		// Enter presses the last button, the alert's default.
		if ((event == FL_KEYBOARD || event == FL_SHORTCUT) &&
		    (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
			Dismiss(fButtonCount - 1);
			return 1;
		}
		return Fl_Double_Window::handle(event);
	}

private:
	int AddText(const char* text)
	{
		int width = kAlertWidth - kTextLeft - kMargin;
		std::string label = BPrivate::LiteralLabel(text);
		fl_font(BPrivate::PlainFont(), BPrivate::PlainFontSize());
		int measuredWidth = width;
		int measuredHeight = 0;
		fl_measure(text, measuredWidth, measuredHeight, 0);
		auto* box = new Fl_Box(kTextLeft, kMargin, width, measuredHeight);
		box->box(FL_NO_BOX);
		box->copy_label(label.c_str());
		box->labelfont(BPrivate::PlainFont());
		box->labelsize(BPrivate::PlainFontSize());
		box->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
		return measuredHeight;
	}

	void AddButtons(const BAlert& alert, int top)
	{
		fButtonCount = alert.CountButtons();
		fl_font(BPrivate::PlainFont(), BPrivate::PlainFontSize());
		int right = kAlertWidth - kMargin;
		for (int32 index = fButtonCount - 1; index >= 0; index--) {
			const char* label = alert.ButtonLabel(index);
			int width = static_cast<int>(fl_width(label)) + kButtonLabelPadding;
			if (alert.ButtonWidth() == B_WIDTH_FIXED || alert.ButtonWidth() == B_WIDTH_AS_USUAL)
				width = std::max(width, kFixedButtonWidth);
			auto* button = new Fl_Button(right - width, top, width, kButtonHeight);
			button->copy_label(BPrivate::LiteralLabel(label, true).c_str());
			button->labelfont(BPrivate::PlainFont());
			button->labelsize(BPrivate::PlainFontSize());
			button->callback(Pressed, reinterpret_cast<void*>(static_cast<intptr_t>(index)));
			right -= width + kButtonSpacing;
		}
	}

	void Dismiss(int32 index)
	{
		hide();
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
	Fl_Box* fStripe = nullptr;
	int32 fButtonCount = 0;
};

} // namespace

BAlert::BAlert(const char* title, const char* text, const char* button0, const char* button1,
               const char* button2, button_width width, alert_type type)
    : BWindow(BRect(0, 0, kAlertWidth - 1, 99), title, B_MODAL_WINDOW,
              B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_NOT_CLOSABLE),
      fText(text != nullptr ? text : ""), fButtonWidth(width), fType(type)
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
		auto* window = new AlertWindow(*this, result);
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
