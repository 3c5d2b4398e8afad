#ifndef FOLDTALLY_LISTING_VOCABULARY_H
#define FOLDTALLY_LISTING_VOCABULARY_H

// The words of what a listing says, for the writers that write its forms
// (listing/) and the readers that read them back (compare/) alike, so that a
// change of a form is made in one place: the kinds of entry and their names,
// the size column's units, the text's tree and data columns, the time's
// text and the key a read-back time is kept as, and the arithmetic they
// share.

#include <array>
#include <string_view>

#include <SupportDefs.h>

// --- Kinds of entry

enum class EntryKind : uint8 {
	kFile,
	kDirectory,
	kLink,
	kFifo,
	kSocket,
	kCharDevice,
	kBlockDevice,
	kUnknown
};

// The kind's name in the JSON forms: "file", "dir", "link", "fifo",
// "socket", "char", "block" or "unknown".
const char* KindName(EntryKind kind);
// The kind of such a name; false for any other text.
bool KindFromName(std::string_view name, EntryKind* kind);

// --- The size column

// Decimal units, a unit taken only above 1000 of the one below: 1000 bytes
// are "1000 octets", 1001 "1 Ko", 1000000 "1000 Ko", 1000001 "1 Mo"; the
// value shown is the size divided by the unit's bytes, truncated.
enum class SizeUnit : uint8 {
	kOctets,
	kKilo,
	kMega
};

constexpr SizeUnit SizeUnitOf(uint64 bytes)
{
	return bytes > 1000000 ? SizeUnit::kMega : bytes > 1000 ? SizeUnit::kKilo : SizeUnit::kOctets;
}

// A negative size (none is) in octets.
constexpr SizeUnit SizeUnitOf(int64 bytes)
{
	return bytes < 0 ? SizeUnit::kOctets : SizeUnitOf(static_cast<uint64>(bytes));
}

constexpr int64 BytesPerUnit(SizeUnit unit)
{
	return unit == SizeUnit::kMega ? 1000000 : unit == SizeUnit::kKilo ? 1000 : 1;
}

// What follows the value: " octets", " Ko" or " Mo".
constexpr std::string_view SizeUnitName(SizeUnit unit)
{
	return unit == SizeUnit::kMega ? " Mo" : unit == SizeUnit::kKilo ? " Ko" : " octets";
}

// The size column of a link, and of an entry whose size could not be read.
constexpr std::string_view kLinkSizeText = "SYMLINK";
constexpr std::string_view kUnknownSizeText = "?";

// --- The text's tree

// An entry of the listed folder's own is its name alone. One at depth d >= 1
// follows d - 1 columns, one for each folder above it but the top's entry:
// a tab and a bar when that folder's entry has a sibling after it, a tab
// alone when it drew its folder's corner. Then a tab, its connector (a bar,
// or the corner mark for the last entry listed in its folder) and two
// dashes, and its name; a link's name is followed by the link mark.
constexpr char kColumnTab = '\t';
constexpr char kBarMark = '|';
constexpr char kCornerMark = '`';
constexpr std::string_view kConnectorDashes = "--";
constexpr std::string_view kBarColumn = "\t|";
constexpr std::string_view kOpenColumn = "\t";
constexpr std::string_view kBranchConnector = "\t|--";
constexpr std::string_view kCornerConnector = "\t`--";
constexpr std::string_view kLinkMark = " (S)";

// The column an entry draws in the lines below it, when it drew its
// folder's corner or not.
constexpr std::string_view ColumnBelow(bool corner)
{
	return corner ? kOpenColumn : kBarColumn;
}

constexpr std::string_view ConnectorOf(bool corner)
{
	return corner ? kCornerConnector : kBranchConnector;
}

// --- The text's time columns

// After the size column, one space, then for each time shown its label and
// its text: the C library's ctime form without its line feed ("Wed Jan 15
// 09:05:03 2003"), local time.
constexpr std::string_view kCreationLabel = "\t\t\tCT:";
constexpr std::string_view kModificationLabel = "\t\t\tMT:";
constexpr size_t kTimeTextLength = 24;
// The placeholder for a time that cannot be rendered, of the same shape.
constexpr char kUnknownTimeText[] = "??? ??? ?? ??:??:?? ????";
static_assert(sizeof(kUnknownTimeText) - 1 == kTimeTextLength);

constexpr std::array<std::string_view, 7> kWeekdayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri",
	"Sat"};
constexpr std::array<std::string_view, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
	"Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A local time's fields, as a time text shows them (month 1 to 12).
struct TimeFields {
	int64 year = 0;
	int64 month = 0;
	int64 day = 0;
	int64 hour = 0;
	int64 minute = 0;
	int64 second = 0;
};

// A time read back from a text listing is kept as a key of its fields,
// yyyymmddhhmmss, which orders as the times do and turns back into them.
constexpr int64 TimeKeyOf(const TimeFields& time)
{
	return ((((time.year * 100 + time.month) * 100 + time.day) * 100 + time.hour) * 100
			   + time.minute)
		* 100
		+ time.second;
}

constexpr TimeFields TimeFieldsOfKey(int64 key)
{
	TimeFields time;
	time.second = key % 100;
	time.minute = key / 100 % 100;
	time.hour = key / 10000 % 100;
	time.day = key / 1000000 % 100;
	time.month = key / 100000000 % 100;
	time.year = key / 10000000000;
	return time;
}

// --- Arithmetic

// The quotient rounded down, also for a negative value: the day of a time
// before 1970, the whole seconds of a time in nanoseconds.
constexpr int64 FloorDivide(int64 value, int64 divisor)
{
	int64 quotient = value / divisor;
	return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

// What is left beyond FloorDivide's quotient: of the divisor's sign, as the
// nanoseconds beyond a time's whole seconds or a weekday are.
constexpr int64 FloorRemainder(int64 value, int64 divisor)
{
	int64 rest = value % divisor;
	return (rest != 0 && (rest < 0) != (divisor < 0)) ? rest + divisor : rest;
}

// Days since 1970-01-01 of a date (month 1 to 12) of the proleptic
// Gregorian calendar, as the C library's calendar is (Howard Hinnant's
// algorithm).
constexpr int64 DaysSinceEpoch(int64 year, int64 month, int64 day)
{
	year -= month <= 2 ? 1 : 0;
	int64 era = FloorDivide(year, 400);
	int64 yearOfEra = year - era * 400;
	int64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
	int64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
	return era * 146097 + dayOfEra - 719468;
}

// The weekday of a day since 1970-01-01 (a Thursday): 0 for Sunday, the
// index in kWeekdayNames.
constexpr int64 WeekdayOfDay(int64 days)
{
	return FloorRemainder(days + 4, 7);
}

#endif
