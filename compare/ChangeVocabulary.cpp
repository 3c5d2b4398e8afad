/*
 * Turns change kinds, sizes and times into the shared forms the outputs print. CountChanges walks
 * a comparison's changes once, weighing each entry with SizeShare against its own side's snapshot.
 * TimeTextOf chooses its conversion by that side's time precision. Nothing is kept between calls.
 */
#include "ChangeVocabulary.h"

#include <cinttypes>
#include <cstdio>

#include "LocalTime.h"

namespace {

// In ChangeKind's order.
constexpr ChangeKindForms kKindForms[] = {
	{'A', "added", "\033[32m"},
	{'D', "removed", "\033[31m"},
	{'M', "changed", "\033[33m"},
	{'R', "moved", "\033[36m"},
};
// FormsOf indexes by the enum's value; this checks the number of rows, not their order.
static_assert(std::size(kKindForms) == std::size(kChangeKinds));

// The ctime form of a key made of the local time's fields.
std::string TextOfKey(int64 key)
{
	TimeFields time = TimeFieldsOfKey(key);
	// The month less one indexes kMonthNames, so 0 or 13 would read outside it.
	if (time.month < 1 || time.month > 12)
		return kUnknownTimeText;
	char text[64];
	snprintf(text, sizeof(text),
		"%.3s %.3s %2" PRId64 " %02" PRId64 ":%02" PRId64 ":%02" PRId64 " %" PRId64,
		kWeekdayNames[static_cast<size_t>(
						  WeekdayOfDay(DaysSinceEpoch(time.year, time.month, time.day)))]
			.data(),
		kMonthNames[static_cast<size_t>(time.month - 1)].data(), time.day, time.hour, time.minute,
		time.second, time.year);
	return text;
}

} // namespace

const ChangeKindForms& FormsOf(ChangeKind kind)
{
	return kKindForms[static_cast<size_t>(kind)];
}

int64 SizeShare(const Snapshot& side, const SnapshotEntry* entry)
{
	int64 size = 0;
	if (entry == nullptr || entry->type == EntryKind::kDirectory || !ExactSize(side, *entry, &size))
		return 0;
	return size;
}

ChangeCounts CountChanges(const Comparison& comparison)
{
	ChangeCounts counts;
	// With one side inexact, its shares are 0 and sizeChange is no real difference, so check this
	// flag first.
	counts.sizeKnown = comparison.SizesAreExact();
	for (const Change& change : comparison.Changes()) {
		counts.Of(change.kind)++;
		// An added entry has no before: 0 to 100 gains 100, while 100 to 40 loses 60.
		counts.sizeChange.Add(SizeShare(comparison.Before(), change.before),
			SizeShare(comparison.After(), change.after));
	}
	return counts;
}

std::string TimeTextOf(const Snapshot& side, const SnapshotEntry& entry, bool withNanoseconds)
{
	if (!entry.Has(SnapshotEntry::kHasTime))
		return "?";
	// Here the stored value is a key of local fields, not epoch seconds.
	if (side.timePrecision == TimePrecision::kLocalText)
		return TextOfKey(entry.modificationTime);
	int64 seconds = entry.modificationTime;
	std::string text;
	LocalTime::AppendWithoutCache(text, static_cast<time_t>(seconds));
	if (withNanoseconds && side.timePrecision == TimePrecision::kNanoseconds) {
		char fraction[16];
		// Padded to nine digits, 5000 gives ".000005000"; "Thu Dec 24 19:58:37" fills the 19
		// characters before it.
		snprintf(fraction, sizeof(fraction), ".%09" PRIu32, entry.modificationNanoseconds);
		// After the clock, before the year, as `ls --full-time` places it.
		text.insert(19, fraction);
	}
	return text;
}
