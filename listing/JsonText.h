#ifndef FOLDTALLY_JSON_TEXT_H
#define FOLDTALLY_JSON_TEXT_H

// The pieces of JSON that the JSON Lines and ncdu forms share: strings of
// bytes, numbers, and the rule by which a name that is not UTF-8 still
// round-trips.

#include <string>
#include <string_view>
#include <vector>

#include <SupportDefs.h>

// Whether the bytes are valid UTF-8: no overlong forms, no surrogates,
// nothing beyond U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

enum class JsonBytes {
	// Bytes that are not UTF-8 are each written as U+FFFD.
	kReplaceInvalid,
	// Every byte is written as it is (as ncdu does), only the escapes that
	// JSON needs added, and DEL escaped too.
	kAsTheyAre
};

// Appends the bytes as a JSON string, quotes included: '"' and '\' escaped,
// bytes below 0x20 as \b \f \n \r \t or \u00XX, "/" and the rest as they
// are (or as said).
void AppendJsonString(std::string& text, std::string_view bytes, JsonBytes rule);

// The same without the quotes, for a string made of pieces; returns
// whether the bytes were valid UTF-8. Escaping pieces one after the other
// gives the escaping of the whole, and the whole is valid when each piece
// is, for pieces cut at ASCII bytes.
bool AppendJsonEscaped(std::string& text, std::string_view bytes, JsonBytes rule);

// Appends the bytes in standard base64 with padding (RFC 4648).
void AppendBase64(std::string& text, std::string_view bytes);

// Appends `"key":"..."` for a name of bytes: as a plain string when the
// bytes are UTF-8; otherwise the string with U+FFFD for each invalid byte,
// followed by `,"key_b64":"..."`, the exact bytes in standard base64 with
// padding (RFC 4648). A reader takes "key_b64" when present, else "key".
void AppendJsonName(std::string& text, std::string_view key, std::string_view bytes);

// Appends the integer in decimal.
void AppendJsonNumber(std::string& text, int64 value);
void AppendJsonNumber(std::string& text, uint64 value);

// Append a member after an object's first, `,"key":VALUE`: true or false,
// an integer, or an array of strings (U+FFFD for bytes that are not UTF-8).
void AppendJsonBool(std::string& text, std::string_view key, bool value);
void AppendJsonInteger(std::string& text, std::string_view key, int64 value);
void AppendJsonStrings(std::string& text, std::string_view key,
	const std::vector<std::string>& strings);

// The same written in place, for the forms' records (see PieceText): each
// writes at `at`, into room the caller made, and returns the end.

// The most bytes one byte takes escaped (\u00XX).
constexpr size_t kMostEscapedBytesPerByte = 6;
// The most bytes of the base64 text of `length` bytes.
constexpr size_t Base64Bytes(size_t length)
{
	return (length + 2) / 3 * 4;
}
// The most bytes PutJsonName writes for a key and a name of these lengths.
constexpr size_t MostJsonNameBytes(size_t keyLength, size_t length)
{
	return 2 * keyLength + kMostEscapedBytesPerByte * length + Base64Bytes(length) + 16;
}

// At most kMostEscapedBytesPerByte bytes for each byte; *valid is cleared
// when the bytes are not UTF-8, and left alone otherwise.
char* PutJsonEscaped(char* at, std::string_view bytes, JsonBytes rule, bool* valid);
// Two bytes more than the escaped bytes, for the quotes.
char* PutJsonString(char* at, std::string_view bytes, JsonBytes rule);
char* PutBase64(char* at, std::string_view bytes);
char* PutJsonName(char* at, std::string_view key, std::string_view bytes);

#endif
