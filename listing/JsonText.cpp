#include "JsonText.h"

#include <charconv>

#include "Utf8.h"

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD

void AppendEscaped(std::string& text, unsigned char byte)
{
	switch (byte) {
		case '"':
			text += "\\\"";
			return;
		case '\\':
			text += "\\\\";
			return;
		case '\b':
			text += "\\b";
			return;
		case '\f':
			text += "\\f";
			return;
		case '\n':
			text += "\\n";
			return;
		case '\r':
			text += "\\r";
			return;
		case '\t':
			text += "\\t";
			return;
		default:
			text += "\\u00";
			text += kHexDigits[byte >> 4];
			text += kHexDigits[byte & 15];
			return;
	}
}

bool NeedsEscape(unsigned char byte, JsonBytes rule)
{
	return byte < 0x20 || byte == '"' || byte == '\\'
		|| (byte == 0x7F && rule == JsonBytes::kAsTheyAre);
}

} // namespace

void AppendBase64(std::string& text, std::string_view bytes)
{
	size_t at = 0;
	for (; at + 3 <= bytes.size(); at += 3) {
		uint32 group = static_cast<unsigned char>(bytes[at]) << 16
			| static_cast<unsigned char>(bytes[at + 1]) << 8
			| static_cast<unsigned char>(bytes[at + 2]);
		text += kBase64Digits[group >> 18];
		text += kBase64Digits[(group >> 12) & 63];
		text += kBase64Digits[(group >> 6) & 63];
		text += kBase64Digits[group & 63];
	}
	size_t left = bytes.size() - at;
	if (left == 0)
		return;
	uint32 group = static_cast<unsigned char>(bytes[at]) << 16;
	if (left == 2)
		group |= static_cast<unsigned char>(bytes[at + 1]) << 8;
	text += kBase64Digits[group >> 18];
	text += kBase64Digits[(group >> 12) & 63];
	text += left == 2 ? kBase64Digits[(group >> 6) & 63] : '=';
	text += '=';
}

bool IsValidUtf8(std::string_view bytes)
{
	return EveryCharacterHasLength(bytes, Utf8SequenceLength);
}

bool AppendJsonEscaped(std::string& text, std::string_view bytes, JsonBytes rule)
{
	bool valid = true;
	size_t at = 0;
	while (at < bytes.size()) {
		// The run of bytes that need nothing done goes in one append.
		size_t run = at;
		while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80
			&& !NeedsEscape(static_cast<unsigned char>(bytes[run]), rule))
			run++;
		text.append(bytes.data() + at, run - at);
		at = run;
		if (at >= bytes.size())
			break;
		unsigned char byte = static_cast<unsigned char>(bytes[at]);
		if (byte < 0x80) {
			AppendEscaped(text, byte);
			at++;
			continue;
		}
		size_t length = Utf8SequenceLength(bytes, at);
		if (length == 0) {
			valid = false;
			if (rule == JsonBytes::kAsTheyAre)
				text += static_cast<char>(byte);
			else
				text += kReplacement;
			at++;
			continue;
		}
		text.append(bytes.data() + at, length);
		at += length;
	}
	return valid;
}

void AppendJsonString(std::string& text, std::string_view bytes, JsonBytes rule)
{
	text += '"';
	AppendJsonEscaped(text, bytes, rule);
	text += '"';
}

void AppendJsonName(std::string& text, std::string_view key, std::string_view bytes)
{
	text += '"';
	text += key;
	text += "\":\"";
	bool valid = AppendJsonEscaped(text, bytes, JsonBytes::kReplaceInvalid);
	text += '"';
	if (valid)
		return;
	text += ",\"";
	text += key;
	text += "_b64\":\"";
	AppendBase64(text, bytes);
	text += '"';
}

void AppendJsonNumber(std::string& text, int64 value)
{
	char digits[24];
	auto [end, error] = std::to_chars(digits, digits + sizeof(digits), value);
	(void)error;
	text.append(digits, end);
}

void AppendJsonNumber(std::string& text, uint64 value)
{
	char digits[24];
	auto [end, error] = std::to_chars(digits, digits + sizeof(digits), value);
	(void)error;
	text.append(digits, end);
}
