/*
 * Writes JSON strings, base64, numbers and object members. The Put functions do the work on a bare
 * pointer: they check no bounds and return the end, so the caller must have made room for the most
 * they can write. The Append functions for strings wrap them by growing a std::string to that
 * bound and cutting it back afterwards. PutJsonEscaped is at the centre; besides escaping, it
 * reports whether the bytes were UTF-8, which decides whether PutJsonName adds a base64 copy.
 */
#include "JsonText.h"

#include <array>
#include <cstring>

#include "Decimal.h"
#include "PieceText.h"
#include "Utf8.h"

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Three bytes for one invalid byte, which stays within the six allowed for each.
constexpr char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD

// Which bytes are more than copied under a rule: those JSON escapes, DEL
// when every byte is kept as it is, and every byte above ASCII (the start
// of a character to check). A table, since names are escaped byte by byte
// and most of their bytes are plain.
constexpr std::array<bool, 256> SpecialBytes(JsonBytes rule)
{
	std::array<bool, 256> special {};
	for (int byte = 0; byte < 256; byte++) {
		special[byte] = byte < 0x20 || byte == '"' || byte == '\\' || byte >= 0x80
			|| (byte == 0x7F && rule == JsonBytes::kAsTheyAre);
	}
	return special;
}

constexpr std::array<bool, 256> kSpecialWhenReplacing = SpecialBytes(JsonBytes::kReplaceInvalid);
constexpr std::array<bool, 256> kSpecialAsTheyAre = SpecialBytes(JsonBytes::kAsTheyAre);

char* PutEscaped(char* at, unsigned char byte)
{
	*at++ = '\\';
	switch (byte) {
		case '"':
		case '\\':
			*at++ = static_cast<char>(byte);
			return at;
		case '\b':
			*at++ = 'b';
			return at;
		case '\f':
			*at++ = 'f';
			return at;
		case '\n':
			*at++ = 'n';
			return at;
		case '\r':
			*at++ = 'r';
			return at;
		case '\t':
			*at++ = 't';
			return at;
		default:
			at = PutLiteral(at, "u00");
			*at++ = kHexDigits[byte >> 4];
			*at++ = kHexDigits[byte & 15];
			return at;
	}
}

// Appends through a Put function: room for the most it may write, then the
// string cut to what it wrote.
template <typename Put>
void AppendThrough(std::string& text, size_t mostBytes, Put&& put)
{
	size_t start = text.size();
	text.resize(start + mostBytes);
	// The pointer is taken after the resize, which may move the string's buffer. The function must
	// not write past mostBytes.
	char* end = put(text.data() + start);
	text.resize(static_cast<size_t>(end - text.data()));
}

} // namespace

char* PutBase64(char* at, std::string_view bytes)
{
	size_t from = 0;
	for (; from + 3 <= bytes.size(); from += 3) {
		// Three bytes make 24 bits, read as four digits of 6 bits: "Man" is 0x4D616E and gives
		// "TWFu". The casts to unsigned keep a byte above 0x7F from being sign-extended, which
		// would spoil the group and index outside the digits.
		uint32 group = static_cast<unsigned char>(bytes[from]) << 16
			| static_cast<unsigned char>(bytes[from + 1]) << 8
			| static_cast<unsigned char>(bytes[from + 2]);
		*at++ = kBase64Digits[group >> 18];
		*at++ = kBase64Digits[(group >> 12) & 63];
		*at++ = kBase64Digits[(group >> 6) & 63];
		*at++ = kBase64Digits[group & 63];
	}
	// One or two bytes left over are padded to four digits: "M" gives "TQ==" and "Ma" gives
	// "TWE=". Empty input writes nothing.
	size_t left = bytes.size() - from;
	if (left == 0)
		return at;
	uint32 group = static_cast<unsigned char>(bytes[from]) << 16;
	if (left == 2)
		group |= static_cast<unsigned char>(bytes[from + 1]) << 8;
	*at++ = kBase64Digits[group >> 18];
	*at++ = kBase64Digits[(group >> 12) & 63];
	*at++ = left == 2 ? kBase64Digits[(group >> 6) & 63] : '=';
	*at++ = '=';
	return at;
}

void AppendBase64(std::string& text, std::string_view bytes)
{
	AppendThrough(text, Base64Bytes(bytes.size()), [&](char* at) { return PutBase64(at, bytes); });
}

bool IsValidUtf8(std::string_view bytes)
{
	return EveryCharacterHasLength(bytes, Utf8SequenceLength);
}

// Plain bytes are copied, special ASCII bytes are escaped, and the rest are checked as UTF-8 and
// copied a whole character at a time. The flag is cleared but never set, so a caller must start it
// as true and may carry it across several pieces.
char* PutJsonEscaped(char* at, std::string_view bytes, JsonBytes rule, bool* valid)
{
	const std::array<bool, 256>& special =
		rule == JsonBytes::kAsTheyAre ? kSpecialAsTheyAre : kSpecialWhenReplacing;
	size_t from = 0;
	while (from < bytes.size()) {
		unsigned char byte = static_cast<unsigned char>(bytes[from]);
		if (!special[byte]) {
			*at++ = static_cast<char>(byte);
			from++;
			continue;
		}
		if (byte < 0x80) {
			at = PutEscaped(at, byte);
			from++;
			continue;
		}
		size_t length = Utf8SequenceLength(bytes, from);
		// Only one byte is passed over, so that the next character is still found: E2 82 41 gives
		// U+FFFD twice and then "A".
		if (length == 0) {
			*valid = false;
			if (rule == JsonBytes::kAsTheyAre)
				*at++ = static_cast<char>(byte);
			else
				at = PutLiteral(at, kReplacement);
			from++;
			continue;
		}
		memcpy(at, bytes.data() + from, length);
		at += length;
		from += length;
	}
	return at;
}

bool AppendJsonEscaped(std::string& text, std::string_view bytes, JsonBytes rule)
{
	bool valid = true;
	AppendThrough(text, kMostEscapedBytesPerByte * bytes.size(),
		[&](char* at) { return PutJsonEscaped(at, bytes, rule, &valid); });
	return valid;
}

char* PutJsonString(char* at, std::string_view bytes, JsonBytes rule)
{
	// The validity is dropped here: a caller that must know of replaced bytes uses PutJsonEscaped
	// or PutJsonName instead.
	bool valid = true;
	*at++ = '"';
	at = PutJsonEscaped(at, bytes, rule, &valid);
	*at++ = '"';
	return at;
}

void AppendJsonString(std::string& text, std::string_view bytes, JsonBytes rule)
{
	AppendThrough(text, kMostEscapedBytesPerByte * bytes.size() + 2,
		[&](char* at) { return PutJsonString(at, bytes, rule); });
}

// The key is copied unescaped, so it must need no escaping. The single byte FF under the key
// "path" gives the string with one U+FFFD, then "path_b64":"/w==". The punctuation of both members
// and the "_b64" take 15 bytes, within the 16 that MostJsonNameBytes allows.
char* PutJsonName(char* at, std::string_view key, std::string_view bytes)
{
	*at++ = '"';
	at = PutBytes(at, key);
	at = PutLiteral(at, "\":\"");
	bool valid = true;
	at = PutJsonEscaped(at, bytes, JsonBytes::kReplaceInvalid, &valid);
	*at++ = '"';
	if (valid)
		return at;
	at = PutLiteral(at, ",\"");
	at = PutBytes(at, key);
	at = PutLiteral(at, "_b64\":\"");
	at = PutBase64(at, bytes);
	*at++ = '"';
	return at;
}

void AppendJsonName(std::string& text, std::string_view key, std::string_view bytes)
{
	AppendThrough(text, MostJsonNameBytes(key.size(), bytes.size()),
		[&](char* at) { return PutJsonName(at, key, bytes); });
}

void AppendJsonNumber(std::string& text, int64 value)
{
	// The digits are appended by their two ends, so no closing NUL is needed.
	char digits[kMostDecimalBytes];
	text.append(digits, PutDecimal(digits, value));
}

void AppendJsonNumber(std::string& text, uint64 value)
{
	char digits[kMostDecimalBytes];
	text.append(digits, PutDecimal(digits, value));
}

namespace {

// Begins with a comma, so the object must already have a member; the key is not escaped.
void AppendMemberKey(std::string& text, std::string_view key)
{
	text += ",\"";
	text += key;
	text += "\":";
}

} // namespace

void AppendJsonBool(std::string& text, std::string_view key, bool value)
{
	AppendMemberKey(text, key);
	text += value ? "true" : "false";
}

void AppendJsonInteger(std::string& text, std::string_view key, int64 value)
{
	AppendMemberKey(text, key);
	AppendJsonNumber(text, value);
}

// An empty list gives []. Strings that are not UTF-8 get no base64 copy here, so their exact bytes
// cannot be read back.
void AppendJsonStrings(std::string& text, std::string_view key,
	const std::vector<std::string>& strings)
{
	AppendMemberKey(text, key);
	text += '[';
	for (size_t i = 0; i < strings.size(); i++) {
		if (i > 0)
			text += ',';
		AppendJsonString(text, strings[i], JsonBytes::kReplaceInvalid);
	}
	text += ']';
}
