#ifndef FOLDTALLY_PLATFORM_WINDOW_H
#define FOLDTALLY_PLATFORM_WINDOW_H

#include <memory>
#include <string>
#include <vector>

#include <InterfaceDefs.h>
#include <Looper.h>
#include <Rect.h>

class BButton;
class BView;

namespace BPrivate {
struct WindowPeer;
}

// A window on screen and the looper that handles its messages. It stays
// hidden, and needs no display, until Show(); Show() also starts its thread.
// The window deletes itself when it quits, with all its views.
//
// Without a display, Show() says so on the error output and the window's
// thread ends at once with B_ERROR, so that a waiter goes on; the window
// then stays until whoever made it quits it (Lock(), Quit()).
class BWindow : public BLooper {
public:
	BWindow(BRect frame, const char* title, window_type type, uint32 flags,
		uint32 workspace = B_CURRENT_WORKSPACE);
	~BWindow() override;

	void Show();
	void Hide();
	void Quit() override;
	void DispatchMessage(BMessage* message, BHandler* target) override;

	void AddChild(BView* view);
	bool RemoveChild(BView* view);
	int32 CountChildren() const;
	BView* ChildAt(int32 index) const;
	// The view called `name` anywhere in the window, or null.
	BView* FindView(const char* name) const;

	// The frame in screen coordinates, inclusive.
	BRect Frame() const;
	BRect Bounds() const;
	const char* Title() const;
	window_type Type() const;
	uint32 Flags() const;
	uint32 Workspaces() const;

	// The button that Enter presses, whatever has the focus.
	BButton* DefaultButton() const;
	void SetDefaultButton(BButton* button);

private:
	friend class BView;
	friend struct BPrivate::WindowPeer;

	// Makes the toolkit window and its widgets; removes them. Display
	// thread only.
	void Realise();
	void Unrealise();
	// A view (with its descendants) joins or leaves the window.
	void AttachView(BView* view);
	void DetachView(BView* view);
	void HandleControlMessage(BMessage* message);
	bool Holds(const BView* view) const;

	BRect fFrame;
	std::string fTitle;
	window_type fType;
	uint32 fFlags;
	uint32 fWorkspaces;
	std::vector<BView*> fChildren;
	BButton* fDefaultButton = nullptr;
	bool fHidden = true;
	bool fThreadStarted = false;
	// The toolkit window while the window is shown; touched only in the
	// display thread.
	std::unique_ptr<BPrivate::WindowPeer> fPeer;
};

#endif
