#include "FolderOrder.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "EntryOrder.h"

namespace {

// What sorting a folder keeps of each entry, small so that a large folder
// sorts within the cache: the first bytes of its name (16 by name) as numbers
// (names hold no NUL, so a shorter name padded with zeros sorts first, as
// byte order has it), its index, whose top bit tells a folder, and, by a
// key other than the name, the value it orders by.
struct NameItem {
	uint64 high;
	uint64 low;
	uint32 indexAndKind;

	int64 Value() const { return 0; }
};

// By a value, 16 bytes: the name's first 4 bytes only.
struct ValueItem {
	int64 value;
	uint32 high;
	uint32 indexAndKind;

	int64 Value() const { return value; }
};

constexpr uint32 kFolderBit = 0x80000000u;

template <typename Item>
SortFields FieldsOf(const ListedFolder& folder, const Item& item, SortKey key, bool withName)
{
	SortFields fields;
	if (withName) {
		const ListedEntry& entry = folder.entries[item.indexAndKind & ~kFolderBit];
		fields.name = std::string_view(folder.NameOf(entry), entry.nameLength);
	}
	fields.isDirectory = (item.indexAndKind & kFolderBit) != 0;
	fields.size = key == SortKey::kSize ? item.Value() : 0;
	fields.modificationTimeNs = key == SortKey::kModificationTime ? item.Value() : 0;
	fields.changeTimeNs = key == SortKey::kChangeTime ? item.Value() : 0;
	return fields;
}

// The value an entry orders by; with totals, a folder's size is its total.
int64 ValueOf(const ListedFolder& folder, size_t index, SortKey key, bool totals)
{
	const ListedEntry& entry = folder.entries[index];
	if (key == SortKey::kSize && totals && entry.folder != nullptr)
		return static_cast<int64>(std::min<uint64>(entry.folder->totalSize, INT64_MAX));
	if (!entry.hasData)
		return 0;
	if (!folder.sortValues.empty())
		return folder.sortValues[index];
	if (key == SortKey::kSize)
		return folder.data.empty() ? 0 : folder.data[index].size;
	if (folder.details.empty())
		return 0;
	return SortableNanoseconds(key == SortKey::kModificationTime
			? folder.details[index].modificationTime
			: folder.details[index].changeTime);
}

// The old index of each entry in the order asked for, first to last.
template <typename Item>
std::vector<uint32> SortedOrderOf(ListedFolder& folder, const SortSettings& sort, bool totals)
{
	size_t count = folder.entries.size();
	std::vector<Item> items(count);
	for (size_t i = 0; i < count; i++) {
		const ListedEntry& entry = folder.entries[i];
		Item& item = items[i];
		item.indexAndKind = static_cast<uint32>(i);
		if (entry.kind == EntryKind::kDirectory)
			item.indexAndKind |= kFolderBit;
		unsigned char prefix[16] = {};
		memcpy(prefix, folder.NameOf(entry), std::min<size_t>(entry.nameLength, sizeof(prefix)));
		item.high = 0;
		for (size_t at = 0; at < sizeof(item.high); at++)
			item.high = item.high << 8 | prefix[at];
		if constexpr (std::is_same_v<Item, NameItem>) {
			item.low = 0;
			for (int at = 8; at < 16; at++)
				item.low = item.low << 8 | prefix[at];
		} else {
			item.value = ValueOf(folder, i, sort.key, totals);
		}
	}
	// The key and folders first decide without the names when they can
	// (SortsBefore either way round); then the names' first bytes, then
	// the whole names.
	// The values were kept for this sort alone, and now lie in the items.
	folder.sortValues = {};

	// Entries that tie keep the folder's order: the old index decides last,
	// which makes the order total, so that a plain sort, which needs no
	// buffer of its own, gives what a stable one would.
	auto byIndex = [](const Item& a, const Item& b) {
		return (a.indexAndKind & ~kFolderBit) < (b.indexAndKind & ~kFolderBit);
	};
	// <0, 0 or >0 as the sort orders the two by their fields, with or
	// without the names.
	auto byFields = [&](const Item& a, const Item& b, bool withName) {
		SortFields fieldsA = FieldsOf(folder, a, sort.key, withName);
		SortFields fieldsB = FieldsOf(folder, b, sort.key, withName);
		if (SortsBefore(sort, fieldsA, fieldsB))
			return -1;
		return SortsBefore(sort, fieldsB, fieldsA) ? 1 : 0;
	};
	std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
		if (sort.key != SortKey::kName || sort.dirsFirst) {
			if (int order = byFields(a, b, false); order != 0)
				return order < 0;
		}
		if (sort.key == SortKey::kNone)
			return byIndex(a, b);
		if (sort.key != SortKey::kVersion) {
			if (a.high != b.high)
				return sort.reverse ? a.high > b.high : a.high < b.high;
			if constexpr (std::is_same_v<Item, NameItem>) {
				if (a.low != b.low)
					return sort.reverse ? a.low > b.low : a.low < b.low;
			}
		}
		if (int order = byFields(a, b, true); order != 0)
			return order < 0;
		return byIndex(a, b);
	});
	std::vector<uint32> order(count);
	for (size_t i = 0; i < count; i++)
		order[i] = items[i].indexAndKind & ~kFolderBit;
	return order;
}

// Puts `items` in the order `order` gives (the old index of each new
// place) without a second array: each cycle of the permutation is
// followed once.
template <typename Items>
void Permute(Items& items, const std::vector<uint32>& order)
{
	using Item = typename Items::value_type;
	if (items.empty())
		return;
	std::vector<bool> placed(items.size());
	for (size_t start = 0; start < items.size(); start++) {
		if (placed[start])
			continue;
		Item held = std::move(items[start]);
		size_t at = start;
		for (;;) {
			placed[at] = true;
			size_t from = order[at];
			if (from == start) {
				items[at] = std::move(held);
				break;
			}
			items[at] = std::move(items[from]);
			at = from;
		}
	}
}

} // namespace

// Puts the folder's entries in the order asked for, their data and details
// along, and tells the folders below where their entries went. A link left
// out has no place in the order, and holds no corner any more.
std::vector<uint32> SortFolder(ListedFolder& folder, const SortSettings& sort, bool totals)
{
	size_t count = folder.entries.size();
	if (count == 0)
		return {};
	bool byValue = SortsByValue(sort.key);
	std::vector<uint32> order = byValue ? SortedOrderOf<ValueItem>(folder, sort, totals)
										: SortedOrderOf<NameItem>(folder, sort, totals);
	Permute(folder.entries, order);
	Permute(folder.data, order);
	Permute(folder.details, order);
	Permute(folder.targets, order);
	if (!folder.linked.empty()) {
		std::vector<uint32> placeOf(count);
		for (size_t i = 0; i < count; i++)
			placeOf[order[i]] = static_cast<uint32>(i);
		for (ListedFolder::LinkedFile& file : folder.linked)
			file.index = placeOf[file.index];
	}
	for (size_t i = 0; i < count; i++) {
		ListedEntry& entry = folder.entries[i];
		if (entry.folder != nullptr)
			entry.folder->index = static_cast<uint32>(i);
	}
	folder.endsOnLeftOutLink = false;
	return order;
}
