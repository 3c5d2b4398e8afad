#ifndef FOLDTALLY_PIECE_TEXT_H
#define FOLDTALLY_PIECE_TEXT_H

// The bytes of one piece of a listing, written through a cursor into room
// made beforehand: a form makes room once for a whole record, at the most
// it can take, and then writes its bytes with nothing checked, where a
// std::string would check for room (and call out of line) at every
// append. The memory is kept when the text is cleared, for the next piece.

#include <cstring>
#include <memory>
#include <string_view>

#include <SupportDefs.h>

class PieceText {
public:
	// Where the next byte goes, with room for at least `bytes` from there.
	// Throws std::bad_alloc when the room cannot be had.
	char* Room(size_t bytes)
	{
		if (fCapacity - fSize < bytes)
			Grow(bytes);
		return fBytes.get() + fSize;
	}
	// The bytes written from Room()'s cursor up to `end` belong to the text.
	void Took(const char* end) { fSize = static_cast<size_t>(end - fBytes.get()); }

	void Append(std::string_view bytes)
	{
		char* at = Room(bytes.size());
		if (!bytes.empty())
			memcpy(at, bytes.data(), bytes.size());
		fSize += bytes.size();
	}

	const char* Data() const { return fBytes.get(); }
	size_t Size() const { return fSize; }
	void Clear() { fSize = 0; }

private:
	void Grow(size_t bytes);

	std::unique_ptr<char[]> fBytes;
	size_t fSize = 0;
	size_t fCapacity = 0;
};

// Copies a string literal's bytes (its NUL left out) to `at`; returns the
// end. The length is known when compiling, so the copy is a few moves.
template <size_t Size>
char* PutLiteral(char* at, const char (&literal)[Size])
{
	memcpy(at, literal, Size - 1);
	return at + Size - 1;
}

inline char* PutBytes(char* at, std::string_view bytes)
{
	memcpy(at, bytes.data(), bytes.size());
	return at + bytes.size();
}

#endif
