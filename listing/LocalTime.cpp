#include "LocalTime.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>

#include "Decimal.h"
#include "PieceText.h"

namespace {

constexpr int64 kSecondsPerDay = 86400;

// A slot holds the day (biased to be positive) in its high bits, the
// distance from universal time (biased) in the middle and the state in the
// low two bits. Consecutive days take consecutive slots, so the days of a
// tree, which cluster, stay close in memory.
constexpr size_t kDaySlots = size_t(1) << 17;
constexpr int kProbes = 16;
// Days learnt together (see LearnBlock): fewer than lie between two changes
// of the clocks that come back to where they were. The closest in the time
// zone database since 1900 are Africa/Freetown's of 1939, four days less
// twenty minutes apart.
constexpr int64 kBlockDays = 3;
// Blocks learnt under one hold of the lock.
constexpr int64 kBlocksLearntTogether = 32;
constexpr uint64 kSteady = 1; // one distance all through the day
constexpr uint64 kChanging = 2; // the clocks change within the day
constexpr int kOffsetBits = 18;
constexpr int64 kOffsetBias = int64(1) << (kOffsetBits - 1);
constexpr int kDayShift = 2 + kOffsetBits;
constexpr int64 kDayBias = int64(1) << 42;

// Day texts kept: consecutive days take consecutive places, so the days
// of a few decades never push each other out. A day whose place another
// holds is made each time it is met.
constexpr size_t kDayTexts = 16384;
// A day text's state: a day's own has its lowest bit set (kHeldDay), and
// kRendersDay when the day renders; while its text is written it is
// kFillingDay alone.
constexpr uint64 kHeldDay = 1;
constexpr uint64 kRendersDay = 2;
constexpr uint64 kFillingDay = 2;
// Second texts kept by each thread: a direct-mapped table, so that a
// look-up is one comparison.
constexpr size_t kSecondTexts = 1024;

std::atomic<uint64> sNextSerial {1};

// The date and time of a count of seconds since 1970 (DaysSinceEpoch
// backwards, Howard Hinnant's algorithm).
void CivilFromSeconds(int64 seconds, tm* parts)
{
	int64 days = FloorDivide(seconds, kSecondsPerDay);
	int64 secondOfDay = seconds - days * kSecondsPerDay;
	int64 z = days + 719468;
	int64 era = FloorDivide(z, 146097);
	int64 dayOfEra = z - era * 146097;
	int64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
	int64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
	int64 monthIndex = (5 * dayOfYear + 2) / 153;
	int64 day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
	int64 month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
	int64 year = yearOfEra + era * 400 + (month <= 2);

	*parts = tm {};
	parts->tm_year = static_cast<int>(year - 1900);
	parts->tm_mon = static_cast<int>(month - 1);
	parts->tm_mday = static_cast<int>(day);
	parts->tm_hour = static_cast<int>(secondOfDay / 3600);
	parts->tm_min = static_cast<int>(secondOfDay / 60 % 60);
	parts->tm_sec = static_cast<int>(secondOfDay % 60);
	parts->tm_wday = static_cast<int>(WeekdayOfDay(days));
}

// The distance from universal time that localtime_r shows for `time`, read
// off its fields; false when it cannot convert the time.
bool OffsetAt(time_t time, int64* offset, tm* parts)
{
	if (localtime_r(&time, parts) == nullptr)
		return false;
	int64 local =
		DaysSinceEpoch(parts->tm_year + 1900LL, parts->tm_mon + 1, parts->tm_mday) * kSecondsPerDay
		+ parts->tm_hour * 3600LL + parts->tm_min * 60LL + parts->tm_sec;
	*offset = local - static_cast<int64>(time);
	return true;
}

bool SameFields(const tm& a, const tm& b)
{
	return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday
		&& a.tm_hour == b.tm_hour && a.tm_min == b.tm_min && a.tm_sec == b.tm_sec
		&& a.tm_wday == b.tm_wday;
}

// The C library's time text for `parts` in the ctime form, 24 characters
// and a line feed, into buffer (26 bytes at least); false when the year has
// not four digits or a field is out of range. It is what asctime_r writes
// ("%.3s %.3s%3d %.2d:%.2d:%.2d %d\n"), formatted here for the years of four
// digits: the printf machinery is a good part of the data columns' cost on a
// large tree.
bool FormatTimeText(const tm& parts, char* buffer)
{
	int year = parts.tm_year + 1900;
	if (year < 1000 || year > 9999 || parts.tm_wday < 0 || parts.tm_wday > 6 || parts.tm_mon < 0
		|| parts.tm_mon > 11 || parts.tm_mday < 1 || parts.tm_mday > 31 || parts.tm_hour < 0
		|| parts.tm_hour > 23 || parts.tm_min < 0 || parts.tm_min > 59 || parts.tm_sec < 0
		|| parts.tm_sec > 60)
		return false;
	memcpy(buffer, kWeekdayNames[static_cast<size_t>(parts.tm_wday)].data(), 3);
	buffer[3] = ' ';
	memcpy(buffer + 4, kMonthNames[static_cast<size_t>(parts.tm_mon)].data(), 3);
	buffer[7] = ' ';
	buffer[8] = parts.tm_mday < 10 ? ' ' : static_cast<char>('0' + parts.tm_mday / 10);
	buffer[9] = static_cast<char>('0' + parts.tm_mday % 10);
	buffer[10] = ' ';
	decimal::PutTwoDigits(buffer + 11, parts.tm_hour);
	buffer[13] = ':';
	decimal::PutTwoDigits(buffer + 14, parts.tm_min);
	buffer[16] = ':';
	decimal::PutTwoDigits(buffer + 17, parts.tm_sec);
	buffer[19] = ' ';
	decimal::PutTwoDigits(buffer + 20, year / 100);
	decimal::PutTwoDigits(buffer + 22, year % 100);
	buffer[24] = '\n';
	buffer[25] = '\0';
	return true;
}

} // namespace

void LocalTime::FreeTable::operator()(void* table) const
{
	free(table);
}

template <typename Record>
LocalTime::Table<Record> LocalTime::MakeTable(size_t count)
{
	static_assert(std::is_trivial_v<Record>, "a table's records are plain, zero when unused");
	void* table = calloc(count, sizeof(Record));
	if (table == nullptr)
		throw std::bad_alloc();
	return Table<Record>(static_cast<Record*>(table));
}

LocalTime::LocalTime() :
	fSerial(sNextSerial++),
	fDays(MakeTable<uint64>(kDaySlots)),
	fDayTexts(MakeTable<DayText>(kDayTexts))
{
}

LocalTime::~LocalTime() = default;

// Whether localtime_r shows one distance from universal time at the first
// second of `firstDay` and at the last of the `days` days from it, and which
// (in *offset); the arithmetic must give what the C library gave, at both
// ends. Over at most kBlockDays days, one distance at both ends is one
// distance all through: the clocks never change and back so quickly.
bool LocalTime::SteadyOver(int64 firstDay, int64 days, int64* offset)
{
	time_t first = static_cast<time_t>(firstDay * kSecondsPerDay);
	time_t last = static_cast<time_t>((firstDay + days) * kSecondsPerDay - 1);
	int64 firstOffset = 0;
	int64 lastOffset = 0;
	tm firstParts {};
	tm lastParts {};
	if (!OffsetAt(first, &firstOffset, &firstParts) || !OffsetAt(last, &lastOffset, &lastParts)
		|| firstOffset != lastOffset || firstOffset <= -kOffsetBias || firstOffset >= kOffsetBias)
		return false;
	tm check {};
	CivilFromSeconds(static_cast<int64>(first) + firstOffset, &check);
	if (!SameFields(check, firstParts))
		return false;
	CivilFromSeconds(static_cast<int64>(last) + lastOffset, &check);
	if (!SameFields(check, lastParts))
		return false;
	*offset = firstOffset;
	return true;
}

// A day's slot value: steady at `offset`, or changing.
uint64 LocalTime::DayValue(int64 day, bool steady, int64 offset)
{
	uint64 key = static_cast<uint64>(day + kDayBias) << kDayShift;
	if (!steady)
		return key | kChanging;
	return key | (static_cast<uint64>(offset + kOffsetBias) << 2) | kSteady;
}

// The slot of `day`: *value is what it holds, 0 when the slot is free (the
// day not learnt yet), and *at where it lies. False when neither the day nor
// a free slot lies within the probes.
bool LocalTime::LookUp(int64 day, uint64* value, size_t* at) const
{
	uint64 key = static_cast<uint64>(day + kDayBias) << kDayShift;
	size_t slot = static_cast<size_t>(static_cast<uint64>(day) % kDaySlots);
	for (int probe = 0; probe < kProbes; probe++, slot = (slot + 1) % kDaySlots) {
		uint64 held = std::atomic_ref<uint64>(fDays[slot]).load(std::memory_order_acquire);
		if (held == 0 || (held >> kDayShift) == (key >> kDayShift)) {
			*value = held;
			*at = slot;
			return true;
		}
	}
	return false;
}

// Learns the days of the blocks around `day`, those not learnt yet. One
// thread learns at a time, several blocks at once: localtime_r takes the C
// library's lock for every call, and threads that queue on it a call at a
// time wait far longer than the calls take; threads that queue on our lock
// a block at a time, when they all meet new days (the first pieces of a
// listing whose times spread over years), still wait longer than the
// learning takes. The days of a tree cluster, so the others of the blocks
// are mostly wanted soon.
void LocalTime::LearnBlock(int64 day)
{
	std::lock_guard guard(fLearning);
	constexpr int64 kDaysLearntTogether = kBlockDays * kBlocksLearntTogether;
	int64 first = FloorDivide(day, kDaysLearntTogether) * kDaysLearntTogether;
	for (int64 block = first; block < first + kDaysLearntTogether; block += kBlockDays)
		LearnBlockLocked(block);
}

// Learns the days of the block from `first` not learnt yet; fLearning is
// held.
void LocalTime::LearnBlockLocked(int64 first)
{
	// Nothing asked when every day of the block is learnt already.
	bool anyFree = false;
	for (int64 other = first; other < first + kBlockDays; other++) {
		uint64 held = 0;
		size_t at = 0;
		if (other > -kDayBias && other < kDayBias && LookUp(other, &held, &at) && held == 0)
			anyFree = true;
	}
	if (!anyFree)
		return;
	// Two questions for the whole block; a block the clocks change in is
	// asked day by day.
	int64 blockOffset = 0;
	bool steadyBlock = first > -kDayBias && first + kBlockDays < kDayBias
		&& SteadyOver(first, kBlockDays, &blockOffset);
	for (int64 other = first; other < first + kBlockDays; other++) {
		uint64 held = 0;
		size_t at = 0;
		if (other <= -kDayBias || other >= kDayBias || !LookUp(other, &held, &at) || held != 0)
			continue;
		int64 offset = blockOffset;
		bool steady = steadyBlock || SteadyOver(other, 1, &offset);
		// Only learning stores, under the lock: a free slot stays free
		// until then.
		std::atomic_ref<uint64>(fDays[at]).store(DayValue(other, steady, offset),
			std::memory_order_release);
	}
}

// The distance from universal time all through `day`; false when the
// clocks change that day (or it is too far away to keep).
bool LocalTime::FindDay(int64 day, int32* offset)
{
	if (day <= -kDayBias || day >= kDayBias)
		return false;
	uint64 value = 0;
	size_t at = 0;
	if (!LookUp(day, &value, &at))
		return false;
	if (value == 0) {
		LearnBlock(day);
		if (!LookUp(day, &value, &at) || value == 0)
			return false;
	}
	if ((value & 3) != kSteady)
		return false;
	int64 biased = static_cast<int64>((value >> 2) & ((uint64(1) << kOffsetBits) - 1));
	*offset = static_cast<int32>(biased - kOffsetBias);
	return true;
}

bool LocalTime::OffsetOf(time_t time, int32* offset)
{
	int64 seconds = static_cast<int64>(time);
	if (FindDay(FloorDivide(seconds, kSecondsPerDay), offset))
		return true;
	// A day that holds a change of the clocks, or one the C library cannot
	// convert: asked for this time alone.
	int64 distance = 0;
	tm parts {};
	if (!OffsetAt(time, &distance, &parts))
		return false;
	*offset = static_cast<int32>(distance);
	return true;
}

void LocalTime::FieldsOf(int64 seconds, tm* parts)
{
	CivilFromSeconds(seconds, parts);
}

bool LocalTime::Append(std::string& text, time_t time)
{
	char buffer[kMostTimeTextBytes];
	char* end = Put(buffer, time);
	text.append(buffer, end);
	return std::string_view(buffer, static_cast<size_t>(end - buffer)) != kUnknownTimeText;
}

char* LocalTime::Put(char* at, time_t time)
{
	// A second met before, by this thread for this object, is copied as it
	// was made: in a real tree many entries share their seconds (a file's
	// two times are often one, a checkout or an unpacked archive stamps
	// thousands alike).
	thread_local Table<SecondText> tSecondTexts;
	if (tSecondTexts == nullptr)
		tSecondTexts = MakeTable<SecondText>(kSecondTexts);
	SecondText& known = tSecondTexts[static_cast<uint64>(time) % kSecondTexts];
	if (known.owner == fSerial && known.time == time) {
		memcpy(at, known.text, sizeof(known.text));
		return at + sizeof(known.text);
	}

	int64 seconds = static_cast<int64>(time);
	int32 offset = 0;
	if (!FindDay(FloorDivide(seconds, kSecondsPerDay), &offset))
		return PutAndKeep(at, time, known);

	// The text of the local day ("Wed Jan 15 hh:mm:ss 2003") is made once
	// and kept for the next time of that day, by any thread; only the clock
	// part is filled in each time.
	int64 local = seconds + offset;
	int64 localDay = FloorDivide(local, kSecondsPerDay);
	char clock[sizeof(known.text)];
	if (!DayTextOf(localDay, clock))
		return PutAndKeep(at, time, known);
	int secondOfDay = static_cast<int>(local - localDay * kSecondsPerDay);
	int hour = secondOfDay / 3600;
	int minuteAndSecond = secondOfDay - hour * 3600;
	int minute = minuteAndSecond / 60;
	decimal::PutTwoDigits(clock + 11, hour);
	decimal::PutTwoDigits(clock + 14, minute);
	decimal::PutTwoDigits(clock + 17, minuteAndSecond - minute * 60);
	known.owner = fSerial;
	known.time = time;
	memcpy(known.text, clock, sizeof(known.text));
	memcpy(at, clock, sizeof(known.text));
	return at + sizeof(known.text);
}

// Copies the text of the local day (its clock still to fill in) to `text`
// (24 bytes); false when the day does not render. The first thread to need
// the day writes it into its place for all; a thread that finds the place
// being written or held by another day makes its own copy.
bool LocalTime::DayTextOf(int64 localDay, char* text)
{
	DayText& day = fDayTexts[static_cast<uint64>(localDay) % kDayTexts];
	std::atomic_ref<uint64> state(day.state);
	uint64 wanted = static_cast<uint64>(localDay + kDayBias) << 2 | kHeldDay;
	uint64 held = state.load(std::memory_order_acquire);
	if ((held & ~kRendersDay) == wanted) {
		memcpy(text, day.text, sizeof(day.text));
		return (held & kRendersDay) != 0;
	}
	tm parts {};
	CivilFromSeconds(localDay * kSecondsPerDay, &parts);
	char buffer[26];
	bool renderable = FormatTimeText(parts, buffer);
	memcpy(text, buffer, sizeof(day.text));
	uint64 free = 0;
	if (held == 0 && state.compare_exchange_strong(free, kFillingDay, std::memory_order_acquire)) {
		memcpy(day.text, buffer, sizeof(day.text));
		state.store(wanted | (renderable ? kRendersDay : 0), std::memory_order_release);
	}
	return renderable;
}

// The C library's text, kept for the second when it has the common length.
char* LocalTime::PutAndKeep(char* at, time_t time, SecondText& known)
{
	bool rendered = false;
	char* end = PutWithoutCache(at, time, &rendered);
	if (rendered && static_cast<size_t>(end - at) == sizeof(known.text)) {
		known.owner = fSerial;
		known.time = time;
		memcpy(known.text, at, sizeof(known.text));
	}
	return end;
}

bool LocalTime::AppendWithoutCache(std::string& text, time_t time)
{
	char buffer[kMostTimeTextBytes];
	bool rendered = false;
	char* end = PutWithoutCache(buffer, time, &rendered);
	text.append(buffer, end);
	return rendered;
}

char* LocalTime::PutWithoutCache(char* at, time_t time, bool* rendered)
{
	tm parts {};
	char buffer[kMostTimeTextBytes];
	bool made = localtime_r(&time, &parts) != nullptr
		&& (FormatTimeText(parts, buffer) || asctime_r(&parts, buffer) != nullptr);
	if (rendered != nullptr)
		*rendered = made;
	if (!made) {
		return PutLiteral(at, kUnknownTimeText);
	}
	// asctime_r's text for a year of fewer than four digits is shorter;
	// it is written as the C library gives it.
	size_t length = strnlen(buffer, sizeof(buffer) - 1);
	if (length > 0 && buffer[length - 1] == '\n')
		length--;
	memcpy(at, buffer, length);
	return at + length;
}
