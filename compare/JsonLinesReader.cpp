#include "JsonLinesReader.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

#include "JsonDecoding.h"
#include "QuotedText.h"

namespace {

// Every record starts so; the reader then asks for the header first.
constexpr std::string_view kRecordStart = "{\"record\":\"";

// A JSON value as the scanner met it: a string (still escaped), a number, a
// literal, or an object or array (its whole text).
struct JsonValue {
	enum class Kind {
		kString,
		kNumber,
		kLiteral,
		kNested
	};
	Kind kind = Kind::kLiteral;
	std::string_view text;
	bool escaped = false; // a string holding a backslash
};

// Reads the members of one flat JSON object, in order. Nested objects and
// arrays are handed over whole, for the caller to scan again if it wants.
class MemberScanner {
public:
	explicit MemberScanner(std::string_view text) :
		fText(text)
	{
	}

	// Positions on the first member; false when the text is no object.
	bool Open()
	{
		SkipSpace();
		if (fAt >= fText.size() || fText[fAt] != '{')
			return false;
		fAt++;
		SkipSpace();
		if (fAt < fText.size() && fText[fAt] == '}') {
			fAt++;
			fDone = true;
		}
		return true;
	}

	// The next member; false at the end or on malformed text (Failed()).
	bool Next(std::string_view* key, JsonValue* value)
	{
		if (fDone || fFailed)
			return false;
		SkipSpace();
		JsonValue keyValue;
		if (!ReadString(&keyValue))
			return Failure();
		*key = keyValue.text;
		SkipSpace();
		if (fAt >= fText.size() || fText[fAt] != ':')
			return Failure();
		fAt++;
		SkipSpace();
		if (!ReadValue(value))
			return Failure();
		SkipSpace();
		if (fAt < fText.size() && fText[fAt] == ',') {
			fAt++;
			return true;
		}
		if (fAt < fText.size() && fText[fAt] == '}') {
			fAt++;
			fDone = true;
			SkipSpace();
			if (fAt != fText.size())
				fFailed = true;
			return !fFailed;
		}
		return Failure();
	}

	bool Failed() const { return fFailed; }

private:
	bool Failure()
	{
		fFailed = true;
		return false;
	}

	void SkipSpace()
	{
		while (
			fAt < fText.size() && (fText[fAt] == ' ' || fText[fAt] == '\t' || fText[fAt] == '\r'))
			fAt++;
	}

	bool ReadString(JsonValue* value)
	{
		if (fAt >= fText.size() || fText[fAt] != '"')
			return false;
		size_t start = ++fAt;
		value->escaped = false;
		while (fAt < fText.size()) {
			char c = fText[fAt];
			if (c == '"') {
				value->kind = JsonValue::Kind::kString;
				value->text = fText.substr(start, fAt - start);
				fAt++;
				return true;
			}
			if (c == '\\') {
				value->escaped = true;
				fAt++;
			}
			fAt++;
		}
		return false;
	}

	bool ReadNested(JsonValue* value)
	{
		size_t start = fAt;
		int32 level = 0;
		while (fAt < fText.size()) {
			char c = fText[fAt];
			if (c == '"') {
				JsonValue ignored;
				if (!ReadString(&ignored))
					return false;
				continue;
			}
			if (c == '{' || c == '[')
				level++;
			else if (c == '}' || c == ']')
				level--;
			fAt++;
			if (level == 0) {
				value->kind = JsonValue::Kind::kNested;
				value->text = fText.substr(start, fAt - start);
				return true;
			}
		}
		return false;
	}

	bool ReadValue(JsonValue* value)
	{
		if (fAt >= fText.size())
			return false;
		char c = fText[fAt];
		if (c == '"')
			return ReadString(value);
		if (c == '{' || c == '[')
			return ReadNested(value);
		size_t start = fAt;
		while (fAt < fText.size() && fText[fAt] != ',' && fText[fAt] != '}' && fText[fAt] != ' ')
			fAt++;
		value->text = fText.substr(start, fAt - start);
		value->kind = (c == '-' || (c >= '0' && c <= '9')) ? JsonValue::Kind::kNumber
														   : JsonValue::Kind::kLiteral;
		return !value->text.empty();
	}

	std::string_view fText;
	size_t fAt = 0;
	bool fDone = false;
	bool fFailed = false;
};

template <typename Integer>
bool ReadInteger(const JsonValue& value, Integer* number)
{
	if (value.kind != JsonValue::Kind::kNumber)
		return false;
	const char* end = value.text.data() + value.text.size();
	auto [stop, error] = std::from_chars(value.text.data(), end, *number);
	return error == std::errc() && stop == end;
}

// The string's bytes: the text itself when it holds no escape, else decoded
// into `scratch`.
bool ReadText(const JsonValue& value, std::string& scratch, std::string_view* text)
{
	if (value.kind != JsonValue::Kind::kString)
		return false;
	if (!value.escaped) {
		*text = value.text;
		return true;
	}
	if (!DecodeJsonString(value.text, scratch))
		return false;
	*text = scratch;
	return true;
}

// The strings of an array of strings, such as the header's globs.
bool ReadTextArray(const JsonValue& value, std::string& scratch, std::vector<std::string>* texts)
{
	if (value.kind != JsonValue::Kind::kNested || value.text.front() != '[')
		return false;
	// The array's items as the members of an object would read: each a
	// string, after a comma.
	std::string_view items = value.text.substr(1, value.text.size() - 2);
	size_t at = 0;
	while (at < items.size()) {
		while (at < items.size() && (items[at] == ' ' || items[at] == ','))
			at++;
		if (at >= items.size())
			break;
		if (items[at] != '"')
			return false;
		size_t end = at + 1;
		bool escaped = false;
		while (end < items.size() && items[end] != '"') {
			if (items[end] == '\\') {
				escaped = true;
				end++;
			}
			end++;
		}
		if (end >= items.size())
			return false;
		JsonValue item;
		item.kind = JsonValue::Kind::kString;
		item.text = items.substr(at + 1, end - at - 1);
		item.escaped = escaped;
		std::string_view text;
		if (!ReadText(item, scratch, &text))
			return false;
		texts->emplace_back(text);
		at = end + 1;
	}
	return true;
}

// A name that an entry gives as "key", a JSON string, and where its bytes
// are not UTF-8 again as "key_b64", the exact bytes, which is taken
// whatever the order of the two.
class NameMember {
public:
	explicit NameMember(std::string& scratch) :
		fScratch(scratch)
	{
	}

	// Takes the value of "key", or of "key_b64" when `base64`; false when
	// it is malformed.
	bool Take(const JsonValue& value, bool base64)
	{
		if (base64) {
			if (value.kind != JsonValue::Kind::kString || !DecodeBase64(value.text, fScratch))
				return false;
			fText = fScratch;
			fFromBase64 = true;
		} else if (!fFromBase64 && !ReadText(value, fScratch, &fText)) {
			return false;
		}
		fPresent = true;
		return true;
	}

	bool Present() const { return fPresent; }
	std::string_view Text() const { return fText; }

private:
	std::string& fScratch;
	std::string_view fText;
	bool fPresent = false;
	bool fFromBase64 = false;
};

// The header's options that say, true or false, what the listing covers.
constexpr std::pair<std::string_view, bool SnapshotCoverage::*> kCoverageFlags[] = {
	{"symlinks", &SnapshotCoverage::linksListed},
	{"exclude_caches", &SnapshotCoverage::excludeCaches},
	{"one_file_system", &SnapshotCoverage::oneFileSystem},
};

// A path below the listed folder as a listing writes it: names joined by
// "/", none empty, "." or "..", and no NUL.
bool IsListedPath(std::string_view path)
{
	if (path.find('\0') != std::string_view::npos)
		return false;
	size_t start = 0;
	while (true) {
		size_t end = std::min(path.find('/', start), path.size());
		std::string_view name = path.substr(start, end - start);
		if (name.empty() || name == "." || name == "..")
			return false;
		if (end == path.size())
			return true;
		start = end + 1;
	}
}

} // namespace

bool LooksLikeJsonLines(std::string_view start)
{
	return start.substr(0, kRecordStart.size()) == kRecordStart;
}

JsonLinesReader::JsonLinesReader(Snapshot& snapshot, EntrySink* sink) :
	fSnapshot(snapshot),
	fSink(sink != nullptr ? *sink : snapshot)
{
	fSnapshot.sizePrecision = SizePrecision::kBytes;
	fSnapshot.timePrecision = TimePrecision::kNanoseconds;
	fSnapshot.hasIdentity = true;
}

JsonLinesReader::JsonLinesReader(Snapshot& snapshot, Continuing, EntrySink* sink) :
	JsonLinesReader(snapshot, sink)
{
	fHeaderSeen = true;
}

std::string JsonLinesReader::Problem() const
{
	if (fProblem.empty())
		return "";
	return "line " + std::to_string(fProblemLine + fFirstLine - 1) + ": " + fProblem;
}

bool JsonLinesReader::Fail(const std::string& reason)
{
	fProblem = reason;
	fProblemLine = fLine;
	return false;
}

bool JsonLinesReader::ReadLine(std::string_view line)
{
	fLine++;
	if (fSummarySeen)
		return Fail("a record after the summary");
	MemberScanner scanner(line);
	std::string_view key;
	JsonValue value;
	if (!scanner.Open() || !scanner.Next(&key, &value) || key != "record"
		|| value.kind != JsonValue::Kind::kString)
		return Fail("not a record of a JSON Lines listing");
	std::string_view record = value.text;

	if (record == "header") {
		if (fHeaderSeen || fLine != 1)
			return Fail("a header that is not the first line");
		fHeaderSeen = true;
		while (scanner.Next(&key, &value)) {
			if (key == "version" && value.kind == JsonValue::Kind::kString) {
				NoteLaterVersion(value.text);
				continue;
			}
			if (key == "start_ns" && value.kind == JsonValue::Kind::kNumber)
				ReadInteger(value, &fSnapshot.listedAt);
			if (key != "options" || value.kind != JsonValue::Kind::kNested)
				continue;
			MemberScanner options(value.text);
			if (!options.Open())
				return Fail("malformed options");
			while (options.Next(&key, &value)) {
				for (auto [name, flag] : kCoverageFlags) {
					if (key == name)
						fSnapshot.coverage.*flag = value.text == "true";
				}
				if (key == "subdirs" && value.text == "false")
					fSnapshot.coverage.maxDepth = 1;
				else if (key == "exclude"
					&& !ReadTextArray(value, fDecoded, &fSnapshot.coverage.excludes))
					return Fail("malformed excludes");
				else if (key == "max_depth" && value.kind == JsonValue::Kind::kNumber
					&& fSnapshot.coverage.maxDepth != 1)
					ReadInteger(value, &fSnapshot.coverage.maxDepth);
			}
			if (options.Failed())
				return Fail("malformed options");
		}
		return !scanner.Failed() || Fail("malformed header");
	}
	if (!fHeaderSeen)
		return Fail("no header before the entries");
	if (record == "summary") {
		// Whole, to its last brace: a listing cut inside its summary is
		// no finished listing.
		while (scanner.Next(&key, &value)) {
		}
		if (scanner.Failed())
			return Fail("a malformed summary: the listing was not finished");
		fSummarySeen = true;
		return true;
	}
	if (record != "entry")
		return true; // a kind of record of a later form

	SnapshotEntry entry;
	NameMember path(fPath);
	NameMember target(fTarget);
	bool hasError = false;
	bool hasDevice = false;
	bool hasInode = false;
	bool hasType = false;
	while (scanner.Next(&key, &value)) {
		if (key == "path" || key == "path_b64") {
			if (!path.Take(value, key == "path_b64"))
				return Fail("a malformed " + std::string(key));
		} else if (key == "type") {
			if (value.kind != JsonValue::Kind::kString || !KindFromName(value.text, &entry.type))
				return Fail("an unknown type");
			hasType = true;
		} else if (key == "size") {
			if (!ReadInteger(value, &entry.size) || entry.size < 0)
				return Fail("a malformed size");
			entry.flags |= SnapshotEntry::kHasSize;
		} else if (key == "mtime_ns") {
			// null: a time the writer could not hold; the entry has none.
			if (value.kind == JsonValue::Kind::kLiteral && value.text == "null")
				continue;
			FileTime time;
			if (value.kind != JsonValue::Kind::kNumber || !ParseNanoseconds(value.text, &time))
				return Fail("a malformed mtime_ns");
			entry.modificationTime = time.seconds;
			entry.modificationNanoseconds = time.nanoseconds;
			entry.flags |= SnapshotEntry::kHasTime;
		} else if (key == "btime_ns") {
			FileTime time;
			if (value.kind == JsonValue::Kind::kNumber) {
				if (!ParseNanoseconds(value.text, &time))
					return Fail("a malformed btime_ns");
				entry.birthTime = SortableNanoseconds(time);
			}
		} else if (key == "dev") {
			hasDevice = ReadInteger(value, &entry.device);
		} else if (key == "ino") {
			hasInode = ReadInteger(value, &entry.inode);
		} else if (key == "target" || key == "target_b64") {
			if (!target.Take(value, key == "target_b64"))
				return Fail("a malformed " + std::string(key));
		} else if (key == "error") {
			hasError = true;
		}
	}
	if (scanner.Failed())
		return Fail("a malformed entry");
	if (!path.Present() || path.Text().empty() || !hasType)
		return Fail("an entry without a path or a type");
	if (!IsListedPath(path.Text()))
		return Fail("a path no listing holds: " + QuotedForMessage(std::string(path.Text())));
	if (hasDevice && hasInode)
		entry.flags |= SnapshotEntry::kHasIdentity;
	if (target.Present())
		entry.flags |= SnapshotEntry::kHasTarget;
	// A folder with an error lists nothing below it: what it holds is not
	// known, rather than gone.
	if (hasError && entry.type == EntryKind::kDirectory)
		entry.flags |= SnapshotEntry::kUnreadable;

	fSink.Take(path.Text(), entry, target.Present() ? target.Text() : std::string_view());
	return true;
}

// A listing of a later major version may hold what this reader does not
// know: it reads what it knows and says so.
void JsonLinesReader::NoteLaterVersion(std::string_view version)
{
	auto majorOf = [](std::string_view text) {
		int64 major = 0;
		std::from_chars(text.data(), text.data() + text.size(), major);
		return major;
	};
	std::string_view ours = FOLDTALLY_VERSION;
	if (majorOf(version) <= majorOf(ours))
		return;
	fSnapshot.AddNote("written by a later version (" + std::string(version) + ", this is "
		+ std::string(ours) + "): what this version does not know of it is passed over");
}

bool JsonLinesReader::Finish()
{
	if (!fHeaderSeen)
		return Fail("no header");
	if (!fSummarySeen)
		return Fail("no summary: the listing was not finished");
	return true;
}
