#include "TextListingReader.h"

#include <array>
#include <charconv>

namespace {

// A listing with data columns has them on one of its first lines, unless
// that many lines make one name.
constexpr size_t kLinesToDecide = 16;

const std::string kLineFeedNote = "a name that holds a line feed is read by the tree's structure "
								  "and may be read wrong";
const std::string kLinkMarkNote = "a name that ends in \" (S)\" cannot be told from a link";

bool EndsWith(std::string_view text, std::string_view end)
{
	return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Takes a time column off the end of `rest`: the label and the 24
// characters of the time.
bool TakeTime(std::string_view& rest, std::string_view label, std::string_view* time)
{
	if (rest.size() < label.size() + kTimeTextLength)
		return false;
	size_t at = rest.size() - kTimeTextLength - label.size();
	if (rest.substr(at, label.size()) != label)
		return false;
	*time = rest.substr(at + label.size());
	rest = rest.substr(0, at);
	return true;
}

// Takes the size column off the end of `rest` (before the padding), when it
// holds one: a size in the listing's units, SYMLINK or "?".
void TakeSize(std::string_view& rest, SnapshotEntry* data, bool* isLink)
{
	if (EndsWith(rest, kLinkSizeText) && rest.size() > kLinkSizeText.size()
		&& rest[rest.size() - kLinkSizeText.size() - 1] == ' ') {
		*isLink = true;
		rest.remove_suffix(kLinkSizeText.size());
		return;
	}
	if (EndsWith(rest, kUnknownSizeText) && rest.size() > kUnknownSizeText.size()
		&& rest[rest.size() - kUnknownSizeText.size() - 1] == ' ') {
		rest.remove_suffix(kUnknownSizeText.size());
		return;
	}
	for (SizeUnit unit : {SizeUnit::kOctets, SizeUnit::kKilo, SizeUnit::kMega}) {
		std::string_view suffix = SizeUnitName(unit);
		if (!EndsWith(rest, suffix))
			continue;
		size_t digitsEnd = rest.size() - suffix.size();
		size_t digitsStart = digitsEnd;
		while (digitsStart > 0 && rest[digitsStart - 1] >= '0' && rest[digitsStart - 1] <= '9')
			digitsStart--;
		if (digitsStart == digitsEnd || digitsStart == 0 || rest[digitsStart - 1] != ' ')
			return;
		int64 value = 0;
		std::from_chars(rest.data() + digitsStart, rest.data() + digitsEnd, value);
		data->size = value;
		data->sizeUnit = unit;
		data->flags |= SnapshotEntry::kHasSize;
		rest = rest.substr(0, digitsStart);
		return;
	}
}

// Splits a line with data columns into its tree part and its data. False
// when the line ends in no data part.
bool TakeDataPart(std::string_view& rest, SnapshotEntry* data, bool* isLink)
{
	std::string_view original = rest;
	std::string_view modification;
	std::string_view creation;
	bool hasModification = TakeTime(rest, kModificationLabel, &modification);
	bool hasCreation = TakeTime(rest, kCreationLabel, &creation);
	// The times follow one space, which is also there when only the size is
	// shown.
	if (!EndsWith(rest, " ")) {
		rest = original;
		return false;
	}
	rest.remove_suffix(1);
	size_t beforeSize = rest.size();
	*isLink = false;
	TakeSize(rest, data, isLink);
	bool hasSize = rest.size() != beforeSize;
	if (!hasSize && !hasModification && !hasCreation) {
		rest = original;
		return false;
	}
	// The padding up to the data column: at least one space.
	if (!EndsWith(rest, " ")) {
		rest = original;
		data->flags = 0;
		return false;
	}
	while (!rest.empty() && rest.back() == ' ')
		rest.remove_suffix(1);
	if (hasModification && LocalTimeKey(modification, &data->modificationTime))
		data->flags |= SnapshotEntry::kHasTime;
	return true;
}

// Takes the tree's prefix off the line: columns (kBarColumn or
// kOpenColumn) and, for an entry at depth 1 or more, a tab, the connector's
// mark (kBarMark or kCornerMark) and its dashes.
void TakePrefix(std::string_view& rest, int32* depth, bool* isLast)
{
	*depth = 0;
	*isLast = false;
	size_t at = 0;
	int32 tabs = 0;
	while (at < rest.size() && rest[at] == kColumnTab) {
		at++;
		tabs++;
		if (at < rest.size() && (rest[at] == kBarMark || rest[at] == kCornerMark)
			&& rest.substr(at + 1, kConnectorDashes.size()) == kConnectorDashes) {
			*depth = tabs;
			*isLast = rest[at] == kCornerMark;
			rest = rest.substr(at + 1 + kConnectorDashes.size());
			return;
		}
		if (at < rest.size() && rest[at] == kBarMark)
			at++;
	}
	// No connector: an entry of the listed folder itself.
}

int64 ReadNumber(std::string_view text)
{
	while (!text.empty() && text.front() == ' ')
		text.remove_prefix(1);
	int64 value = -1;
	auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
	if (error != std::errc() || end != text.data() + text.size())
		return -1;
	return value;
}

} // namespace

bool LocalTimeKey(std::string_view text, int64* key)
{
	// "Www Mmm dd hh:mm:ss yyyy"
	if (text.size() < kTimeTextLength || text[3] != ' ' || text[7] != ' ' || text[10] != ' '
		|| text[13] != ':' || text[16] != ':' || text[19] != ' ')
		return false;
	size_t month = 0;
	while (month < kMonthNames.size() && kMonthNames[month] != text.substr(4, 3))
		month++;
	if (month == kMonthNames.size())
		return false;
	TimeFields time;
	time.month = static_cast<int64>(month) + 1;
	time.day = ReadNumber(text.substr(8, 2));
	time.hour = ReadNumber(text.substr(11, 2));
	time.minute = ReadNumber(text.substr(14, 2));
	time.second = ReadNumber(text.substr(17, 2));
	time.year = ReadNumber(text.substr(20));
	if (time.day < 0 || time.hour < 0 || time.minute < 0 || time.second < 0 || time.year < 0)
		return false;
	*key = TimeKeyOf(time);
	return true;
}

TextListingReader::TextListingReader(Snapshot& snapshot) :
	fSnapshot(snapshot)
{
	fSnapshot.timePrecision = TimePrecision::kLocalText;
	fSnapshot.isText = true;
	fSnapshot.coverage.linksListed = false;
}

bool TextListingReader::ParseLine(std::string_view line, Pending* pending) const
{
	pending->present = true;
	pending->data = SnapshotEntry();
	bool isLink = false;
	bool hasData = fHasData && TakeDataPart(line, &pending->data, &isLink);
	TakePrefix(line, &pending->depth, &pending->isLast);
	pending->name.assign(line);
	if (isLink)
		pending->data.type = EntryKind::kLink;
	return hasData;
}

// Whether an entry at `next`'s depth may follow the pending one in a tree:
// after a folder's last entry comes none of its siblings, and a folder is
// left only after its last entry.
bool TextListingReader::FitsTheTree(const Pending& next) const
{
	int32 previous = fPending.depth;
	if (next.depth > previous + 1)
		return false;
	if (next.depth == previous + 1)
		return true;
	if (next.depth == previous)
		return previous == 0 || !fPending.isLast;
	if (!fPending.isLast)
		return false;
	for (int32 depth = next.depth + 1; depth < previous; depth++) {
		if (!fClosed[depth])
			return false;
	}
	return next.depth == 0 || !fClosed[next.depth];
}

void TextListingReader::ReadLine(std::string_view line)
{
	if (fDecided) {
		Read(line);
		return;
	}
	fUndecided.emplace_back(line);
	std::string_view rest = line;
	SnapshotEntry data;
	bool isLink;
	if (TakeDataPart(rest, &data, &isLink))
		Decide(true);
	else if (fUndecided.size() >= kLinesToDecide)
		Decide(false);
}

void TextListingReader::Decide(bool hasData)
{
	fDecided = true;
	fHasData = hasData;
	fSnapshot.dropsTrailingSpaces = hasData;
	std::vector<std::string> lines = std::move(fUndecided);
	for (const std::string& line : lines)
		Read(line);
}

void TextListingReader::Read(std::string_view line)
{
	if (fHasData) {
		// A line without data is the start of a name that holds a line feed;
		// the line with the data ends it.
		if (fPending.present) {
			Pending last;
			bool hasData = ParseLine(line, &last);
			std::string_view rest = line;
			SnapshotEntry data;
			bool isLink = false;
			if (hasData)
				TakeDataPart(rest, &data, &isLink);
			fPending.name += '\n';
			fPending.name += rest;
			if (!hasData)
				return;
			fPending.data = last.data;
			Commit();
			return;
		}
		if (ParseLine(line, &fPending))
			Commit();
		return;
	}

	Pending next;
	ParseLine(line, &next);
	if (fPending.present && (next.name.empty() || !FitsTheTree(next))) {
		fPending.name += '\n';
		fPending.name += line;
		fSnapshot.AddNote(kLineFeedNote);
		return;
	}
	if (next.depth > static_cast<int32>(fNames.size()) + (fPending.present ? 1 : 0)) {
		// A first line below nothing: read as a name of the listed folder.
		next.depth = 0;
		next.name.assign(line);
	}
	Commit();
	fPending = std::move(next);
}

void TextListingReader::Commit()
{
	if (!fPending.present)
		return;
	fPending.present = false;
	std::string& name = fPending.name;
	SnapshotEntry& data = fPending.data;
	if (fHasData) {
		if (data.type == EntryKind::kLink && EndsWith(name, kLinkMark))
			name.resize(name.size() - kLinkMark.size());
	} else if (EndsWith(name, kLinkMark)) {
		name.resize(name.size() - kLinkMark.size());
		data.type = EntryKind::kLink;
	}
	// With data columns, SYMLINK tells the links.
	if (!fHasData && EndsWith(name, kLinkMark))
		fSnapshot.AddNote(kLinkMarkNote);
	if (data.type == EntryKind::kLink)
		fSnapshot.coverage.linksListed = true;
	else {
		data.type = EntryKind::kFile;
		data.flags |= SnapshotEntry::kVagueType;
	}
	if (data.Has(SnapshotEntry::kHasSize))
		fSnapshot.sizePrecision = SizePrecision::kListingUnits;

	size_t depth = static_cast<size_t>(fPending.depth);
	fNames.resize(depth);
	fIndices.resize(depth);
	fClosed.resize(depth);
	fPath.clear();
	for (const std::string& folder : fNames) {
		fPath += folder;
		fPath += '/';
	}
	fPath += name;
	if (depth > 0) {
		fNested = true;
		SnapshotEntry& parent = fSnapshot.entries[fIndices[depth - 1]];
		parent.type = EntryKind::kDirectory;
		parent.flags &= ~SnapshotEntry::kVagueType;
	}
	SnapshotEntry& stored = fSnapshot.Add(fPath);
	data.pathOffset = stored.pathOffset;
	data.pathLength = stored.pathLength;
	stored = data;

	fNames.push_back(std::move(name));
	fIndices.push_back(fSnapshot.entries.size() - 1);
	fClosed.push_back(fPending.isLast);
	fPending.name.clear();
}

void TextListingReader::Finish()
{
	if (!fDecided)
		Decide(false);
	Commit();
	// A listing without a single nested line was most likely written
	// without subdirectories: what lies deeper is not compared.
	if (!fNested && !fSnapshot.entries.empty())
		fSnapshot.coverage.maxDepth = 1;
}
