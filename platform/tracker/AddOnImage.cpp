#include "AddOnImage.h"

#include <dlfcn.h>

#include <utility>

AddOnImage::AddOnImage(AddOnImage&& other) noexcept :
	fHandle(std::exchange(other.fHandle, nullptr)),
	fErrorText(std::move(other.fErrorText))
{
}

AddOnImage& AddOnImage::operator=(AddOnImage&& other) noexcept
{
	if (this != &other) {
		Unload();
		fHandle = std::exchange(other.fHandle, nullptr);
		fErrorText = std::move(other.fErrorText);
	}
	return *this;
}

AddOnImage::~AddOnImage()
{
	Unload();
}

// Binds everything at once, so that an add-on that lacks a symbol fails
// here with the loader's message rather than later in the middle of a run.
// The add-on's symbols stay its own (RTLD_LOCAL): it is a program too and
// has a main of its own. Its code stays mapped after Unload()
// (RTLD_NODELETE): the interface kit it brought in may still have threads
// or exit handlers of its own running until the process ends.
status_t AddOnImage::Load(const char* path)
{
	Unload();
	fHandle = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
	if (fHandle == nullptr) {
		const char* error = dlerror();
		fErrorText = error != nullptr ? error : "cannot be loaded";
		return B_ERROR;
	}
	fErrorText.clear();
	return B_OK;
}

void AddOnImage::Unload()
{
	if (fHandle != nullptr)
		dlclose(std::exchange(fHandle, nullptr));
}

void* AddOnImage::FindSymbol(const char* name) const
{
	if (fHandle == nullptr)
		return nullptr;
	dlerror();
	void* symbol = dlsym(fHandle, name);
	if (symbol == nullptr) {
		const char* error = dlerror();
		fErrorText = error != nullptr ? error : std::string(name) + " is null";
	}
	return symbol;
}
