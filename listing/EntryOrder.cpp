#include "EntryOrder.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsDigit(unsigned char c)
{
	return c >= '0' && c <= '9';
}

bool IsLetter(unsigned char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Byte order: memcmp over the common part, then the shorter first.
int CompareBytes(std::string_view a, std::string_view b)
{
	size_t common = std::min(a.size(), b.size());
	if (common > 0) {
		if (int result = memcmp(a.data(), b.data(), common); result != 0)
			return result;
	}
	if (a.size() == b.size())
		return 0;
	return a.size() < b.size() ? -1 : 1;
}

// The weight of a byte in the non-digit parts: "~" before the end of a
// part, the end before letters, letters before every other byte, and each
// group in byte order.
int Weight(unsigned char c)
{
	if (IsLetter(c))
		return c;
	if (c == '~')
		return -1;
	return c + 256;
}

// The Debian-style comparison: non-digit parts by Weight, digit parts by
// their value (leading zeros and an empty part count as nothing), in turns
// from the left.
int CompareVersionParts(std::string_view a, std::string_view b)
{
	size_t i = 0;
	size_t j = 0;
	while (i < a.size() || j < b.size()) {
		while ((i < a.size() && !IsDigit(a[i])) || (j < b.size() && !IsDigit(b[j]))) {
			// A digit where the other has a non-digit ends this part with 0.
			int left = i < a.size() && !IsDigit(a[i]) ? Weight(a[i]) : 0;
			int right = j < b.size() && !IsDigit(b[j]) ? Weight(b[j]) : 0;
			if (left != right)
				return left - right;
			i++;
			j++;
		}
		while (i < a.size() && a[i] == '0')
			i++;
		while (j < b.size() && b[j] == '0')
			j++;
		// Of two numbers without leading zeros, the longer is the larger;
		// of two as long, the first digit that differs decides.
		int firstDifference = 0;
		while (i < a.size() && j < b.size() && IsDigit(a[i]) && IsDigit(b[j])) {
			if (firstDifference == 0)
				firstDifference =
					static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[j]);
			i++;
			j++;
		}
		if (i < a.size() && IsDigit(a[i]))
			return 1;
		if (j < b.size() && IsDigit(b[j]))
			return -1;
		if (firstDifference != 0)
			return firstDifference;
	}
	return 0;
}

// The length of `name` without its file suffix: the longest tail matching
// (\.[A-Za-z~][A-Za-z0-9~]*)*$, which may be the whole of a name that
// starts with a dot (".bashrc" is all suffix).
size_t LengthWithoutSuffix(std::string_view name)
{
	size_t prefix = 0;
	size_t i = 0;
	for (;;) {
		while (i + 1 < name.size() && name[i] == '.'
			&& (IsLetter(name[i + 1]) || name[i + 1] == '~')) {
			i += 2;
			while (i < name.size() && (IsLetter(name[i]) || IsDigit(name[i]) || name[i] == '~'))
				i++;
		}
		if (i >= name.size())
			return prefix;
		prefix = ++i;
	}
}

// GNU's filevercmp: "" first, then ".", "..", the other names that start
// with a dot, and the rest; between two names of one group the version
// order without their suffixes, and with them when that is a tie.
int CompareFileVersions(std::string_view a, std::string_view b)
{
	if (a.empty() || b.empty())
		return a.empty() == b.empty() ? 0 : (a.empty() ? -1 : 1);
	if (a[0] == '.' || b[0] == '.') {
		if (a[0] != b[0])
			return a[0] == '.' ? -1 : 1;
		for (std::string_view special : {std::string_view("."), std::string_view("..")}) {
			if (a == special || b == special)
				return a == b ? 0 : (a == special ? -1 : 1);
		}
	}
	size_t aPrefix = LengthWithoutSuffix(a);
	size_t bPrefix = LengthWithoutSuffix(b);
	int result = CompareVersionParts(a.substr(0, aPrefix), b.substr(0, bPrefix));
	if (result != 0 || (aPrefix == a.size() && bPrefix == b.size()))
		return result;
	return CompareVersionParts(a, b);
}

template <typename Value>
int CompareValues(Value a, Value b)
{
	return a < b ? -1 : (a > b ? 1 : 0);
}

// <0 when a comes first by the key alone, before reverse.
int CompareByKey(SortKey key, const SortFields& a, const SortFields& b)
{
	int result = 0;
	switch (key) {
		case SortKey::kNone:
			return 0;
		case SortKey::kName:
			return CompareBytes(a.name, b.name);
		case SortKey::kVersion:
			return CompareVersions(a.name, b.name);
		case SortKey::kSize:
			// The largest first, as tree --sort=size.
			result = CompareValues(b.size, a.size);
			break;
		case SortKey::kModificationTime:
			// The oldest first, as tree -t.
			result = CompareValues(a.modificationTimeNs, b.modificationTimeNs);
			break;
		case SortKey::kChangeTime:
			// The oldest first, as tree -c.
			result = CompareValues(a.changeTimeNs, b.changeTimeNs);
			break;
	}
	return result != 0 ? result : CompareBytes(a.name, b.name);
}

} // namespace

int CompareVersions(std::string_view a, std::string_view b)
{
	int result = CompareFileVersions(a, b);
	return result != 0 ? result : CompareBytes(a, b);
}

bool SortsBefore(const SortSettings& settings, const SortFields& a, const SortFields& b)
{
	if (settings.dirsFirst && a.isDirectory != b.isDirectory)
		return a.isDirectory;
	int result = CompareByKey(settings.key, a, b);
	return settings.reverse ? result > 0 : result < 0;
}
