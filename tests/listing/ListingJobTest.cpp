// The listing job: the output file and its failures; and the editor that
// the fronts start on a listing written (a stand-in for the desktop's
// opener, first on PATH), never the job itself.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "ChildProcess.h"
#include "EditorStandIn.h"
#include "FixtureTree.h"
#include "ListingCalls.h"
#include "ScopedVariable.h"
#include "TextEditor.h"

using namespace fixture;

namespace {

constexpr int kEditorWaitMs = 10000;
// The editor is started before ShowInTextEditor returns, and stays a child
// of the process that started it until it has written its record and ended:
// a test sure that no editor comes waits for those children to go.

// Writes the listing and shows it when it was written and is to be shown,
// as the window and the command line do.
status_t Write(const std::string& folder, const std::string& output, const ListingOptions& options)
{
	BEntry entry(folder.c_str());
	status_t status = WriteListing(entry, output.c_str(), options);
	if (status == B_OK && options.show)
		ShowInTextEditor(output.c_str());
	return status;
}

// No editor was started, and none is on its way (see above).
void ExpectNoEditor(const EditorStandIn& editor)
{
	WaitForChildrenToGo({}, kEditorWaitMs);
	EXPECT_FALSE(editor.WasStarted());
}

std::string Describe(const std::vector<ChildInfo>& children)
{
	std::string text;
	for (const ChildInfo& child : children)
		text += std::to_string(child.pid) + " " + child.name + " state " + child.state + "\n";
	return text;
}

} // namespace

// The output is opened, and cut, before any folder is read: inside the
// listed folder it is listed as an empty file.
TEST(WriteListing, OutputInsideTheTreeIsListedEmpty)
{
	TempDir root;
	WriteFile(root / "a.txt", "12345");
	WriteFile(root / "out.txt", std::string(20000, 'x'));
	ASSERT_EQ(Write(root.Path(), root / "out.txt", Options(true, false, true)), B_OK);

	// "out.txt////" and the line feed: 12 bytes, W = 32.
	std::string expected;
	for (const std::string& name : ReadDirOrder(root.Path())) {
		expected += name + std::string(32 - name.size(), ' ')
			+ (name == "out.txt" ? "0 octets" : "5 octets") + " \n";
	}
	EXPECT_EQ(ReadFile(root / "out.txt"), expected);
}

// The job writes; starting the editor is the front's: asked to show, the
// job alone starts nothing.
TEST(WriteListing, JobAloneStartsNoEditor)
{
	EditorStandIn editor;
	TempDir root;
	TempDir out;
	BuildTree(root.Path(), "a\nb/\n  c\n");
	BEntry entry(root.Path().c_str());
	ASSERT_EQ(WriteListing(entry, (out / "listing.txt").c_str(),
				  Options(true, false, false, false, false, true)),
		B_OK);
	EXPECT_EQ(ReadFile(out / "listing.txt"), Listing(root.Path(), Options(true, false)));
	ExpectNoEditor(editor);
}

TEST(WriteListing, ShowOffWritesTheBytesAndStartsNothing)
{
	EditorStandIn editor;
	TempDir root;
	TempDir out;
	BuildTree(root.Path(), "100%s%n%d/\n  back\\slash\\n\n  x%%y\nplain = text\n");
	std::string output = out / "listing.txt";
	for (const ListingOptions& options :
		{Options(true, false), Options(true, true, true, true, true), Options(false, true)}) {
		ASSERT_EQ(Write(root.Path(), output, options), B_OK);
		EXPECT_EQ(ReadFile(output), Listing(root.Path(), options));
	}
	EXPECT_NE(ReadFile(output).find("100%s%n%d"), std::string::npos);
	ExpectNoEditor(editor);
}

// The path reaches the editor as its one argument, whatever it holds; the
// file is complete when the editor starts; no child is left behind.
TEST(WriteListing, EditorGetsThePathAsItsOneArgument)
{
	EditorStandIn editor;
	TempDir root;
	BuildTree(root.Path(), "a\nb/\n  c\n");
	TempDir out;
	const char* names[] = {
		"plain.txt",
		"with  two spaces.txt",
		"quote's \"double\".txt",
		"$(touch PWNED) `touch PWNED`.txt",
		"line\nfeed.txt",
		"semi;colon & amp | pipe > gt * star ~.txt",
		" leading space",
	};
	for (const char* name : names) {
		SCOPED_TRACE(name);
		editor.Reset();
		std::string output = out / name;
		std::vector<ChildInfo> before = ChildrenOfThisProcess();
		ASSERT_EQ(Write(root.Path(), output, Options(true, false, false, false, false, true)),
			B_OK);
		std::optional<std::vector<std::string>> arguments = editor.WaitForArguments(kEditorWaitMs);
		ASSERT_TRUE(arguments.has_value()) << "the editor was not started";
		EXPECT_EQ(*arguments, std::vector<std::string> {output});
		EXPECT_EQ(editor.SeenContent(), Listing(root.Path(), Options(true, false)));
		std::vector<ChildInfo> left = WaitForChildrenToGo(before, 5000);
		EXPECT_TRUE(left.empty()) << "children left:\n" << Describe(left);
	}
	EXPECT_FALSE(Exists("PWNED"));
	EXPECT_FALSE(Exists(out / "PWNED"));
}

// The editor's outcome is not the job's: with no opener to be found the
// file is still written and the job succeeds.
TEST(WriteListing, EditorThatCannotStartDoesNotFailTheJob)
{
	TempDir root;
	BuildTree(root.Path(), "a\nb/\n  c\n");
	TempDir out;
	TempDir emptyPath;
	status_t status = B_ERROR;
	std::vector<ChildInfo> left;
	{
		ScopedVariable path("PATH", emptyPath.Path());
		std::vector<ChildInfo> before = ChildrenOfThisProcess();
		status = Write(root.Path(), out / "listing.txt",
			Options(true, false, false, false, false, true));
		left = WaitForChildrenToGo(before, 5000);
	}
	EXPECT_EQ(status, B_OK);
	EXPECT_EQ(ReadFile(out / "listing.txt"), Listing(root.Path(), Options(true, false)));
	EXPECT_TRUE(left.empty()) << "children left:\n" << Describe(left);
}

TEST(WriteListing, FolderThatCannotBeOpenedGivesAnEmptyFileStillOpened)
{
	EditorStandIn editor;
	TempDir out;
	std::string output = out / "empty.txt";
	WriteFile(output, "old content");
	EXPECT_EQ(Write(out / "no-such-folder", output, Options(true, true, true, true, true, true)),
		B_OK);
	EXPECT_EQ(ReadFile(output), "");
	std::optional<std::vector<std::string>> arguments = editor.WaitForArguments(kEditorWaitMs);
	ASSERT_TRUE(arguments.has_value());
	EXPECT_EQ(*arguments, std::vector<std::string> {output});
}

TEST(WriteListing, FullDeviceIsAnErrorAndStartsNoEditor)
{
	EditorStandIn editor;
	TempDir root;
	BuildTree(root.Path(), "some\nfiles\nhere/\n  and\n  there\n");
	EXPECT_EQ(Write(root.Path(), "/dev/full", Options(true, false, false, false, false, true)),
		B_DEVICE_FULL);
	ExpectNoEditor(editor);
}

// A stream that takes fewer bytes than it is given and sets no error number,
// as a pipe or a device may: the listing is a failure all the same, whether
// the short write shows while the text is written or when it is flushed.
TEST(WriteListingToStream, ShortWriteWithoutErrorNumberIsAFailure)
{
	TempDir root;
	BuildTree(root.Path(), "some\nfiles\nhere/\n  and\n  there\n");
	for (size_t bufferSize : {size_t(0), size_t(BUFSIZ)}) {
		SCOPED_TRACE(bufferSize == 0 ? "unbuffered" : "buffered");
		cookie_io_functions_t halfWriter {};
		halfWriter.write = [](void*, const char*, size_t size) -> ssize_t {
			errno = 0;
			return static_cast<ssize_t>(size / 2);
		};
		FILE* stream = fopencookie(nullptr, "w", halfWriter);
		ASSERT_NE(stream, nullptr);
		if (bufferSize == 0)
			setvbuf(stream, nullptr, _IONBF, 0);
		BEntry entry(root.Path().c_str());
		EXPECT_NE(
			WriteListingToStream(entry, stream, Options(true, true, false, false, false, false)),
			B_OK);
		fclose(stream);
	}
}

TEST(WriteListing, OutputThatCannotBeOpenedIsAnErrorAndStartsNoEditor)
{
	EditorStandIn editor;
	TempDir root;
	BuildTree(root.Path(), "x\ny/\n  z\n");
	const std::string cases[] = {"", root / "missing/out.txt", root.Path(), root / "x/out.txt"};
	for (const std::string& output : cases) {
		EXPECT_NE(Write(root.Path(), output, Options(true, false, false, false, false, true)), B_OK)
			<< "'" << output << "'";
	}
	EXPECT_FALSE(Exists(root / "missing"));
	EXPECT_EQ(ReadFile(root / "x"), "");
	ExpectNoEditor(editor);
}

// Root may write anywhere: a child that became nobody tries a folder that
// only root may write to.
TEST(WriteListing, OutputWithoutPermissionIsAnErrorAndStartsNoEditor)
{
	EditorStandIn editor;
	TempDir root;
	BuildTree(root.Path(), "x\n");
	MakeDir(root / "closed", 0755);
	std::string folder = root.Path();
	std::string output = root / "closed/out.txt";
	ChildSetup setup;
	setup.asNobody = true;
	ChildResult child = RunInChild(setup, [&] {
		status_t status = Write(folder, output, Options(true, false, false, false, false, true));
		// An editor would be this child's child.
		WaitForChildrenToGo({}, kEditorWaitMs);
		return std::to_string(status);
	});
	if (!child.skipReason.empty())
		GTEST_SKIP() << child.skipReason;
	ASSERT_TRUE(child.ran) << child.failure;
	EXPECT_NE(child.output, std::to_string(B_OK));
	EXPECT_FALSE(Exists(output));
	EXPECT_FALSE(editor.WasStarted());
}
