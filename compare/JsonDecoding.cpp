/*
 * Turns the escaped inside of a JSON string, or padded base64, back into bytes. Both decoders
 * clear `out` before they read, so `text` must not point into it, and append as they go: after a
 * false return `out` may hold the part decoded so far. Digits of both kinds go through tables
 * built at compile time, where -1 marks a byte that is no digit. Empty text decodes to empty
 * output.
 */
#include "JsonDecoding.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace {

// The value of each byte as a digit: its place in `digits`, or in
// `otherCase` where the letters may come in either case; -1 for a byte that
// is no digit.
constexpr std::array<int8_t, 256> DigitValues(std::string_view digits,
	std::string_view otherCase = {})
{
	std::array<int8_t, 256> values {};
	values.fill(-1);
	for (std::string_view alphabet : {digits, otherCase}) {
		for (size_t i = 0; i < alphabet.size(); i++)
			values[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
	}
	return values;
}

constexpr std::array<int8_t, 256> kBase64Values =
	DigitValues("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
constexpr std::array<int8_t, 256> kHexValues = DigitValues("0123456789abcdef", "0123456789ABCDEF");

int Base64Value(char digit)
{
	// Through unsigned char, since a plain char may be negative from 0x80 up and would index
	// before the table.
	return kBase64Values[static_cast<unsigned char>(digit)];
}

int HexValue(char digit)
{
	return kHexValues[static_cast<unsigned char>(digit)];
}

// Picks the shortest form that holds the code: 0xe9 is below 0x800 and becomes 0xc3 0xa9.
void AppendUtf8(std::string& out, uint32_t code)
{
	if (code < 0x80) {
		out += static_cast<char>(code);
	} else if (code < 0x800) {
		out += static_cast<char>(0xc0 | (code >> 6));
		out += static_cast<char>(0x80 | (code & 0x3f));
	} else if (code < 0x10000) {
		out += static_cast<char>(0xe0 | (code >> 12));
		out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
		out += static_cast<char>(0x80 | (code & 0x3f));
	} else {
		out += static_cast<char>(0xf0 | (code >> 18));
		out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
		out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
		out += static_cast<char>(0x80 | (code & 0x3f));
	}
}

bool ReadHex4(std::string_view text, size_t at, uint32_t* value)
{
	if (at + 4 > text.size())
		return false;
	*value = 0;
	for (size_t i = 0; i < 4; i++) {
		int digit = HexValue(text[at + i]);
		if (digit < 0)
			return false;
		*value = (*value << 4) | static_cast<uint32_t>(digit);
	}
	return true;
}

} // namespace

bool DecodeJsonString(std::string_view text, std::string& out)
{
	out.clear();
	for (size_t at = 0; at < text.size(); at++) {
		char c = text[at];
		if (c != '\\') {
			out += c;
			continue;
		}
		if (++at >= text.size())
			return false;
		switch (text[at]) {
			case '"':
			case '\\':
			case '/':
				out += text[at];
				break;
			case 'n':
				out += '\n';
				break;
			case 't':
				out += '\t';
				break;
			case 'r':
				out += '\r';
				break;
			case 'b':
				out += '\b';
				break;
			case 'f':
				out += '\f';
				break;
			case 'u': {
				uint32_t code;
				if (!ReadHex4(text, at + 1, &code))
					return false;
				// Leaves `at` on the last hex digit; the loop's own step moves past it.
				at += 4;
				// A surrogate pair stands for one character beyond U+FFFF.
				uint32_t low;
				if (code >= 0xd800 && code < 0xdc00 && at + 2 < text.size() && text[at + 1] == '\\'
					&& text[at + 2] == 'u' && ReadHex4(text, at + 3, &low) && low >= 0xdc00
					&& low < 0xe000) {
					// Each half carries ten bits: d83d and de00 give 0x10000 + 0xf400 + 0x200 =
					// 0x1f600.
					code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
					at += 6;
				}
				AppendUtf8(out, code);
				break;
			}
			default:
				return false;
		}
	}
	return true;
}

bool DecodeBase64(std::string_view text, std::string& out)
{
	out.clear();
	if (text.size() % 4 != 0)
		return false;
	for (size_t at = 0; at < text.size(); at += 4) {
		bool last = at + 4 == text.size();
		int padding = 0;
		uint32_t group = 0;
		for (size_t i = 0; i < 4; i++) {
			char digit = text[at + i];
			// Padding counts only as the last one or two characters of the whole text; elsewhere
			// "=" has the value -1 and fails below.
			if (digit == '=' && last && i >= 2) {
				padding++;
				group <<= 6;
				continue;
			}
			int value = Base64Value(digit);
			// The padding test refuses a digit after "=", as in "TW=E".
			if (value < 0 || padding > 0)
				return false;
			group = (group << 6) | static_cast<uint32_t>(value);
		}
		// Four digits make 24 bits, less one byte per "=": "TWE=" gives 0x4d6100 and appends only
		// "Ma".
		out += static_cast<char>(group >> 16);
		if (padding < 2)
			out += static_cast<char>((group >> 8) & 0xff);
		if (padding < 1)
			out += static_cast<char>(group & 0xff);
	}
	return true;
}
