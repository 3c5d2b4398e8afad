/*
 * Parses JSON text into a tree of JsonValue and gives tests lookups that report a wrong or absent
 * member as a failed expectation. ReadJson runs a recursive-descent Reader over one text;
 * ReadLines calls it once per line and gathers the objects as records. Entries and PathsOf then
 * pick the "entry" records and their paths out of those. Parse errors travel back as text through
 * `error` or `problem`, while the lookups on JsonValue go through gtest's EXPECT_TRUE, so the test
 * carries on with a fallback value.
 */
#include "JsonReader.h"

#include <gtest/gtest.h>

namespace fixture {

namespace {

// One pass over one text: fAt only moves forward and is not reset, so each text needs its own
// Reader. The text is held by reference and must outlive it. Methods return false on failure, and
// callers pass that straight up.
class Reader {
public:
	explicit Reader(const std::string& text) :
		fText(text)
	{
	}

	bool ReadWhole(JsonValue* value)
	{
		SkipSpace();
		if (!ReadValue(value, 0))
			return false;
		SkipSpace();
		if (fAt != fText.size())
			return Fail("text after the value");
		return true;
	}

	std::string fError;

private:
	bool Fail(const std::string& why)
	{
		// The first error wins, so the innermost reason and its position survive when a caller
		// fails again on the way out.
		if (fError.empty())
			fError = why + " at byte " + std::to_string(fAt);
		return false;
	}

	void SkipSpace()
	{
		while (fAt < fText.size()
			&& (fText[fAt] == ' ' || fText[fAt] == '\n' || fText[fAt] == '\t'
				|| fText[fAt] == '\r'))
			fAt++;
	}

	bool Take(const char* word)
	{
		size_t length = strlen(word);
		// At the end of the text this compares an empty piece, which does not match, so callers
		// need no bounds check of their own.
		if (fText.compare(fAt, length, word) != 0)
			return false;
		fAt += length;
		return true;
	}

	bool ReadValue(JsonValue* value, int depth)
	{
		// Each nested array or object adds a stack frame; the limit bounds the recursion.
		if (depth > 100000)
			return Fail("too deep");
		if (fAt >= fText.size())
			return Fail("end of text");
		char c = fText[fAt];
		if (c == '{')
			return ReadObject(value, depth);
		if (c == '[')
			return ReadArray(value, depth);
		if (c == '"') {
			value->kind = JsonValue::Kind::kString;
			return ReadString(&value->text);
		}
		if (Take("true")) {
			value->kind = JsonValue::Kind::kBool;
			value->boolean = true;
			return true;
		}
		if (Take("false")) {
			value->kind = JsonValue::Kind::kBool;
			return true;
		}
		// The value keeps the kind it was constructed with.
		if (Take("null"))
			return true;
		return ReadNumber(value);
	}

	// Reads whole numbers only. For "1.5" it takes the 1 and leaves ".5", which then fails in the
	// caller, at top level as text after the value.
	bool ReadNumber(JsonValue* value)
	{
		size_t start = fAt;
		if (fAt < fText.size() && fText[fAt] == '-')
			fAt++;
		size_t digits = fAt;
		while (fAt < fText.size() && fText[fAt] >= '0' && fText[fAt] <= '9')
			fAt++;
		if (fAt == digits)
			return Fail("not a value");
		// `digits` lies past the sign, so "0" and "-0" pass while "01" and "-01" are refused.
		if (fText[digits] == '0' && fAt - digits > 1)
			return Fail("leading zero");
		value->kind = JsonValue::Kind::kNumber;
		value->number = std::stoll(fText.substr(start, fAt - start));
		return true;
	}

	// Lays the code point out in one to four bytes, six bits in each continuation byte: 0xE9
	// becomes 0xC3 0xA9.
	static void AppendUtf8(std::string* text, uint32_t code)
	{
		if (code < 0x80) {
			*text += static_cast<char>(code);
		} else if (code < 0x800) {
			*text += static_cast<char>(0xC0 | (code >> 6));
			*text += static_cast<char>(0x80 | (code & 63));
		} else if (code < 0x10000) {
			*text += static_cast<char>(0xE0 | (code >> 12));
			*text += static_cast<char>(0x80 | ((code >> 6) & 63));
			*text += static_cast<char>(0x80 | (code & 63));
		} else {
			*text += static_cast<char>(0xF0 | (code >> 18));
			*text += static_cast<char>(0x80 | ((code >> 12) & 63));
			*text += static_cast<char>(0x80 | ((code >> 6) & 63));
			*text += static_cast<char>(0x80 | (code & 63));
		}
	}

	bool ReadHex(uint32_t* code)
	{
		if (fAt + 4 > fText.size())
			return Fail("short \\u");
		*code = static_cast<uint32_t>(std::stoul(fText.substr(fAt, 4), nullptr, 16));
		fAt += 4;
		return true;
	}

	bool ReadString(std::string* text)
	{
		fAt++; // the quote
		for (;;) {
			if (fAt >= fText.size())
				return Fail("unterminated string");
			// Unsigned, because with a signed char the bytes from 0x80 up would be negative and be
			// refused below as control bytes.
			unsigned char c = static_cast<unsigned char>(fText[fAt++]);
			if (c == '"')
				return true;
			if (c < 0x20)
				return Fail("raw control byte in a string");
			if (c != '\\') {
				*text += static_cast<char>(c);
				continue;
			}
			if (fAt >= fText.size())
				return Fail("end after backslash");
			char escape = fText[fAt++];
			switch (escape) {
				case '"':
				case '\\':
				case '/':
					*text += escape;
					break;
				case 'b':
					*text += '\b';
					break;
				case 'f':
					*text += '\f';
					break;
				case 'n':
					*text += '\n';
					break;
				case 'r':
					*text += '\r';
					break;
				case 't':
					*text += '\t';
					break;
				case 'u': {
					uint32_t code = 0;
					if (!ReadHex(&code))
						return false;
					if (code >= 0xD800 && code < 0xDC00) {
						uint32_t low = 0;
						if (!Take("\\u") || !ReadHex(&low) || low < 0xDC00 || low >= 0xE000)
							return Fail("lone surrogate");
						code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
					}
					AppendUtf8(text, code);
					break;
				}
				default:
					return Fail("bad escape");
			}
		}
	}

	// Reads the rest of an array or an object, from its opening bracket:
	// the items, each by `readItem`, separated by commas, up to `close`.
	template <typename ReadItem>
	bool ReadItems(const char* close, const char* expected, ReadItem&& readItem)
	{
		fAt++;
		SkipSpace();
		// Only here may the closing bracket stand in place of an item. After a comma an item must
		// follow, so "[1,]" fails with "not a value at byte 3".
		if (Take(close))
			return true;
		for (;;) {
			SkipSpace();
			if (!readItem())
				return false;
			SkipSpace();
			if (Take(close))
				return true;
			if (!Take(","))
				return Fail(expected);
		}
	}

	bool ReadArray(JsonValue* value, int depth)
	{
		value->kind = JsonValue::Kind::kArray;
		return ReadItems("]", "expected , or ]", [&] {
			JsonValue item;
			if (!ReadValue(&item, depth + 1))
				return false;
			value->items.push_back(std::move(item));
			return true;
		});
	}

	bool ReadObject(JsonValue* value, int depth)
	{
		value->kind = JsonValue::Kind::kObject;
		return ReadItems("}", "expected , or }", [&] {
			// ReadString skips its first byte unseen, so the quote has to be checked here.
			if (fAt >= fText.size() || fText[fAt] != '"')
				return Fail("expected a key");
			std::string key;
			if (!ReadString(&key))
				return false;
			SkipSpace();
			if (!Take(":"))
				return Fail("expected :");
			SkipSpace();
			JsonValue member;
			if (!ReadValue(&member, depth + 1))
				return false;
			value->members.emplace_back(std::move(key), std::move(member));
			return true;
		});
	}

	const std::string& fText;
	size_t fAt = 0;
};

} // namespace

// Members stay in the order of the text, and the first of duplicate keys is found. The pointer
// leads into `members`, so it lasts only as long as they are unchanged.
const JsonValue* JsonValue::Find(const std::string& key) const
{
	for (const auto& [name, value] : members) {
		if (name == key)
			return &value;
	}
	return nullptr;
}

int64_t JsonValue::Number(const std::string& key) const
{
	const JsonValue* value = Find(key);
	EXPECT_TRUE(value != nullptr && value->kind == Kind::kNumber) << "no number " << key;
	return value != nullptr ? value->number : 0;
}

const std::string& JsonValue::String(const std::string& key) const
{
	// Static, so that the reference returned for an absent key stays valid after the call.
	static const std::string kNone;
	const JsonValue* value = Find(key);
	EXPECT_TRUE(value != nullptr && value->kind == Kind::kString) << "no string " << key;
	return value != nullptr ? value->text : kNone;
}

// A member with the suffix "_b64" takes precedence and is decoded to its bytes; the plain member
// is read only without it.
std::string JsonValue::Name(const std::string& key) const
{
	if (const JsonValue* exact = Find(key + "_b64")) {
		std::optional<std::string> bytes = DecodeBase64(exact->text);
		EXPECT_TRUE(bytes.has_value()) << "bad base64 in " << key;
		return bytes.value_or("");
	}
	return String(key);
}

std::optional<JsonValue> ReadJson(const std::string& text, std::string* error)
{
	Reader reader(text);
	JsonValue value;
	if (!reader.ReadWhole(&value)) {
		if (error != nullptr)
			*error = reader.fError;
		return std::nullopt;
	}
	return value;
}

// Turns each four digits into 24 bits and drops a byte per padding sign: "TQ==" has the digits 19
// and 16, so the top byte is 77, "M". Empty text gives an empty result.
std::optional<std::string> DecodeBase64(const std::string& text)
{
	static const std::string kDigits =
		"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
	if (text.size() % 4 != 0)
		return std::nullopt;
	std::string bytes;
	for (size_t at = 0; at < text.size(); at += 4) {
		uint32_t group = 0;
		int padding = 0;
		for (size_t i = 0; i < 4; i++) {
			char c = text[at + i];
			// Padding counts only in the last two places of the last group; elsewhere "=" is no
			// digit and the text is refused.
			if (c == '=' && at + 4 == text.size() && i >= 2) {
				padding++;
				group <<= 6;
				continue;
			}
			size_t digit = kDigits.find(c);
			// A digit after padding, as in "TQ=A", is refused too.
			if (digit == std::string::npos || padding > 0)
				return std::nullopt;
			group = (group << 6) | static_cast<uint32_t>(digit);
		}
		bytes += static_cast<char>(group >> 16);
		if (padding < 2)
			bytes += static_cast<char>((group >> 8) & 255);
		if (padding < 1)
			bytes += static_cast<char>(group & 255);
	}
	return bytes;
}

// The pointers lead into `records` and are good only while this object lives and its records are
// not changed.
std::vector<const JsonValue*> JsonLines::Entries() const
{
	std::vector<const JsonValue*> entries;
	for (const JsonValue& record : records) {
		if (record.String("record") == "entry")
			entries.push_back(&record);
	}
	return entries;
}

// Stops at the first line that is not an object, keeping the records before it. The other problems
// are noted while reading goes on, and a later one replaces an earlier one.
JsonLines ReadLines(const std::string& text)
{
	JsonLines lines;
	if (text.empty() || text.back() != '\n')
		lines.problem = "the text does not end with a line feed";
	size_t start = 0;
	while (start < text.size()) {
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		std::string error;
		std::optional<JsonValue> value = ReadJson(text.substr(start, end - start), &error);
		if (!value.has_value() || value->kind != JsonValue::Kind::kObject) {
			// Records read so far plus one is the line's number, since each earlier line added one
			// record. The byte position in `error` counts from the start of that line.
			lines.problem = "line " + std::to_string(lines.records.size() + 1) + ": " + error;
			return lines;
		}
		if (value->members.empty() || value->members[0].first != "record")
			lines.problem = "a record whose first member is not \"record\"";
		lines.records.push_back(std::move(*value));
		start = end + 1;
	}
	return lines;
}

std::vector<std::string> PathsOf(const JsonLines& lines)
{
	std::vector<std::string> paths;
	for (const JsonValue* entry : lines.Entries())
		paths.push_back(entry->Name("path"));
	return paths;
}

} // namespace fixture
