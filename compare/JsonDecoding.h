#ifndef FOLDTALLY_COMPARE_JSON_DECODING_H
#define FOLDTALLY_COMPARE_JSON_DECODING_H

// The reading half of the JSON that the JSON Lines form of a listing uses
// (the listing's JsonText.h writes it): strings with their escapes, and
// base64 (RFC 4648, with padding), in which a name that is not UTF-8 comes.

#include <string>
#include <string_view>

// Decodes the inside of a JSON string (its escapes; no quotes) into `out`.
// False on a malformed escape.
bool DecodeJsonString(std::string_view quoted, std::string& out);

// False when `text` is not base64 with padding.
bool DecodeBase64(std::string_view text, std::string& out);

#endif
