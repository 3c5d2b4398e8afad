#include "CsvWriter.h"

#include <iterator>
#include <string_view>

#include "Decimal.h"
#include "FileTime.h"
#include "FolderPath.h"
#include "FolderTotals.h"
#include "LocalTime.h"
#include "Utf8.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The byte-order mark, by which spreadsheets know the bytes are UTF-8
// without asking.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

constexpr char kHeader[] =
	"path,type,size,disk,mtime,ctime,btime,mode,uid,gid,nlink,target,escaped,error";

// The most bytes of a record beyond its path and target: three times of 36
// bytes, six numbers of 20, the type, the words of an error and the commas.
constexpr size_t kMostRecordBytes = 512;

// The most bytes a field of `length` bytes takes: each byte as \xHH, and
// the quotes.
constexpr size_t MostFieldBytes(size_t length)
{
	return 4 * length + 2;
}

// Whether a spreadsheet takes a field that starts with the byte for a
// formula.
bool StartsFormula(unsigned char byte)
{
	return byte == '=' || byte == '+' || byte == '-' || byte == '@' || byte == '\t' || byte == '\r';
}

// What a field's bytes need: to be written escaped (they are not UTF-8),
// and to be quoted.
struct FieldNeeds {
	bool escape = false;
	bool quote = false;

	void Add(std::string_view bytes)
	{
		for (size_t at = 0; at < bytes.size();) {
			unsigned char byte = static_cast<unsigned char>(bytes[at]);
			if (byte < 0x80) {
				quote = quote || byte == ',' || byte == '"' || byte == '\r' || byte == '\n';
				at++;
				continue;
			}
			size_t length = Utf8SequenceLength(bytes, at);
			if (length == 0) {
				escape = true;
				at++;
			} else {
				at += length;
			}
		}
	}
};

char* PutEscapedByte(char* at, unsigned char byte)
{
	*at++ = '\\';
	*at++ = 'x';
	*at++ = kHexDigits[byte >> 4];
	*at++ = kHexDigits[byte & 0xF];
	return at;
}

// Writes one part of a field: as it is (its quotes doubled when quoted), or
// escaped: each byte that is not part of a UTF-8 character and each
// backslash as \xHH, and the field's first byte too when `first` and it
// starts a formula.
char* PutFieldPart(char* at, std::string_view bytes, bool escaped, bool quoted, bool first)
{
	for (size_t i = 0; i < bytes.size();) {
		unsigned char byte = static_cast<unsigned char>(bytes[i]);
		if (byte < 0x80) {
			if (escaped && (byte == '\\' || (first && i == 0 && StartsFormula(byte))))
				at = PutEscapedByte(at, byte);
			else if (quoted && byte == '"')
				at = PutLiteral(at, "\"\"");
			else
				*at++ = static_cast<char>(byte);
			i++;
			continue;
		}
		size_t length = escaped ? Utf8SequenceLength(bytes, i) : 1;
		if (length == 0) {
			at = PutEscapedByte(at, byte);
			i++;
		} else {
			memcpy(at, bytes.data() + i, length);
			at += length;
			i += length;
		}
	}
	return at;
}

// A field made of `head` then `tail` (a folder's path, then a name).
char* PutField(char* at, std::string_view head, std::string_view tail, bool escaped, bool quoted)
{
	if (quoted)
		*at++ = '"';
	at = PutFieldPart(at, head, escaped, quoted, true);
	at = PutFieldPart(at, tail, escaped, quoted, head.empty());
	if (quoted)
		*at++ = '"';
	return at;
}

// The number in octal.
char* PutOctal(char* at, uint32 value)
{
	char digits[12];
	char* end = digits + sizeof(digits);
	char* digit = end;
	do {
		*--digit = static_cast<char>('0' + (value & 7));
		value >>= 3;
	} while (value != 0);
	return PutBytes(at, std::string_view(digit, static_cast<size_t>(end - digit)));
}

// Writes the time in local time, ISO 8601 to the nanosecond with the
// offset of the zone: 2026-12-25T02:35:00.250000000+01:00 (+hh:mm:ss for an
// offset of seconds, as local mean times have; a year beyond 0 to 9999 with
// its sign). Nothing when the C library cannot convert it.
char* PutIsoTime(char* at, const FileTime& time, LocalTime& zone)
{
	int32 offset = 0;
	if (!zone.OffsetOf(static_cast<time_t>(time.seconds), &offset))
		return at;
	tm parts {};
	LocalTime::FieldsOf(time.seconds + offset, &parts);
	int64 year = parts.tm_year + 1900LL;
	if (year < 0 || year > 9999) {
		*at++ = year < 0 ? '-' : '+';
		uint64 magnitude = year < 0 ? 0 - static_cast<uint64>(year) : static_cast<uint64>(year);
		if (magnitude < 1000)
			for (uint64 power = 1000; power > magnitude && power > 1; power /= 10)
				*at++ = '0';
		at = PutDecimal(at, magnitude);
	} else {
		decimal::PutTwoDigits(at, static_cast<uint32>(year / 100));
		decimal::PutTwoDigits(at + 2, static_cast<uint32>(year % 100));
		at += 4;
	}
	at[0] = '-';
	decimal::PutTwoDigits(at + 1, static_cast<uint32>(parts.tm_mon + 1));
	at[3] = '-';
	decimal::PutTwoDigits(at + 4, static_cast<uint32>(parts.tm_mday));
	at[6] = 'T';
	decimal::PutTwoDigits(at + 7, static_cast<uint32>(parts.tm_hour));
	at[9] = ':';
	decimal::PutTwoDigits(at + 10, static_cast<uint32>(parts.tm_min));
	at[12] = ':';
	decimal::PutTwoDigits(at + 13, static_cast<uint32>(parts.tm_sec));
	at[15] = '.';
	at[16] = static_cast<char>('0' + time.nanoseconds / decimal::kHundredMillion);
	decimal::PutEightDigits(at + 17, time.nanoseconds % decimal::kHundredMillion);
	at += 25;
	*at++ = offset < 0 ? '-' : '+';
	uint32 distance = static_cast<uint32>(offset < 0 ? -offset : offset);
	decimal::PutTwoDigits(at, distance / 3600);
	at[2] = ':';
	decimal::PutTwoDigits(at + 3, distance / 60 % 60);
	at += 5;
	if (distance % 60 != 0) {
		*at++ = ':';
		decimal::PutTwoDigits(at, distance % 60);
		at += 2;
	}
	return at;
}

template <typename Integer>
char* PutNumber(char* at, Integer value)
{
	*at++ = ',';
	return PutDecimal(at, value);
}

// The words of a reason, as a field.
char* PutError(char* at, status_t status)
{
	std::string_view words = status_text(status);
	FieldNeeds needs;
	needs.Add(words);
	return PutField(at, {}, words, false, needs.quote || needs.escape);
}

class CsvFormatter : public RecordFormatter {
public:
	CsvFormatter(const ListedTree& tree, bool du) :
		fTree(tree),
		fDu(du)
	{
		for (size_t kind = 0; kind < std::size(fKindNames); kind++)
			fKindNames[kind] = KindName(static_cast<EntryKind>(kind));
	}

	RecordEstimate Estimate() const override { return {150, 1, 1}; }

	void AppendPiece(PieceText& text, std::span<const Segment> segments) const override;

private:
	// `path` is the folder's, with its slash; `pathNeeds` what its bytes
	// need.
	void AppendEntry(PieceText& text, std::string_view path, FieldNeeds pathNeeds,
		const ListedFolder& folder, const ListedEntry& entry) const;

	const ListedTree& fTree;
	bool fDu;
	std::string_view fKindNames[static_cast<size_t>(EntryKind::kUnknown) + 1];
	// Shared by the threads that make the pieces.
	mutable LocalTime fZone;
};

void CsvFormatter::AppendEntry(PieceText& text, std::string_view path, FieldNeeds pathNeeds,
	const ListedFolder& folder, const ListedEntry& entry) const
{
	std::string_view name(folder.NameOf(entry), entry.nameLength);
	std::string_view target;
	if (entry.kind == EntryKind::kLink && !folder.targets.empty())
		target = folder.targets[folder.IndexOf(entry)];
	pathNeeds.Add(name);
	FieldNeeds targetNeeds;
	targetNeeds.Add(target);
	unsigned char first = static_cast<unsigned char>(path.empty() ? name.front() : path.front());
	bool escaped = pathNeeds.escape || targetNeeds.escape || StartsFormula(first)
		|| (!target.empty() && StartsFormula(static_cast<unsigned char>(target.front())));

	char* at = text.Room(kMostRecordBytes + MostFieldBytes(path.size() + name.size())
		+ MostFieldBytes(target.size()));
	at = PutField(at, path, name, escaped, pathNeeds.quote);
	*at++ = ',';
	at = PutBytes(at, fKindNames[static_cast<size_t>(entry.kind)]);
	const EntryDetails* details = folder.DetailsOf(entry);
	const EntryData* data = folder.DataOf(entry);
	if (details == nullptr || data == nullptr) {
		// Not looked at: only what the directory said of it, and why.
		at = PutLiteral(at, ",,,,,,,,,,");
		at = escaped ? PutLiteral(at, ",yes,") : PutLiteral(at, ",no,");
		at = PutError(at, folder.WhyNoData(entry));
		if (fDu)
			at = PutLiteral(at, ",,");
		at = PutLiteral(at, "\r\n");
		text.Took(at);
		return;
	}
	at = PutNumber(at, static_cast<int64>(data->size));
	at = PutNumber(at, details->diskBytes);
	*at++ = ',';
	at = PutIsoTime(at, details->modificationTime, fZone);
	*at++ = ',';
	at = PutIsoTime(at, details->changeTime, fZone);
	*at++ = ',';
	if (details->birthTime != kNoFileTime)
		at = PutIsoTime(at, details->birthTime, fZone);
	*at++ = ',';
	at = PutOctal(at, details->mode);
	at = PutNumber(at, static_cast<uint64>(details->userID));
	at = PutNumber(at, static_cast<uint64>(details->groupID));
	at = PutNumber(at, static_cast<uint64>(details->linkCount));
	*at++ = ',';
	if (!target.empty())
		at = PutField(at, {}, target, escaped, targetNeeds.quote);
	at = escaped ? PutLiteral(at, ",yes,") : PutLiteral(at, ",no,");
	if (entry.folder != nullptr && entry.folder->status != B_OK)
		at = PutError(at, entry.folder->status);
	if (fDu) {
		if (entry.kind == EntryKind::kDirectory) {
			EntryTotals totals = TotalsOf(entry, *data, *details);
			at = PutNumber(at, totals.size);
			at = PutNumber(at, totals.disk);
		} else {
			at = PutLiteral(at, ",,");
		}
	}
	at = PutLiteral(at, "\r\n");
	text.Took(at);
}

void CsvFormatter::AppendPiece(PieceText& text, std::span<const Segment> segments) const
{
	FolderPath path;
	FieldNeeds pathNeeds;
	auto enterFolder = [&](const ListedFolder& folder) {
		size_t kept = path.Enter(fTree, folder);
		if (kept == 0)
			pathNeeds = {};
		pathNeeds.Add(std::string_view(path.Bytes()).substr(kept));
	};
	ForEachKeptEntry(segments, enterFolder,
		[&](const ListedFolder& folder, const ListedEntry& entry) {
			AppendEntry(text, path.Bytes(), pathNeeds, folder, entry);
		});
}

class CsvForm : public ListingForm {
public:
	CsvForm(const ListedTree& tree, const CsvSettings& settings) :
		fFormatter(tree, settings.du),
		fDu(settings.du)
	{
	}

	std::string Head() const override
	{
		std::string head = kByteOrderMark;
		head += kHeader;
		if (fDu)
			head += ",total_size,total_disk";
		head += "\r\n";
		return head;
	}
	const RecordFormatter& Records() const override { return fFormatter; }
	std::string Tail(const ListingCounts&) const override { return {}; }

private:
	CsvFormatter fFormatter;
	bool fDu;
};

} // namespace

std::unique_ptr<ListingForm> MakeCsvForm(const ListedTree& tree, const CsvSettings& settings)
{
	return std::make_unique<CsvForm>(tree, settings);
}
