#ifndef FOLDTALLY_COMPARE_JSON_TEXT_H
#define FOLDTALLY_COMPARE_JSON_TEXT_H

// The pieces of JSON that the JSON Lines form of a listing uses, both ways:
// strings with their escapes, the byte rule for names (a member holds the
// bytes as a string when they are UTF-8, else a "_b64" member beside holds
// them in base64), and base64 itself (RFC 4648, with padding).

#include <string>
#include <string_view>

// Whether the bytes are valid UTF-8: no overlong forms, no surrogates,
// nothing beyond U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

// Appends the bytes as a JSON string, quotes included; bytes that are not
// UTF-8 each become U+FFFD.
void AppendJsonString(std::string& out, std::string_view bytes);
// Appends `"name":` and the bytes by the byte rule: the string, and when the
// bytes are not UTF-8, `,"name_b64":` and their base64 as well.
void AppendJsonName(std::string& out, std::string_view name, std::string_view bytes);

// Decodes the inside of a JSON string (its escapes; no quotes) into `out`.
// False on a malformed escape.
bool DecodeJsonString(std::string_view quoted, std::string& out);

void AppendBase64(std::string& out, std::string_view bytes);
// False when `text` is not base64 with padding.
bool DecodeBase64(std::string_view text, std::string& out);

#endif
