#include "EntryOrder.h"

#include <cstring>

namespace {

bool IsDigit(char c)
{
	return c >= '0' && c <= '9';
}

// Compares two runs of digits by their value, leading zeros aside.
int CompareNumbers(std::string_view& a, std::string_view& b)
{
	while (!a.empty() && a.front() == '0')
		a.remove_prefix(1);
	while (!b.empty() && b.front() == '0')
		b.remove_prefix(1);
	size_t lengthA = 0;
	while (lengthA < a.size() && IsDigit(a[lengthA]))
		lengthA++;
	size_t lengthB = 0;
	while (lengthB < b.size() && IsDigit(b[lengthB]))
		lengthB++;
	int result = 0;
	if (lengthA != lengthB)
		result = lengthA < lengthB ? -1 : 1;
	else
		result = a.substr(0, lengthA).compare(b.substr(0, lengthB));
	a.remove_prefix(lengthA);
	b.remove_prefix(lengthB);
	return result;
}

int CompareBytes(std::string_view a, std::string_view b)
{
	int result = a.compare(b);
	return result < 0 ? -1 : result > 0 ? 1 : 0;
}

} // namespace

int CompareVersions(std::string_view a, std::string_view b)
{
	std::string_view restA = a;
	std::string_view restB = b;
	while (!restA.empty() && !restB.empty()) {
		if (IsDigit(restA.front()) && IsDigit(restB.front())) {
			int result = CompareNumbers(restA, restB);
			if (result != 0)
				return result;
			continue;
		}
		if (restA.front() != restB.front())
			return static_cast<unsigned char>(restA.front())
					< static_cast<unsigned char>(restB.front())
				? -1
				: 1;
		restA.remove_prefix(1);
		restB.remove_prefix(1);
	}
	if (restA.empty() != restB.empty())
		return restA.empty() ? -1 : 1;
	return CompareBytes(a, b);
}

bool SortsBefore(const SortSettings& settings, const SortFields& a, const SortFields& b)
{
	if (settings.dirsFirst && a.isDirectory != b.isDirectory)
		return a.isDirectory;
	int result = 0;
	switch (settings.key) {
		case SortKey::kNone:
			return false;
		case SortKey::kName:
			break;
		case SortKey::kVersion:
			result = CompareVersions(a.name, b.name);
			break;
		case SortKey::kSize:
			if (a.size != b.size)
				result = a.size > b.size ? -1 : 1;
			break;
		case SortKey::kModificationTime:
			if (a.modificationTimeNs != b.modificationTimeNs)
				result = a.modificationTimeNs < b.modificationTimeNs ? -1 : 1;
			break;
		case SortKey::kChangeTime:
			if (a.changeTimeNs != b.changeTimeNs)
				result = a.changeTimeNs < b.changeTimeNs ? -1 : 1;
			break;
	}
	if (result == 0)
		result = CompareBytes(a.name, b.name);
	return settings.reverse ? result > 0 : result < 0;
}
