#ifndef FOLDTALLY_UTF8_H
#define FOLDTALLY_UTF8_H

// The one UTF-8 decoder of the listing: the JSON forms and the quoting of
// paths for messages agree on what a character is. Inline, since the JSON
// writers call it for every byte above ASCII.

#include <cstddef>
#include <string_view>

// The length of the valid UTF-8 sequence that starts at `at` (no overlong
// form, no surrogate, nothing beyond U+10FFFF), or 0 when the byte there
// does not start one.
inline size_t Utf8SequenceLength(std::string_view bytes, size_t at)
{
	unsigned char first = static_cast<unsigned char>(bytes[at]);
	if (first < 0x80)
		return 1;
	size_t length;
	unsigned char low = 0x80;
	unsigned char high = 0xBF;
	if (first >= 0xC2 && first <= 0xDF) {
		length = 2;
	} else if (first >= 0xE0 && first <= 0xEF) {
		length = 3;
		if (first == 0xE0)
			low = 0xA0; // no overlong forms
		else if (first == 0xED)
			high = 0x9F; // no surrogates
	} else if (first >= 0xF0 && first <= 0xF4) {
		length = 4;
		if (first == 0xF0)
			low = 0x90;
		else if (first == 0xF4)
			high = 0x8F; // nothing beyond U+10FFFF
	} else {
		return 0;
	}
	if (at + length > bytes.size())
		return 0;
	for (size_t i = 1; i < length; i++) {
		unsigned char next = static_cast<unsigned char>(bytes[at + i]);
		if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
			return 0;
	}
	return length;
}

// Whether `bytes` is a run of characters that `lengthAt(bytes, at)` each
// gives a length to (0 for one it refuses): the walk over a text that both
// the JSON forms' validity and the messages' printability make.
template <typename LengthAt>
bool EveryCharacterHasLength(std::string_view bytes, LengthAt lengthAt)
{
	for (size_t at = 0; at < bytes.size();) {
		size_t length = lengthAt(bytes, at);
		if (length == 0)
			return false;
		at += length;
	}
	return true;
}

#endif
