// The local time text worked out without the C library's lock is the C
// library's, in zones near and far from universal time, with and without
// daylight saving, at and around every change of the clocks.

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "LocalTime.h"
#include "ScopedVariable.h"

namespace {

// Sets TZ for as long as it lives; the C library takes the zone up at
// once, and the one before again at the end.
class Zone {
public:
	explicit Zone(const char* zone) :
		fVariable(std::in_place, "TZ", zone)
	{
		tzset();
	}

	~Zone()
	{
		fVariable.reset();
		tzset();
	}

private:
	std::optional<fixture::ScopedVariable> fVariable;
};

std::string Expected(time_t time)
{
	std::string text;
	LocalTime::AppendWithoutCache(text, time);
	return text;
}

// How far the local clock is from the count of seconds: changes with the
// zone's rules and, in zones that count leap seconds, with each of them.
long OffsetOf(time_t time)
{
	tm parts {};
	localtime_r(&time, &parts);
	return static_cast<long>(timegm(&parts) - time);
}

} // namespace

TEST(LocalTime, GivesTheCLibrarysTextInEveryZone)
{
	struct Case {
		const char* zone;
		const char* file; // the zone's file, when it needs one
	} cases[] = {
		{"UTC", nullptr},
		{"Europe/Paris", "/usr/share/zoneinfo/Europe/Paris"},
		{"Pacific/Kiritimati", "/usr/share/zoneinfo/Pacific/Kiritimati"},
		{"America/St_Johns", "/usr/share/zoneinfo/America/St_Johns"},
		{"Australia/Lord_Howe", "/usr/share/zoneinfo/Australia/Lord_Howe"},
		{"right/Europe/London", "/usr/share/zoneinfo/right/Europe/London"},
		{"EST5EDT,M3.2.0,M11.1.0", nullptr},
		{"<+0545>-5:45", nullptr},
	};
	for (const Case& c : cases) {
		if (c.file != nullptr && access(c.file, R_OK) != 0) {
			ADD_FAILURE() << c.file << " is missing: the time zone database is not installed";
			continue;
		}
		SCOPED_TRACE(c.zone);
		Zone zone(c.zone);
		LocalTime localTime;
		int mismatches = 0;
		auto check = [&](time_t time) {
			std::string text;
			localTime.Append(text, time);
			if (text != Expected(time) && mismatches++ < 5)
				ADD_FAILURE() << time << ": " << text << " instead of " << Expected(time);
		};
		// 1960 to 2040 every 97 minutes, and around each change of the
		// clocks met on the way every second of four minutes and every
		// thirteenth of six hours.
		time_t previous = -315619200;
		for (time_t time = previous; time < 2208988800; time += 97 * 60) {
			check(time);
			if (OffsetOf(time) != OffsetOf(previous)) {
				for (time_t second = time - 3 * 3600; second <= time + 3 * 3600; second += 13)
					check(second);
				// The change lies in the last step: find its second.
				time_t before = previous;
				time_t after = time;
				while (after - before > 1) {
					time_t middle = before + (after - before) / 2;
					(OffsetOf(middle) == OffsetOf(before) ? before : after) = middle;
				}
				for (time_t second = after - 120; second <= after + 120; second++)
					check(second);
			}
			previous = time;
		}
		EXPECT_EQ(mismatches, 0);
	}
}

TEST(LocalTime, FarTimesAsTheCLibraryRendersThem)
{
	Zone zone("Europe/Paris");
	LocalTime localTime;
	// 1901, before the epoch, the last second of 9999, beyond it.
	for (time_t time : {time_t(-2147483648LL), time_t(-1), time_t(0), time_t(253402300799LL),
			 time_t(253402300800LL), time_t(-62135596800LL), time_t(1LL << 55)}) {
		std::string text;
		localTime.Append(text, time);
		EXPECT_EQ(text, Expected(time)) << time;
	}
	std::string text;
	EXPECT_FALSE(localTime.Append(text, time_t(1LL << 55)));
	EXPECT_EQ(text, kUnknownTimeText);
}

// A thread keeps the texts of the seconds it met: the same second asked of
// another object, in another zone, is that zone's text, and the texts of
// seconds that share a slot of the table do not stand in for each other.
TEST(LocalTime, SecondMetAgainIsTheTextOfItsOwnObject)
{
	const time_t second = 1042621503; // 2003-01-15 09:05:03 UTC
	const time_t sharingSlot = second + 1024 * 3601;
	std::string paris;
	{
		Zone zone("Europe/Paris");
		LocalTime localTime;
		localTime.Append(paris, second);
		std::string again;
		localTime.Append(again, second);
		EXPECT_EQ(again, paris);
		EXPECT_EQ(again, Expected(second));
		std::string other;
		localTime.Append(other, sharingSlot);
		EXPECT_EQ(other, Expected(sharingSlot));
		std::string first;
		localTime.Append(first, second);
		EXPECT_EQ(first, paris);
	}
	Zone zone("Pacific/Kiritimati");
	LocalTime localTime;
	std::string text;
	localTime.Append(text, second);
	EXPECT_EQ(text, Expected(second));
	EXPECT_NE(text, paris);
}

// Blocks of days are learnt from their two ends: a change of the clocks that
// comes back within days must still be seen. Africa/Freetown's of 1939 are
// the closest pair in the time zone database.
TEST(LocalTime, ClocksThatChangeAndComeBackWithinDays)
{
	const char* file = "/usr/share/zoneinfo/Africa/Freetown";
	if (access(file, R_OK) != 0) {
		ADD_FAILURE() << file << " is missing: the time zone database is not installed";
		return;
	}
	Zone zone("Africa/Freetown");
	LocalTime localTime;
	int mismatches = 0;
	// 1939-08-25 to 1939-09-15, every seven minutes.
	for (time_t time = -957916800; time < -956102400; time += 7 * 60) {
		std::string text;
		localTime.Append(text, time);
		if (text != Expected(time) && mismatches++ < 5)
			ADD_FAILURE() << time << ": " << text << " instead of " << Expected(time);
	}
	EXPECT_EQ(mismatches, 0);
}
