#ifndef FOLDTALLY_TESTS_JSON_READER_H
#define FOLDTALLY_TESTS_JSON_READER_H

// A small JSON reader for the tests of the JSON forms, written apart from
// the writers so that it reads their output as any other program would:
// values, strings with every escape (surrogate pairs included) turned back
// into bytes, and integers kept exact.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fixture {

struct JsonValue {
	enum class Kind {
		kNull,
		kBool,
		kNumber,
		kString,
		kArray,
		kObject
	} kind = Kind::kNull;
	bool boolean = false;
	int64_t number = 0; // integers only: the forms write no others
	std::string text; // a string's bytes
	std::vector<JsonValue> items;
	// Members in the order written.
	std::vector<std::pair<std::string, JsonValue>> members;

	const JsonValue* Find(const std::string& key) const;
	bool Has(const std::string& key) const { return Find(key) != nullptr; }
	// The member's number, string or bool; fails the test when missing.
	int64_t Number(const std::string& key) const;
	const std::string& String(const std::string& key) const;
	// A name under the byte rule: "key_b64" decoded when present, else
	// "key".
	std::string Name(const std::string& key) const;
};

// Reads one JSON value that makes up the whole text (white space around
// allowed); nothing when the text is not JSON, with the reason.
std::optional<JsonValue> ReadJson(const std::string& text, std::string* error = nullptr);

// Standard base64 with padding.
std::optional<std::string> DecodeBase64(const std::string& text);

// The JSON Lines of a listing, each line read on its own.
struct JsonLines {
	std::vector<JsonValue> records;
	std::string problem;

	std::vector<const JsonValue*> Entries() const;
};

// Reads each line; `problem` says where the text is no JSON Lines listing.
JsonLines ReadLines(const std::string& text);
// The "path" of each entry record, in order.
std::vector<std::string> PathsOf(const JsonLines& lines);

} // namespace fixture

#endif
