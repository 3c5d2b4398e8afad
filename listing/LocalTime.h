#ifndef FOLDTALLY_LOCAL_TIME_H
#define FOLDTALLY_LOCAL_TIME_H

#include <atomic>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include <SupportDefs.h>

#include "ListingVocabulary.h"

// The C library's local-time text of a time ("Wed Jan 15 09:05:03 2003",
// 24 characters), for many threads at once.
//
// localtime_r takes a lock shared by the whole process on every call, which
// makes the threads of a listing take turns. A LocalTime instead asks
// localtime_r twice for each block of three days it meets, at the block's
// first and last seconds: where both lie at the same distance from
// universal time, every second of the block does, and its texts are worked
// out from that distance (a block where they differ is asked day by day).
// That holds because the clocks of a zone never change and come back within
// three days (in the time zone database since 1900 the closest such changes
// are almost four days apart). A day that holds a change of the clocks (daylight saving, a new
// zone rule, a leap second) is left to localtime_r, one time at a time. The
// text is thus always the one localtime_r and the ctime form give. The text
// of each local day is made once for all the threads, which fill in its
// clock; each thread keeps the texts of the seconds it met last, and copies
// a second met again.
//
// What it learns is read by the threads without a lock; one thread learns
// at a time. One object serves one listing, for the zone in force while it
// is used.
class LocalTime {
public:
	LocalTime();
	~LocalTime();

	// Appends the time's text, or the placeholder of the same shape when the
	// C library cannot render it (a year beyond 9999); false then.
	bool Append(std::string& text, time_t time);
	// The same written at `at`, kMostTimeTextBytes at the most; returns the
	// end.
	char* Put(char* at, time_t time);
	// The same, asking localtime_r every time.
	static bool AppendWithoutCache(std::string& text, time_t time);
	static char* PutWithoutCache(char* at, time_t time, bool* rendered = nullptr);

	// The local time's distance from universal time at `time`, in seconds,
	// from what this object learnt of its day; false when the C library
	// cannot convert the time.
	bool OffsetOf(time_t time, int32* offset);
	// The calendar's fields (year, month, day, clock, weekday) of a count
	// of seconds since 1970-01-01 00:00:00, of any year.
	static void FieldsOf(int64 seconds, tm* parts);

private:
	// The tables below are plain records, all zero when unused (no object
	// has serial 0): they are taken zeroed from the system, whose fresh
	// pages cost nothing until a slot is first written.
	struct FreeTable {
		void operator()(void* table) const;
	};
	template <typename Record>
	using Table = std::unique_ptr<Record[], FreeTable>;
	template <typename Record>
	static Table<Record> MakeTable(size_t count);

	// The text of one local day, with the clock part still to fill in,
	// shared by the threads. `state` (reached through std::atomic_ref) is 0
	// while the slot is free, kFillingDay while one thread writes the text,
	// then says the day and whether it renders: the text is written once,
	// before the state says so, and never again.
	struct DayText {
		uint64 state;
		char text[24];
	};

	// The text of one second, as this object made it.
	struct SecondText {
		uint64 owner; // the LocalTime that made it
		time_t time;
		char text[24];
	};

	char* PutAndKeep(char* at, time_t time, SecondText& known);
	bool DayTextOf(int64 localDay, char* text);
	bool FindDay(int64 day, int32* offset);
	bool LookUp(int64 day, uint64* value, size_t* at) const;
	void LearnBlock(int64 day);
	void LearnBlockLocked(int64 first);
	static bool SteadyOver(int64 firstDay, int64 days, int64* offset);
	static uint64 DayValue(int64 day, bool steady, int64 offset);

	// Tells this object's second texts from those of objects before it,
	// which may have learnt another zone.
	uint64 fSerial;
	// Days learnt: the day, its state and the distance, packed in one word
	// so that a thread sees all of it or nothing (each is reached through
	// std::atomic_ref); 0 is a free slot.
	Table<uint64> fDays;
	// The local days' texts, a local day in each slot.
	Table<DayText> fDayTexts;
	// Held while days are learnt (stored in fDays).
	std::mutex fLearning;
};

// The most bytes of a time's text: the C library's for any year it renders.
constexpr size_t kMostTimeTextBytes = 64;

#endif
