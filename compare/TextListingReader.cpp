#include "TextListingReader.h"

#include <array>
#include <algorithm>
#include <charconv>
#include <optional>

#include "EntryRuns.h"
#include "LocalTime.h"
#include "SpillSink.h"

namespace {

// A listing with data columns has them on one of its first lines, unless
// that many lines make one name.
constexpr size_t kLinesToDecide = 16;
// How much of the lines kept to be read again stays in memory, at most.
constexpr size_t kLinesHeld = 4 << 20;

constexpr std::array<int64, 12> kMonthDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Far beyond any time a file system keeps, and small enough that the key
// stays in 64 bits.
constexpr int64 kLatestYear = 100000000;
// The longest name a file system holds, in bytes.
constexpr size_t kLongestName = 255;

const std::string kLineFeedNote = "a name that holds a line feed is read by the tree's structure "
								  "and may be read wrong";
const std::string kTrailingSpacesNote = "a name that ends in spaces is read without them "
										"(which one, the text cannot tell)";
// How far the data column lies beyond the longest line's tree part: the
// writer counts that line with its data markers and its line feed (5
// bytes), and places the data 20 bytes beyond.
constexpr size_t kDataPadding = 25;
const std::string kLinkMarkNote = "a name that ends in \" (S)\" cannot be told from a link";

bool EndsWith(std::string_view text, std::string_view end)
{
	return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Takes a time column off the end of `rest`: the label and the time's
// text after it, which holds no tab.
bool TakeTime(std::string_view& rest, std::string_view label, std::string_view* time)
{
	size_t at = rest.rfind(label);
	if (at == std::string_view::npos)
		return false;
	std::string_view text = rest.substr(at + label.size());
	if (text.size() < kTimeTextLength || text.find(kColumnTab) != std::string_view::npos)
		return false;
	*time = text;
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
		auto [end, error] =
			std::from_chars(rest.data() + digitsStart, rest.data() + digitsEnd, value);
		if (error != std::errc())
			return;
		data->size = value;
		data->sizeUnit = unit;
		data->flags |= SnapshotEntry::kHasSize;
		rest = rest.substr(0, digitsStart);
		return;
	}
}

// Whether the time column holds a time: a real one, or the placeholder of
// one that could not be read.
bool ReadTimeColumn(std::string_view text, int64* key, bool* known)
{
	*known = false;
	if (text == kUnknownTimeText)
		return true;
	*known = LocalTimeKey(text, key);
	return *known;
}

// Splits a line with data columns into its tree part and its data. False
// when the line ends in no data part.
bool TakeDataPart(std::string_view& rest, SnapshotEntry* data, TextListingReader::DataPart* part)
{
	std::string_view original = rest;
	std::string_view modification;
	std::string_view creation;
	*part = TextListingReader::DataPart();
	part->modification = TakeTime(rest, kModificationLabel, &modification);
	part->creation = TakeTime(rest, kCreationLabel, &creation);
	// The times follow one space, which is also there when only the size is
	// shown.
	if (!EndsWith(rest, " ")) {
		rest = original;
		return false;
	}
	rest.remove_suffix(1);
	size_t beforeSize = rest.size();
	SnapshotEntry read;
	TakeSize(rest, &read, &part->isLink);
	part->sizeColumn = rest.size() != beforeSize;
	if (!part->sizeColumn && !part->modification && !part->creation) {
		rest = original;
		return false;
	}
	// The padding up to the data column: at least one space.
	if (!EndsWith(rest, " ")) {
		rest = original;
		return false;
	}
	part->column = rest.size();
	while (!rest.empty() && rest.back() == ' ')
		rest.remove_suffix(1);
	bool known = false;
	if (part->modification) {
		if (!ReadTimeColumn(modification, &read.modificationTime, &known))
			part->badTime = true;
		if (known)
			read.flags |= SnapshotEntry::kHasTime;
	}
	int64 ignored;
	if (part->creation && !ReadTimeColumn(creation, &ignored, &known))
		part->badTime = true;
	*data = read;
	return true;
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
	int64 weekday = 0;
	while (weekday < 7 && kWeekdayNames[static_cast<size_t>(weekday)] != text.substr(0, 3))
		weekday++;
	if (month == kMonthNames.size() || weekday == 7)
		return false;
	int64 day = ReadNumber(text.substr(8, 2));
	int64 hour = ReadNumber(text.substr(11, 2));
	int64 minute = ReadNumber(text.substr(14, 2));
	int64 second = ReadNumber(text.substr(17, 2));
	int64 year = text[20] == ' ' ? -1 : ReadNumber(text.substr(20));
	// A leap second shows as :60.
	if (day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60
		|| year < 0 || year > kLatestYear)
		return false;
	bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
	if (day > kMonthDays[month] + (month == 1 && leap ? 1 : 0))
		return false;
	if (WeekdayOfDay(DaysSinceEpoch(year, static_cast<int64>(month) + 1, day)) != weekday)
		return false;
	*key = TimeKeyOf({year, static_cast<int64>(month) + 1, day, hour, minute, second});
	return true;
}

TextListingReader::TextListingReader(Snapshot& snapshot, EntrySink* sink) :
	fSnapshot(snapshot),
	fSink(sink != nullptr ? *sink : snapshot),
	fLinesHeld(std::min(kLinesHeld, EntryRuns::DefaultRunBytes()))
{
	// Times only with their column.
	fSnapshot.timePrecision = TimePrecision::kNone;
	fSnapshot.isText = true;
	fSnapshot.coverage.linksListed = false;
}

TextListingReader::~TextListingReader() = default;

bool TextListingReader::Fail(int64 line, const std::string& reason)
{
	fProblem = "not a listing: line " + std::to_string(line) + ": " + reason;
	return false;
}

// Takes the tree's prefix off the line: columns (kBarColumn or
// kOpenColumn) and, for an entry at depth 1 or more, a tab, the connector's
// mark (kBarMark or kCornerMark) and its dashes.
void TextListingReader::ParseTree(std::string_view rest, Pending* pending) const
{
	pending->present = true;
	pending->depth = 0;
	pending->isLast = false;
	pending->strayPrefix = false;
	pending->bars.clear();
	pending->line = fLine;
	size_t at = 0;
	while (at < rest.size() && rest[at] == kColumnTab) {
		at++;
		if (at < rest.size() && (rest[at] == kBarMark || rest[at] == kCornerMark)
			&& rest.substr(at + 1, kConnectorDashes.size()) == kConnectorDashes) {
			pending->depth = static_cast<int32>(pending->bars.size()) + 1;
			pending->isLast = rest[at] == kCornerMark;
			pending->name.assign(rest.substr(at + 1 + kConnectorDashes.size()));
			return;
		}
		bool bar = at < rest.size() && rest[at] == kBarMark;
		if (bar)
			at++;
		pending->bars.push_back(bar);
	}
	// No connector: an entry of the listed folder itself, unless tabs
	// came first.
	pending->strayPrefix = at > 0;
	pending->bars.clear();
	pending->name.assign(rest);
}

// Whether an entry at `next`'s depth may follow the last one in a tree: one
// level deeper at most, no sibling after a folder's last entry, and the
// bars of its columns where the folders above it draw them (none below a
// folder's last entry). `strictly`: the folders it leaves ended with their
// last entries, as they do unless that entry was a link left out.
bool TextListingReader::FitsTheTree(const Pending& next, bool strictly) const
{
	if (next.strayPrefix || next.name.empty())
		return false;
	if (!fAnyEntry)
		return next.depth == 0;
	if (next.depth > fLastDepth + 1)
		return false;
	if (next.depth > 0 && next.depth <= fLastDepth && fClosed[next.depth])
		return false;
	for (int32 column = 0; column + 1 < next.depth; column++) {
		if (next.bars[column] == fClosed[column + 1])
			return false;
	}
	if (strictly) {
		for (int32 depth = next.depth + 1; depth <= fLastDepth; depth++) {
			if (!fClosed[depth])
				return false;
		}
	}
	return true;
}

bool TextListingReader::ReadLine(std::string_view line)
{
	fLine++;
	if (line.find('/') != std::string_view::npos)
		return Fail(fLine, "a \"/\", which no name holds");
	if (fDecided)
		return Read(line);
	fUndecided.emplace_back(line);
	std::string_view rest = line;
	SnapshotEntry data;
	DataPart part;
	if (TakeDataPart(rest, &data, &part))
		Decide(true);
	else if (fUndecided.size() >= kLinesToDecide)
		Decide(false);
	return fProblem.empty();
}

void TextListingReader::Decide(bool hasData)
{
	fDecided = true;
	fHasData = hasData;
	fSnapshot.dropsTrailingSpaces = hasData;
	std::vector<std::string> lines = std::move(fUndecided);
	int64 last = fLine;
	fLine -= static_cast<int64>(lines.size());
	for (const std::string& line : lines) {
		fLine++;
		if (!Read(line))
			break;
	}
	fLine = last;
}

bool TextListingReader::Read(std::string_view line)
{
	return fHasData ? ReadWithData(line) : ReadWithoutData(line);
}

// Every line of a listing has the columns its first line has, and the data
// start at the same byte of each.
bool TextListingReader::CheckData(const DataPart& part)
{
	if (part.badTime)
		return Fail(fLine, "a time that is no time");
	if (!fColumnsKnown) {
		fColumns = part;
		fColumnsKnown = true;
	} else if (part.column != fColumns.column || part.creation != fColumns.creation
		|| part.modification != fColumns.modification) {
		return Fail(fLine, "data columns unlike those of the lines before");
	}
	if (part.isLink && !part.sizeColumn)
		return Fail(fLine, "a link without SYMLINK");
	if (part.isLink)
		return true;
	if (!fSizeKnown) {
		fSizeKnown = true;
		fColumns.sizeColumn = part.sizeColumn;
	} else if (part.sizeColumn != fColumns.sizeColumn) {
		return Fail(fLine, "a size column unlike that of the lines before");
	}
	return true;
}

// A line without data is the start of a name that holds a line feed; the
// line with the data ends it.
bool TextListingReader::ReadWithData(std::string_view line)
{
	std::string_view tree = line;
	SnapshotEntry data;
	DataPart part;
	bool hasData = TakeDataPart(tree, &data, &part);
	if (hasData && !CheckData(part))
		return false;
	if (fPending.present) {
		fPending.name += '\n';
		fPending.name += tree;
	} else {
		ParseTree(tree, &fPending);
		fPendingPrefix = tree.size() - fPending.name.size();
	}
	if (fPending.name.size() > kLongestName)
		return Fail(fPending.line, "a name longer than a name can be");
	if (!hasData)
		return true;
	// The tree part as the writer measured it, every line of the name in.
	fLongestTreePart = std::max(fLongestTreePart, fPendingPrefix + fPending.name.size());
	if (!FitsTheTree(fPending, false))
		return Fail(fPending.line, "a line out of the tree's order");
	Place();
	if (part.isLink)
		data.type = EntryKind::kLink;
	fPending.data = data;
	return Commit();
}

// A line that breaks the tree's structure (a depth that jumps, a sibling
// after a folder's last entry, bars where none are drawn) is the rest of a
// name that holds a line feed. One that leaves a folder before its last
// entry is an entry: a folder whose last entry was a link left out has no
// last entry drawn, which a listing without links often shows. A listing
// that lists links has no such folder: read so, it is read again with
// those lines taken for the rest of a name (see Finish()).
bool TextListingReader::ReadWithoutData(std::string_view line)
{
	if (line.empty())
		return Fail(fLine, "a blank line");
	if (!fJoinLoose) {
		fLines.append(line);
		fLines += '\n';
		if (fLines.size() >= fLinesHeld && !PutLinesAside())
			return false;
	}
	Pending next;
	ParseTree(line, &next);
	bool strict = FitsTheTree(next, true);
	bool loose = !strict && FitsTheTree(next, false);
	if (strict || (loose && !fJoinLoose)) {
		if (loose)
			fLooseEntries++;
		if (next.name.size() > kLongestName)
			return Fail(fLine, "a name longer than a name can be");
		if (!Commit())
			return false;
		// The entry is placed now, so that the next line is matched
		// against it; its name may still grow by the lines that follow.
		fPending = std::move(next);
		Place();
		return true;
	}
	if (!fPending.present)
		return Fail(fLine, "a line out of the tree's order");
	fPending.name += '\n';
	fPending.name += line;
	if (fPending.name.size() > kLongestName)
		return Fail(fPending.line, "a name longer than a name can be");
	fSnapshot.AddNote(kLineFeedNote);
	return true;
}

// A listing without data columns that lists links, first read with lines
// that left a folder before its last entry taken for entries: such a line
// is the rest of a name with a line feed, and the listing is read again so.
bool TextListingReader::ReadAgainJoiningLoose()
{
	std::string lines = std::move(fLines);
	fLines = std::string();
	std::unique_ptr<SpillSink> aside = std::move(fLinesAside);
	if (aside != nullptr) {
		if (status_t status = aside->Flush(); status != B_OK)
			return AsideFailed(status);
	}
	fSink.Clear();
	fHeld = false;
	fHeldPath.clear();
	fPathEnds.clear();
	fHandedOver = 0;
	fSnapshot.coverage.linksListed = false;
	fJoinLoose = true;
	fPending = Pending();
	fAnyEntry = false;
	fLastDepth = 0;
	fNested = false;
	fClosed.clear();
	fLine = 0;
	auto readLines = [&](std::string_view text) {
		size_t start = 0;
		for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
			fLine++;
			if (!ReadWithoutData(text.substr(start, end - start)))
				return std::string_view::npos;
		}
		return start;
	};
	// Those put aside first, a piece at a time, a line cut between two
	// pieces carried over; then those still held.
	if (aside != nullptr) {
		std::string piece;
		size_t carried = 0;
		while (true) {
			piece.resize(carried + kLinesHeld);
			ssize_t length = aside->Read(piece.data() + carried, kLinesHeld);
			if (length < 0)
				return AsideFailed(static_cast<status_t>(length));
			if (length == 0)
				break;
			piece.resize(carried + static_cast<size_t>(length));
			size_t used = readLines(piece);
			if (used == std::string_view::npos)
				return false;
			carried = piece.size() - used;
			piece.erase(0, used);
		}
		lines.insert(0, piece.substr(0, carried));
	}
	if (readLines(lines) == std::string_view::npos)
		return false;
	return Commit();
}

// The lines kept to be read again go to a file with no name, past a few
// mebibytes.
bool TextListingReader::PutLinesAside()
{
	if (fLinesAside == nullptr) {
		fLinesAside = std::make_unique<SpillSink>();
		if (status_t status = fLinesAside->Open(); status != B_OK)
			return AsideFailed(status);
	}
	if (status_t status = fLinesAside->Append(fLines.data(), fLines.size()); status != B_OK)
		return AsideFailed(status);
	fLines.clear();
	return true;
}

bool TextListingReader::AsideFailed(status_t status)
{
	fProblem = "cannot put its lines aside in a file to read them again: "
		+ std::string(status_text(status));
	return false;
}

void TextListingReader::Place()
{
	fAnyEntry = true;
	fLastDepth = fPending.depth;
	fClosed.resize(static_cast<size_t>(fPending.depth) + 1);
	fClosed[fPending.depth] = fPending.isLast;
}

bool TextListingReader::Commit()
{
	if (!fPending.present)
		return true;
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
	if (name.empty())
		return Fail(fPending.line, "a link without a name");
	if (data.type == EntryKind::kLink)
		fSnapshot.coverage.linksListed = true;
	else {
		data.type = EntryKind::kFile;
		data.flags |= SnapshotEntry::kVagueType;
	}
	if (fHasData && fColumns.sizeColumn)
		fSnapshot.sizePrecision = SizePrecision::kListingUnits;
	if (fHasData && fColumns.modification)
		fSnapshot.timePrecision = TimePrecision::kLocalText;

	// The folder of an entry one level deeper than the one before is that
	// one; any other's was told a folder by its first entry.
	size_t depth = static_cast<size_t>(fPending.depth);
	if (depth > 0) {
		fNested = true;
		if (fHeld && fPathEnds.size() == depth) {
			if (fHeldData.type == EntryKind::kLink)
				return Fail(fPending.line, "an entry below a link");
			fHeldData.type = EntryKind::kDirectory;
			fHeldData.flags &= ~SnapshotEntry::kVagueType;
		}
	}
	HandOver();
	fPathEnds.resize(depth);
	fHeldPath.resize(depth == 0 ? 0 : fPathEnds[depth - 1]);
	if (depth > 0)
		fHeldPath += '/';
	fHeldPath += name;
	fPathEnds.push_back(fHeldPath.size());
	fHeldData = data;
	fHeld = true;
	fPending.name.clear();
	return true;
}

void TextListingReader::HandOver()
{
	if (!fHeld)
		return;
	fSink.Take(fHeldPath, fHeldData, {});
	fHeld = false;
	fHandedOver++;
}

bool TextListingReader::Finish()
{
	if (!fProblem.empty())
		return false;
	if (!fDecided)
		Decide(false);
	if (!fProblem.empty())
		return false;
	if (fHasData && fPending.present)
		return Fail(fPending.line, "an entry without its data columns");

	// The data start kDataPadding bytes after the longest tree part: when
	// they start further, the longest name ended in spaces, read as padding.
	if (fHasData && fColumnsKnown && fLongestTreePart + kDataPadding < fColumns.column)
		fSnapshot.AddNote(kTrailingSpacesNote);
	if (!Commit())
		return false;
	if (!fHasData && fLooseEntries > 0 && fSnapshot.coverage.linksListed
		&& !ReadAgainJoiningLoose())
		return false;
	HandOver();
	fLines = std::string();
	fLinesAside.reset();
	// A listing without a single nested line was most likely written
	// without subdirectories: what lies deeper is not compared.
	if (!fNested && fHandedOver > 0)
		fSnapshot.coverage.maxDepth = 1;
	return true;
}
