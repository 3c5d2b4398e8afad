#ifndef FOLDTALLY_PLATFORM_MESSAGE_H
#define FOLDTALLY_PLATFORM_MESSAGE_H

#include <memory>
#include <string>
#include <vector>

#include <Entry.h>
#include <SupportDefs.h>
#include <TypeConstants.h>

namespace BPrivate {
struct MessageField;
}

// A message: a `what` code and named fields, each an array of values of one
// type. Copies are independent. Internally a copy shares its fields' values
// with the original until either side changes them, and a field's array is
// shared by all copies that hold a prefix of it, so copying a message and
// appending one value costs a constant amount however long the arrays are.
class BMessage {
public:
	BMessage();
	BMessage(uint32 what);
	BMessage(const BMessage& other);
	BMessage& operator=(const BMessage& other);
	virtual ~BMessage();

	uint32 what;

	status_t AddInt32(const char* name, int32 value);
	status_t FindInt32(const char* name, int32* value) const;
	status_t FindInt32(const char* name, int32 index, int32* value) const;

	status_t AddInt64(const char* name, int64 value);
	status_t FindInt64(const char* name, int64* value) const;

	status_t AddString(const char* name, const char* string);
	status_t FindString(const char* name, const char** string) const;
	status_t FindString(const char* name, int32 index, const char** string) const;

	status_t AddPointer(const char* name, const void* pointer);
	status_t FindPointer(const char* name, void** pointer) const;

	status_t AddRef(const char* name, const entry_ref* ref);
	status_t FindRef(const char* name, entry_ref* ref) const;
	status_t FindRef(const char* name, int32 index, entry_ref* ref) const;

	// Removes the value at index; a field left with no values goes away.
	status_t RemoveData(const char* name, int32 index = 0);
	status_t RemoveName(const char* name);

private:
	BPrivate::MessageField* FindField(const char* name, type_code type, status_t* status) const;
	BPrivate::MessageField& FieldForAdding(const char* name, type_code type, status_t* status);
	template <typename T>
	status_t AddValue(const char* name, type_code type, T value);
	template <typename T>
	status_t FindValue(const char* name, type_code type, int32 index, T* value) const;

	std::vector<BPrivate::MessageField> fFields;
};

#endif
