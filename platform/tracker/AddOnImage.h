#ifndef FOLDTALLY_PLATFORM_TRACKER_ADD_ON_IMAGE_H
#define FOLDTALLY_PLATFORM_TRACKER_ADD_ON_IMAGE_H

#include <string>

#include <SupportDefs.h>

// A loaded add-on file. Owns the loader's handle and gives it back when
// destroyed; not copyable, and a moved-from image holds nothing.
class AddOnImage {
public:
	AddOnImage() = default;
	AddOnImage(const AddOnImage&) = delete;
	AddOnImage& operator=(const AddOnImage&) = delete;
	AddOnImage(AddOnImage&& other) noexcept;
	AddOnImage& operator=(AddOnImage&& other) noexcept;
	~AddOnImage();

	status_t Load(const char* path);
	void Unload();
	status_t InitCheck() const { return fHandle != nullptr ? B_OK : B_NO_INIT; }

	// The address of the exported symbol `name`, or null.
	void* FindSymbol(const char* name) const;
	// Why the last Load() or FindSymbol() failed, in the loader's words.
	const std::string& ErrorText() const { return fErrorText; }

private:
	void* fHandle = nullptr;
	mutable std::string fErrorText;
};

#endif
