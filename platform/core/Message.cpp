/*
 * Keeps named fields of typed values in a message that is cheap to copy. Each field holds a shared
 * store and its own count, so a copied message points to the same values until one side needs its
 * own. The typed Add and Find methods go through AddValue() and FindValue(), which rest on
 * FindField() for the name and type check. Stores are only ever appended to; removing a value
 * builds a new one.
 */
#include <Message.h>

#include <cstring>
#include <array>
#include <atomic>
#include <mutex>
#include <variant>

namespace BPrivate {

using MessageValue = std::variant<int32, int64, void*, std::string, entry_ref>;

// The values of a field, shared by every message copy that holds a prefix
// of them. Values are kept in blocks of growing size (block b holds 2^b
// values) that never move once made, so reading needs no lock and pointers
// handed out by FindString stay valid while others append.
class ValueStore {
public:
	ValueStore() = default;
	ValueStore(const ValueStore&) = delete;
	ValueStore& operator=(const ValueStore&) = delete;
	~ValueStore()
	{
		// Nobody else can be using the store by now, so no ordering is needed; blocks never made
		// are null, which delete[] accepts.
		for (auto& block : fBlocks)
			delete[] block.load(std::memory_order_relaxed);
	}

	const MessageValue& At(uint32 index) const
	{
		int block;
		uint32 offset;
		Locate(index, &block, &offset);
		// Pairs with the release in AppendAt(), so a reader that sees the block also sees its
		// values constructed. The index must lie below a count for which values were appended.
		return fBlocks[block].load(std::memory_order_acquire)[offset];
	}

	// Appends when the store holds exactly `expected` values, that is when
	// no other copy has appended values of its own after them.
	bool AppendAt(uint32 expected, MessageValue value)
	{
		// Two copies on different threads may append to the same store; the lock lets one take the
		// place and makes the other find fSize changed.
		std::lock_guard guard(fAppendLock);
		if (fSize != expected)
			return false;
		int block;
		uint32 offset;
		Locate(expected, &block, &offset);
		MessageValue* values = fBlocks[block].load(std::memory_order_relaxed);
		if (values == nullptr) {
			values = new MessageValue[size_t(1) << block];
			fBlocks[block].store(values, std::memory_order_release);
		}
		values[offset] = std::move(value);
		fSize = expected + 1;
		return true;
	}

private:
	// Finds the block and the place in it from the highest set bit of index + 1. Index 0 is block
	// 0, place 0; index 4 gives 5, which is block 2 (values 3 to 6), place 1.
	static void Locate(uint32 index, int* block, uint32* offset)
	{
		uint32 position = index + 1;
		*block = 31 - __builtin_clz(position);
		*offset = position - (uint32(1) << *block);
	}

	std::array<std::atomic<MessageValue*>, 32> fBlocks {};
	uint32 fSize = 0;
	std::mutex fAppendLock;
};

// One name with its values. Copying it shares the store but not the count, so values appended
// later through another copy stay out of sight here.
struct MessageField {
	std::string name;
	type_code type = 0;
	std::shared_ptr<ValueStore> store;
	uint32 count = 0; // how many of the store's values belong to this copy

	const MessageValue* At(uint32 index) const
	{
		return index < count ? &store->At(index) : nullptr;
	}

	void Append(MessageValue value)
	{
		if (store == nullptr)
			store = std::make_shared<ValueStore>();
		// The value is passed as a copy, because it is needed again below if the store refuses it.
		// That happens when, say, this copy counts 2 values and another has already added a third.
		if (!store->AppendAt(count, value)) {
			// Another copy has appended its own values after ours: part ways.
			auto own = std::make_shared<ValueStore>();
			for (uint32 i = 0; i < count; i++)
				own->AppendAt(i, store->At(i));
			own->AppendAt(count, std::move(value));
			store = std::move(own);
		}
		count++;
	}

	// Copies the values that stay into a new store, since other messages may still read the old
	// one. Removing index 1 from a, b, c leaves a and c at 0 and 1. The index must be below
	// `count`. Text pointers from FindString() may end with the old store.
	void Remove(uint32 index)
	{
		auto own = std::make_shared<ValueStore>();
		uint32 kept = 0;
		for (uint32 i = 0; i < count; i++) {
			if (i != index)
				own->AppendAt(kept++, store->At(i));
		}
		store = std::move(own);
		count--;
	}
};

} // namespace BPrivate

using BPrivate::MessageField;
using BPrivate::MessageValue;

namespace {

// A value found, handed to the caller: a copy, or for a string a pointer to
// the message's own text, which stays valid as long as the message holds it.
template <typename T>
void HandOver(const MessageValue& item, T* value)
{
	*value = std::get<T>(item);
}

// Chosen over the template for strings, since the variant holds a std::string and no plain
// character pointer.
void HandOver(const MessageValue& item, const char** string)
{
	*string = std::get<std::string>(item).c_str();
}

} // namespace

BMessage::BMessage() :
	what(0)
{
}

BMessage::BMessage(uint32 code) :
	what(code)
{
}

// Copies the list of fields but not their values, which stay shared through the stores.
BMessage::BMessage(const BMessage& other) = default;
BMessage& BMessage::operator=(const BMessage& other) = default;
BMessage::~BMessage() = default;

// Searches the fields in order and gives null with the reason in `status` when the name is null,
// unknown or of another type. B_ANY_TYPE matches whatever the field holds. The pointer lasts only
// until a field is added or removed.
MessageField* BMessage::FindField(const char* name, type_code type, status_t* status) const
{
	if (name == nullptr) {
		*status = B_BAD_VALUE;
		return nullptr;
	}
	for (const MessageField& field : fFields) {
		if (field.name != name)
			continue;
		if (type != B_ANY_TYPE && field.type != type) {
			*status = B_BAD_TYPE;
			return nullptr;
		}
		*status = B_OK;
		return const_cast<MessageField*>(&field);
	}
	*status = B_NAME_NOT_FOUND;
	return nullptr;
}

// Gives the field of that name, making an empty one when there is none yet. An existing field of
// another type is an error: a name keeps one type for all its values.
MessageField& BMessage::FieldForAdding(const char* name, type_code type, status_t* status)
{
	MessageField* field = FindField(name, type, status);
	if (field != nullptr)
		return *field;
	if (*status == B_NAME_NOT_FOUND) {
		*status = B_OK;
		fFields.push_back(MessageField {name, type, nullptr, 0});
		return fFields.back();
	}
	// Something for the reference to name when the call fails. All messages share it, so the
	// caller must check `status` before it touches the field.
	static MessageField nowhere;
	return nowhere;
}

template <typename T>
status_t BMessage::AddValue(const char* name, type_code type, T value)
{
	if (name == nullptr)
		return B_BAD_VALUE;
	status_t status;
	MessageField& field = FieldForAdding(name, type, &status);
	if (status != B_OK)
		return status;
	field.Append(MessageValue(std::move(value)));
	return B_OK;
}

template <typename T>
status_t BMessage::FindValue(const char* name, type_code type, int32 index, T* value) const
{
	if (value == nullptr)
		return B_BAD_VALUE;
	status_t status;
	const MessageField* field = FindField(name, type, &status);
	if (field == nullptr)
		return status;
	if (index < 0)
		return B_BAD_INDEX;
	// At() goes by this copy's count, so it gives null past the message's own values even where
	// the shared store holds more.
	const MessageValue* item = field->At(static_cast<uint32>(index));
	if (item == nullptr)
		return B_BAD_INDEX;
	// The type matched in FindField(), and each Add method pairs a type code with one C++ type, so
	// the variant holds what is asked for.
	HandOver(*item, value);
	return B_OK;
}

status_t BMessage::AddInt32(const char* name, int32 value)
{
	return AddValue(name, B_INT32_TYPE, value);
}

status_t BMessage::FindInt32(const char* name, int32* value) const
{
	return FindValue(name, B_INT32_TYPE, 0, value);
}

status_t BMessage::FindInt32(const char* name, int32 index, int32* value) const
{
	return FindValue(name, B_INT32_TYPE, index, value);
}

status_t BMessage::AddInt64(const char* name, int64 value)
{
	return AddValue(name, B_INT64_TYPE, value);
}

status_t BMessage::FindInt64(const char* name, int64* value) const
{
	return FindValue(name, B_INT64_TYPE, 0, value);
}

status_t BMessage::AddString(const char* name, const char* string)
{
	// A std::string cannot be made from a null pointer.
	if (string == nullptr)
		return B_BAD_VALUE;
	return AddValue(name, B_STRING_TYPE, std::string(string));
}

status_t BMessage::FindString(const char* name, const char** string) const
{
	return FindString(name, 0, string);
}

status_t BMessage::FindString(const char* name, int32 index, const char** string) const
{
	return FindValue(name, B_STRING_TYPE, index, string);
}

// Stores the address alone; what it points to stays the caller's and must outlive its use.
status_t BMessage::AddPointer(const char* name, const void* pointer)
{
	return AddValue(name, B_POINTER_TYPE, const_cast<void*>(pointer));
}

status_t BMessage::FindPointer(const char* name, void** pointer) const
{
	return FindValue(name, B_POINTER_TYPE, 0, pointer);
}

status_t BMessage::AddRef(const char* name, const entry_ref* ref)
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	return AddValue(name, B_REF_TYPE, *ref);
}

status_t BMessage::FindRef(const char* name, entry_ref* ref) const
{
	return FindValue(name, B_REF_TYPE, 0, ref);
}

status_t BMessage::FindRef(const char* name, int32 index, entry_ref* ref) const
{
	return FindValue(name, B_REF_TYPE, index, ref);
}

status_t BMessage::RemoveData(const char* name, int32 index)
{
	status_t status;
	MessageField* field = FindField(name, B_ANY_TYPE, &status);
	if (field == nullptr)
		return status;
	if (index < 0 || static_cast<uint32>(index) >= field->count)
		return B_BAD_INDEX;
	// The last value takes the field with it, so no name is left without values, and the name may
	// be added again with another type.
	if (field->count == 1)
		return RemoveName(name);
	field->Remove(static_cast<uint32>(index));
	return B_OK;
}

status_t BMessage::RemoveName(const char* name)
{
	if (name == nullptr)
		return B_BAD_VALUE;
	for (auto it = fFields.begin(); it != fFields.end(); ++it) {
		if (it->name == name) {
			// Erasing invalidates the iterator, so the loop must end here; names are unique, as
			// FieldForAdding() adds only unknown ones.
			fFields.erase(it);
			return B_OK;
		}
	}
	return B_NAME_NOT_FOUND;
}
