#include "SnapshotInput.h"

#include <Entry.h>
#include <File.h>

#include <cstring>
#include <memory>
#include <optional>

#include "JsonLinesReader.h"
#include "TextListingReader.h"

namespace {

// Large enough that reading costs few calls, small enough that a listing
// much larger than memory still streams.
constexpr size_t kChunkSize = 4 << 20;

// Feeds a listing's lines, a chunk at a time, to the reader its first bytes
// call for. A line split between chunks is carried over.
class ListingParser {
public:
	explicit ListingParser(Snapshot& snapshot) :
		fSnapshot(snapshot)
	{
	}

	// False when the listing cannot be read; Problem() says why.
	bool Feed(std::string_view bytes)
	{
		if (!fKind.has_value())
			Start(bytes);
		size_t at = 0;
		if (!fCarry.empty()) {
			const void* end = memchr(bytes.data(), '\n', bytes.size());
			if (end == nullptr) {
				fCarry.append(bytes);
				return true;
			}
			size_t length = static_cast<const char*>(end) - bytes.data();
			fCarry.append(bytes.substr(0, length));
			if (!Line(fCarry))
				return false;
			fCarry.clear();
			at = length + 1;
		}
		while (at < bytes.size()) {
			const void* end = memchr(bytes.data() + at, '\n', bytes.size() - at);
			if (end == nullptr) {
				fCarry.assign(bytes.substr(at));
				return true;
			}
			size_t length = static_cast<const char*>(end) - (bytes.data() + at);
			if (!Line(bytes.substr(at, length)))
				return false;
			at += length + 1;
		}
		return true;
	}

	bool Finish()
	{
		if (!fKind.has_value())
			Start("");
		if (!fCarry.empty() && !Line(fCarry))
			return false;
		if (fJson != nullptr && !fJson->Finish()) {
			fProblem = fJson->Problem();
			return false;
		}
		if (fText != nullptr)
			fText->Finish();
		return true;
	}

	const std::string& Problem() const { return fProblem; }

private:
	void Start(std::string_view bytes)
	{
		if (LooksLikeJsonLines(bytes)) {
			fKind = InputKind::kJsonLines;
			fJson = std::make_unique<JsonLinesReader>(fSnapshot);
		} else {
			fKind = InputKind::kText;
			fText = std::make_unique<TextListingReader>(fSnapshot);
		}
	}

	bool Line(std::string_view line)
	{
		if (fText != nullptr) {
			fText->ReadLine(line);
			return true;
		}
		if (fJson->ReadLine(line))
			return true;
		fProblem = fJson->Problem();
		return false;
	}

	Snapshot& fSnapshot;
	std::optional<InputKind> fKind;
	std::unique_ptr<JsonLinesReader> fJson;
	std::unique_ptr<TextListingReader> fText;
	std::string fCarry;
	std::string fProblem;
};

status_t ReadListingFile(const std::string& path, Snapshot* snapshot, std::string* problem)
{
	BFile file(path.c_str(), B_READ_ONLY);
	if (status_t status = file.InitCheck(); status != B_OK) {
		*problem = status_text(status);
		return status;
	}
	ListingParser parser(*snapshot);
	std::unique_ptr<char[]> buffer(new char[kChunkSize]);
	off_t position = 0;
	while (true) {
		ssize_t length = file.ReadAt(position, buffer.get(), kChunkSize);
		if (length < 0) {
			*problem = status_text(static_cast<status_t>(length));
			return static_cast<status_t>(length);
		}
		if (length == 0)
			break;
		position += length;
		if (!parser.Feed(std::string_view(buffer.get(), static_cast<size_t>(length)))) {
			*problem = parser.Problem();
			return B_BAD_VALUE;
		}
	}
	if (!parser.Finish()) {
		*problem = parser.Problem();
		return B_BAD_VALUE;
	}
	return B_OK;
}

} // namespace

status_t ReadListingText(std::string_view bytes, Snapshot* snapshot, std::string* problem)
{
	ListingParser parser(*snapshot);
	if (!parser.Feed(bytes) || !parser.Finish()) {
		*problem = parser.Problem();
		return B_BAD_VALUE;
	}
	snapshot->SortByPath();
	return B_OK;
}

status_t ReadSnapshot(const std::string& path, int32 threads, Snapshot* snapshot,
	std::string* problem)
{
	BEntry entry;
	status_t status = entry.SetTo(path.c_str(), true);
	if (status == B_OK && !entry.Exists())
		status = B_ENTRY_NOT_FOUND;
	if (status != B_OK) {
		*problem = status_text(status);
		return status;
	}
	status = entry.IsDirectory() ? ReadFolderSnapshot(path, threads, snapshot, problem)
								 : ReadListingFile(path, snapshot, problem);
	if (status == B_OK)
		snapshot->SortByPath();
	return status;
}
