#include <Window.h>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

#include <algorithm>
#include <vector>
#include <cstring>
#include <typeinfo>

#include <AppDefs.h>
#include <Box.h>
#include <Button.h>
#include <Message.h>
#include <OS.h>
#include <StringView.h>
#include <TextControl.h>
#include <View.h>

#include "Display.h"
#include "DisplayScale.h"
#include "InterfaceTestHooks.h"
#include "ViewLink.h"
#include "WidgetLook.h"
#include "WindowIcon.h"

namespace {

// Ends the window's loop when the window could not be shown: its thread
// ends, so that whoever waits for it goes on; the window itself stays.
constexpr uint32 kEndWithoutDisplay = '_fnd';

bool TakesParentColor(const BView* view)
{
	return dynamic_cast<const BControl*>(view) != nullptr
		|| dynamic_cast<const BBox*>(view) != nullptr
		|| dynamic_cast<const BStringView*>(view) != nullptr;
}

bool IsEnterKey()
{
	return Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter;
}

bool IsPlainTab()
{
	return Fl::event_key() == FL_Tab && (Fl::event_state() & (FL_CTRL | FL_ALT | FL_META)) == 0;
}

// The widgets that may take the focus, in the order of the views.
void CollectLeaves(Fl_Group* group, std::vector<Fl_Widget*>* leaves)
{
	for (int i = 0; i < group->children(); i++) {
		Fl_Widget* child = group->child(i);
		if (Fl_Group* inner = child->as_group())
			CollectLeaves(inner, leaves);
		else
			leaves->push_back(child);
	}
}

} // namespace

namespace BPrivate {

// The toolkit window of a shown BWindow. Display thread only.
class WindowWidget : public Fl_Double_Window {
public:
	WindowWidget(BWindow* window, int x, int y, int w, int h) :
		Fl_Double_Window(x, y, w, h),
		fWindow(window)
	{
		callback(CloseRequested, this);
	}

	int handle(int event) override
	{
		// The focused widget had its turn and passed: Enter goes to the
		// default button, whatever has the focus.
		if ((event == FL_KEYBOARD || event == FL_SHORTCUT) && IsEnterKey()
			&& defaultButton != nullptr) {
			if (event == FL_KEYBOARD || Fl_Double_Window::handle(event) == 0)
				PostControlInvoked(defaultButton);
			return 1;
		}
		// The groups move the focus among their own widgets and pass Tab on
		// at their ends; here it goes round to the other end, as the
		// platform's keyboard navigation does.
		if (event == FL_KEYBOARD && IsPlainTab()) {
			if (Fl_Double_Window::handle(event) != 0)
				return 1;
			return WrapFocus((Fl::event_state() & FL_SHIFT) == 0);
		}
		return Fl_Double_Window::handle(event);
	}

	BView* defaultButton = nullptr;

private:
	int WrapFocus(bool forward)
	{
		std::vector<Fl_Widget*> leaves;
		CollectLeaves(this, &leaves);
		if (!forward)
			std::reverse(leaves.begin(), leaves.end());
		for (Fl_Widget* leaf : leaves) {
			if (leaf->visible_r() && leaf->take_focus() != 0)
				return 1;
		}
		return 0;
	}

	// The close box, or Escape (which FLTK also routes here): only the close
	// box asks the window to quit, as the platform's windows do; Escape
	// reaches the window as a key like any other, and the window decides.
	static void CloseRequested(Fl_Widget*, void* data)
	{
		BWindow* window = static_cast<WindowWidget*>(data)->fWindow;
		if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) {
			BMessage key(B_KEY_DOWN);
			key.AddString("bytes", "\x1b");
			key.AddInt32("raw_char", B_ESCAPE);
			key.AddInt32("modifiers", 0);
			key.AddInt64("when", system_time());
			window->PostMessage(&key);
			return;
		}
		window->PostMessage(B_QUIT_REQUESTED);
	}

	BWindow* fWindow;
};

struct WindowPeer {
	WindowWidget* widget = nullptr;
};

} // namespace BPrivate

using BPrivate::RunOnDisplay;

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspace) :
	BLooper(title),
	fFrame(frame),
	fTitle(title != nullptr ? title : ""),
	fType(type),
	fFlags(flags),
	fWorkspaces(workspace)
{
}

BWindow::~BWindow()
{
	RunOnDisplay([this] { Unrealise(); });
	for (BView* child : fChildren) {
		child->fParent = nullptr;
		child->SetWindow(nullptr);
		delete child;
	}
}

void BWindow::Show()
{
	if (!fHidden)
		return;
	fHidden = false;
	bool onScreen = BPrivate::OffscreenWindowsForTesting();
	if (!onScreen && BPrivate::StartDisplay(fTitle.c_str()) == B_OK) {
		RunOnDisplay([this] { Realise(); });
		onScreen = true;
	}
	if (fThreadStarted)
		return;
	fThreadStarted = true;
	Run();
	if (!onScreen)
		PostMessage(kEndWithoutDisplay);
}

void BWindow::Hide()
{
	if (fHidden)
		return;
	fHidden = true;
	RunOnDisplay([this] {
		if (fPeer != nullptr)
			fPeer->widget->hide();
	});
}

void BWindow::Quit()
{
	RunOnDisplay([this] { Unrealise(); });
	BLooper::Quit();
}

void BWindow::DispatchMessage(BMessage* message, BHandler* target)
{
	switch (message->what) {
		case BPrivate::kControlValueChanged:
		case BPrivate::kControlTextChanged:
		case BPrivate::kControlInvoked:
			HandleControlMessage(message);
			break;
		case kEndWithoutDisplay:
			fHidden = true;
			StopLoop(B_ERROR);
			break;
		default:
			BLooper::DispatchMessage(message, target);
			break;
	}
}

void BWindow::AddChild(BView* view)
{
	if (view == nullptr || view->fParent != nullptr || view->fWindow != nullptr)
		return;
	fChildren.push_back(view);
	AttachView(view);
}

bool BWindow::RemoveChild(BView* view)
{
	auto it = std::find(fChildren.begin(), fChildren.end(), view);
	if (it == fChildren.end())
		return false;
	DetachView(view);
	fChildren.erase(it);
	return true;
}

int32 BWindow::CountChildren() const
{
	return static_cast<int32>(fChildren.size());
}

BView* BWindow::ChildAt(int32 index) const
{
	return BPrivate::ViewAt(fChildren, index);
}

BView* BWindow::FindView(const char* name) const
{
	return BPrivate::FindViewAmong(fChildren, name);
}

BRect BWindow::Frame() const
{
	return fFrame;
}

BRect BWindow::Bounds() const
{
	return fFrame.OffsetToCopy(0, 0);
}

const char* BWindow::Title() const
{
	return fTitle.c_str();
}

window_type BWindow::Type() const
{
	return fType;
}

uint32 BWindow::Flags() const
{
	return fFlags;
}

uint32 BWindow::Workspaces() const
{
	return fWorkspaces;
}

BButton* BWindow::DefaultButton() const
{
	return fDefaultButton;
}

void BWindow::SetDefaultButton(BButton* button)
{
	BButton* previous = fDefaultButton;
	fDefaultButton = button;
	auto show = [](BButton* which, bool isDefault) {
		if (which == nullptr)
			return;
		auto link = which->fLink;
		BPrivate::UpdateWidget(link,
			[link, isDefault](Fl_Widget*) { link->isDefaultButton = isDefault; });
	};
	show(previous, false);
	show(button, true);
	BPrivate::PostToDisplay([this, button] {
		if (fPeer != nullptr)
			fPeer->widget->defaultButton = button;
	});
}

void BWindow::Realise()
{
	if (fPeer != nullptr) {
		fPeer->widget->show();
		return;
	}
	BPrivate::ScreenBox box = BPrivate::ScaledFrame(fFrame);
	int width = box.w;
	int height = box.h;
	Fl_Group* current = Fl_Group::current();
	auto* widget = new BPrivate::WindowWidget(this, box.x, box.y, width, height);
	fPeer = std::make_unique<BPrivate::WindowPeer>();
	fPeer->widget = widget;
	widget->copy_label(fTitle.c_str());
	widget->color(BPrivate::ToolkitColor(BPrivate::kViewGrey));
	for (BView* child : fChildren)
		BPrivate::ViewLink::Realise(child);
	widget->end();
	Fl_Group::current(current);
	// Workspaces and anchoring mean nothing to an X window manager; the size
	// and zoom flags become a fixed size range, which also takes the
	// maximise control away.
	if ((fFlags & B_NOT_RESIZABLE) != 0 || (fFlags & B_NOT_ZOOMABLE) != 0)
		widget->size_range(width, height, width, height);
	if (fDefaultButton != nullptr) {
		fDefaultButton->fLink->isDefaultButton = true;
		widget->defaultButton = fDefaultButton;
	}
	// The window shows the icon of the application file whose code made
	// it: the add-on's own, for the add-on's window.
	BPrivate::SetWindowIcons(widget, &typeid(*this));
	widget->show();
}

void BWindow::Unrealise()
{
	if (fPeer == nullptr)
		return;
	delete fPeer->widget;
	fPeer.reset();
}

void BWindow::AttachView(BView* view)
{
	view->SetWindow(this);
	// A button made default before it joined the window becomes its default
	// button now.
	std::vector<BView*> pending {view};
	while (!pending.empty()) {
		BView* next = pending.back();
		pending.pop_back();
		if (auto* button = dynamic_cast<BButton*>(next); button != nullptr && button->fWantsDefault)
			SetDefaultButton(button);
		// Controls, boxes and texts take on the colour of the view they sit
		// in; parents come before their children here.
		if (next->fParent != nullptr && TakesParentColor(next))
			next->SetViewColor(next->fParent->ViewColor());
		pending.insert(pending.end(), next->fChildren.begin(), next->fChildren.end());
	}
	RunOnDisplay([this, view] {
		if (fPeer == nullptr)
			return;
		Fl_Group* current = Fl_Group::current();
		Fl_Group* group = fPeer->widget;
		for (BView* parent = view->fParent; parent != nullptr; parent = parent->fParent) {
			Fl_Widget* widget = parent->fLink->widget;
			if (widget != nullptr && widget->as_group() != nullptr) {
				group = widget->as_group();
				break;
			}
		}
		group->begin();
		BPrivate::ViewLink::Realise(view);
		group->end();
		Fl_Group::current(current);
		group->redraw();
	});
}

void BWindow::DetachView(BView* view)
{
	RunOnDisplay([view] { BPrivate::ViewLink::Unrealise(view); });
	for (BView* check = fDefaultButton; check != nullptr; check = check->fParent) {
		if (check == view) {
			SetDefaultButton(nullptr);
			break;
		}
	}
	view->SetWindow(nullptr);
}

void BWindow::HandleControlMessage(BMessage* message)
{
	void* pointer = nullptr;
	if (message->FindPointer("view", &pointer) != B_OK)
		return;
	auto* view = static_cast<BView*>(pointer);
	// The view may have gone since the widget posted this.
	if (!Holds(view))
		return;
	auto* control = dynamic_cast<BControl*>(view);
	if (control == nullptr)
		return;
	switch (message->what) {
		case BPrivate::kControlValueChanged: {
			int32 value = 0;
			message->FindInt32("value", &value);
			control->SetValueFromWidget(value);
			control->Invoke();
			break;
		}
		case BPrivate::kControlTextChanged: {
			const char* text = "";
			message->FindString("text", &text);
			if (auto* textControl = dynamic_cast<BTextControl*>(control))
				textControl->SetTextFromWidget(text);
			break;
		}
		case BPrivate::kControlInvoked:
			control->Invoke();
			break;
	}
}

bool BWindow::Holds(const BView* view) const
{
	std::vector<BView*> pending(fChildren.begin(), fChildren.end());
	while (!pending.empty()) {
		BView* next = pending.back();
		pending.pop_back();
		if (next == view)
			return true;
		pending.insert(pending.end(), next->fChildren.begin(), next->fChildren.end());
	}
	return false;
}
