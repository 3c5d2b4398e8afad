// The add-on file as a file: a library that exports process_refs and
// nothing else, a program that the kernel can start, and, once installed,
// still both, with its resources intact.

#include <dlfcn.h>
#include <elf.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include <AppDefs.h>
#include <Entry.h>
#include <Message.h>

#include "ElfImage.h"
#include "ScopedVariable.h"

namespace {

using ProcessRefsFunction = void (*)(entry_ref, BMessage*, void*);

struct LibraryCloser {
	void operator()(void* handle) const { dlclose(handle); }
};
using LibraryHandle = std::unique_ptr<void, LibraryCloser>;

// Loads the add-on file as the file manager does, and keeps what it brings
// mapped after the handle is closed, as a file manager that never unloads
// its add-ons would: FLTK makes its display device when it is loaded and
// never frees it, so unloading FLTK with the add-on would show that device
// as leaked memory.
LibraryHandle LoadAddOn()
{
	return LibraryHandle(dlopen(FOLDTALLY_BUILT_ADDON, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
}

ElfImage LoadImage(const char* path)
{
	ElfImage image;
	EXPECT_TRUE(image.Load(path)) << path << " is no 64-bit ELF file";
	return image;
}

const char* const kAddOnFiles[] = {FOLDTALLY_BUILT_ADDON, FOLDTALLY_STAGED_ADDON};

} // namespace

TEST(AddOnFile, LoadsWithProcessRefsAndKeepsItsMainToItself)
{
	LibraryHandle library = LoadAddOn();
	ASSERT_NE(library, nullptr) << dlerror();
	EXPECT_NE(dlsym(library.get(), "process_refs"), nullptr);
	EXPECT_EQ(dlsym(library.get(), "main"), nullptr);
}

// Without a selection the add-on has nothing to say, so it must not even
// need a display.
TEST(AddOnFile, ProcessRefsReturnsAtOnceOnAnEmptySelection)
{
	LibraryHandle library = LoadAddOn();
	ASSERT_NE(library, nullptr) << dlerror();
	auto processRefs = reinterpret_cast<ProcessRefsFunction>(dlsym(library.get(), "process_refs"));
	ASSERT_NE(processRefs, nullptr);

	fixture::ScopedVariable noDisplay("DISPLAY", std::nullopt);
	entry_ref directory;
	get_ref_for_path("/", &directory);
	BMessage noRefs(B_REFS_RECEIVED);
	processRefs(directory, &noRefs, nullptr);
	BMessage refsOfAnotherType(B_REFS_RECEIVED);
	refsOfAnotherType.AddInt32("refs", 1);
	processRefs(directory, &refsOfAnotherType, nullptr);
	processRefs(directory, nullptr, nullptr);
}

TEST(AddOnFile, ExportsOnlyProcessRefs)
{
	for (const char* path : kAddOnFiles) {
		ElfImage image = LoadImage(path);
		EXPECT_EQ(image.ExportedSymbols(), std::vector<std::string> {"process_refs"}) << path;
	}
}

TEST(AddOnFile, IsAProgramForTheSystemsDynamicLoader)
{
	ElfImage self = LoadImage("/proc/self/exe");
	ASSERT_FALSE(self.Interpreter().empty());
	for (const char* path : kAddOnFiles) {
		ElfImage image = LoadImage(path);
		EXPECT_EQ(image.Type(), ET_DYN) << path;
		EXPECT_EQ(image.Interpreter(), self.Interpreter()) << path;
		EXPECT_TRUE(image.IsInExecutableSegment(image.Entry())) << path;
	}
}

TEST(InstalledAddOn, IsExecutableByEveryone)
{
	struct stat status;
	ASSERT_EQ(stat(FOLDTALLY_STAGED_ADDON, &status), 0);
	EXPECT_EQ(status.st_mode & 0777, 0755u);
}

// The run path leads from the installed add-on to the installed kits
// libraries, whatever the prefix.
TEST(InstalledAddOn, FindsTheKitsLibrariesFromWhereItIs)
{
	namespace fs = std::filesystem;
	ElfImage image = LoadImage(FOLDTALLY_STAGED_ADDON);
	std::string runPath = image.RunPath();
	ASSERT_EQ(runPath.rfind("$ORIGIN/", 0), 0u) << runPath;
	EXPECT_EQ(runPath.find(':'), std::string::npos) << runPath;

	fs::path addOnFolder = fs::path(FOLDTALLY_STAGED_ADDON).parent_path();
	fs::path libraries = addOnFolder / runPath.substr(strlen("$ORIGIN/"));
	EXPECT_TRUE(fs::exists(libraries / "libfoldtally-core.so")) << libraries;
	EXPECT_EQ(fs::canonical(libraries), fs::canonical(FOLDTALLY_STAGED_LIBDIR));
}

// Installing rewrites the run path inside the file; the resources appended
// after the ELF image must come through untouched.
TEST(InstalledAddOn, KeepsTheResourcesAppendedAtBuildTime)
{
	ElfImage built = LoadImage(FOLDTALLY_BUILT_ADDON);
	ElfImage staged = LoadImage(FOLDTALLY_STAGED_ADDON);
	EXPECT_FALSE(built.TrailingBytes().empty());
	EXPECT_EQ(staged.TrailingBytes(), built.TrailingBytes());
}
