/*
 * Turns the text of a definitions file into a list of typed, numbered and named blocks of bytes. A
 * tokenizer splits the text, and a parser that looks at one current token at a time picks an item
 * reader by its leading word and lets it append to the resource being built. The items of a
 * resource thus lie in its data back to back, in the order written. Errors travel outwards as
 * false returns: the parser puts the line number before the message, and the reader puts the path
 * before that. Resources are handed over only once the whole text has been parsed.
 */
#include "ResourceDefinitions.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <cctype>
#include <sstream>

#include <AppFileInfo.h>

#include "FlatMessage.h"
#include "IconArt.h"

using BPrivate::AppendLittle32;
using BPrivate::Resource;

namespace {

struct Token {
	enum class Kind {
		kWord,
		kNumber,
		kString,
		kEnd
	};
	Kind kind = Kind::kEnd;
	std::string text;
	// Meaningful for kNumber alone: the parser reuses one Token, so the other kinds leave an older
	// value here.
	uint32 number = 0;
	int line = 0;
};

// Splits definitions text into words, numbers and strings.
class Tokenizer {
public:
	explicit Tokenizer(std::string text) :
		fText(std::move(text))
	{
	}

	// The next token; false with `error` set on a malformed one.
	bool Next(Token* token, std::string* error)
	{
		SkipSpaceAndComments();
		// Taken after the skipping, so that it names the line where the token starts and not where
		// the one before it ended.
		token->line = fLine;
		token->text.clear();
		if (fPosition >= fText.size()) {
			token->kind = Token::Kind::kEnd;
			return true;
		}
		const char c = fText[fPosition];
		if (c == '"')
			return ReadString(token, error);
		if (c == '\'')
			return ReadCharacterCode(token, error);
		return ReadWordOrNumber(token, error);
	}

private:
	void SkipSpaceAndComments()
	{
		while (fPosition < fText.size()) {
			const char c = fText[fPosition];
			if (c == '#') {
				// The newline itself is left for the next round, which counts it.
				while (fPosition < fText.size() && fText[fPosition] != '\n')
					fPosition++;
			} else if (c == '\n') {
				fLine++;
				fPosition++;
			} else if (isspace(static_cast<unsigned char>(c))) {
				fPosition++;
			} else {
				return;
			}
		}
	}

	bool ReadString(Token* token, std::string* error)
	{
		token->kind = Token::Kind::kString;
		fPosition++;
		while (fPosition < fText.size() && fText[fPosition] != '"') {
			char c = fText[fPosition++];
			if (c == '\n')
				break;
			// Escapes are decoded here, so the token's text holds the bytes meant and an escaped
			// quote does not end the string.
			if (c == '\\' && fPosition < fText.size()) {
				const char escaped = fText[fPosition++];
				switch (escaped) {
					case 'n':
						c = '\n';
						break;
					case 't':
						c = '\t';
						break;
					case '\\':
						c = '\\';
						break;
					case '"':
						c = '"';
						break;
					default:
						*error = "unknown escape \\" + std::string(1, escaped);
						return false;
				}
			}
			token->text += c;
		}
		if (fPosition >= fText.size() || fText[fPosition] != '"') {
			*error = "a string must end on its line";
			return false;
		}
		fPosition++;
		return true;
	}

	bool ReadCharacterCode(Token* token, std::string* error)
	{
		token->kind = Token::Kind::kNumber;
		// Four characters put the closing quote five places after the opening one; with 'ABCDE'
		// that place holds the E and the code is refused.
		if (fPosition + 5 >= fText.size() || fText[fPosition + 5] != '\'') {
			*error = "a type code is four characters in single quotes";
			return false;
		}
		token->text = fText.substr(fPosition + 1, 4);
		// The first character ends up in the highest byte: 'ICON' gives 0x49434f4e. Four shifts by
		// 8 push out whatever number the token held before, so it needs no clearing.
		for (char c : token->text)
			token->number = token->number << 8 | static_cast<uint8>(c);
		fPosition += 6;
		return true;
	}

	bool ReadWordOrNumber(Token* token, std::string* error)
	{
		const size_t start = fPosition;
		while (fPosition < fText.size() && !isspace(static_cast<unsigned char>(fText[fPosition]))
			&& fText[fPosition] != '#' && fText[fPosition] != '"')
			fPosition++;
		token->text = fText.substr(start, fPosition - start);
		// The text has at least one character, as Next() comes here only for one that the loop
		// above takes. A minus sign is no digit, so -1 becomes a word.
		if (!isdigit(static_cast<unsigned char>(token->text[0]))) {
			token->kind = Token::Kind::kWord;
			return true;
		}
		token->kind = Token::Kind::kNumber;
		char* end = nullptr;
		// strtoull() sets errno on overflow but does not clear it on success, so an older error
		// would make a good number look bad.
		errno = 0;
		// Base 0 lets the prefix choose the base: 0x10 is 16. 0xffffffff still passes and
		// 0x100000000 is refused, as is 12ab, where `end` stops at the a.
		const unsigned long long value = strtoull(token->text.c_str(), &end, 0);
		if (*end != '\0' || errno != 0 || value > 0xffffffffULL) {
			*error = "bad number \"" + token->text + "\"";
			return false;
		}
		token->number = static_cast<uint32>(value);
		return true;
	}

	std::string fText;
	size_t fPosition = 0;
	int fLine = 1;
};

// Reads the resources out of the token stream.
class DefinitionsParser {
public:
	DefinitionsParser(std::string text, std::filesystem::path folder) :
		fTokens(std::move(text)),
		fFolder(std::move(folder))
	{
	}

	// fToken holds the token not yet used: the first Advance() loads it, and each successful step
	// leaves the token after its own part there. Good for one call, as the tokens are used up and
	// fResources is moved out.
	bool Parse(std::vector<Resource>* resources)
	{
		if (!Advance())
			return false;
		while (fToken.kind != Token::Kind::kEnd) {
			if (!IsWord("resource"))
				return Fail("expected \"resource\", found \"" + fToken.text + "\"");
			if (!ParseResource())
				return false;
		}
		*resources = std::move(fResources);
		return true;
	}

	const std::string& Error() const { return fError; }

private:
	bool Advance()
	{
		std::string error;
		if (!fTokens.Next(&fToken, &error))
			return Fail(error);
		return true;
	}

	bool Fail(const std::string& what)
	{
		// The tokenizer sets the line even for a token it refuses, so its errors are placed
		// correctly too.
		fError = "line " + std::to_string(fToken.line) + ": " + what;
		return false;
	}

	bool IsWord(const char* word) const
	{
		return fToken.kind == Token::Kind::kWord && fToken.text == word;
	}

	bool TakeWord(const char* word)
	{
		if (!IsWord(word))
			return Fail(std::string("expected \"") + word + "\", found \"" + fToken.text + "\"");
		return Advance();
	}

	bool TakeNumber(uint32* number)
	{
		if (fToken.kind != Token::Kind::kNumber)
			return Fail("expected a number, found \"" + fToken.text + "\"");
		*number = fToken.number;
		return Advance();
	}

	// A string, joined with the strings right after it.
	bool TakeString(std::string* text)
	{
		if (fToken.kind != Token::Kind::kString)
			return Fail("expected a string, found \"" + fToken.text + "\"");
		text->clear();
		// Advance() overwrites fToken, so the text is added first. "ab" "cd" gives abcd, even when
		// the two stand on different lines.
		while (fToken.kind == Token::Kind::kString) {
			*text += fToken.text;
			if (!Advance())
				return false;
		}
		return true;
	}

	bool ParseResource()
	{
		Resource resource;
		uint32 id = 0;
		if (!Advance() || !TakeNumber(&resource.type) || !TakeNumber(&id)
			|| !TakeString(&resource.name))
			return false;
		// Ids are read unsigned, so a negative one is written as its bit pattern: 0xffffffff
		// becomes -1.
		resource.id = static_cast<int32>(id);
		// A stray number or string also ends the loop, and Parse() then reports it. A resource
		// without items keeps empty data.
		while (fToken.kind == Token::Kind::kWord && !IsWord("resource")) {
			if (!ParseItem(&resource.data))
				return false;
		}
		fResources.push_back(std::move(resource));
		return true;
	}

	bool ParseItem(std::vector<uint8>* data)
	{
		// A copy, because Advance() replaces the token that holds the word.
		const std::string item = fToken.text;
		if (!Advance())
			return false;
		if (item == "icon")
			return ParseIcon(data);
		if (item == "string")
			return ParseString(data);
		if (item == "uint32")
			return ParseUint32(data);
		if (item == "message")
			return ParseMessage(data);
		if (item == "version")
			return ParseVersion(data);
		return Fail("unknown item \"" + item + "\"");
	}

	bool ParseIcon(std::vector<uint8>* data)
	{
		uint32 size = 0;
		std::string file;
		if (!TakeNumber(&size) || !TakeString(&file))
			return false;
		const std::filesystem::path path = fFolder / file;
		std::ifstream stream(path, std::ios::binary);
		std::ostringstream text;
		text << stream.rdbuf();
		// Tests the file's stream and not `text`: copying an empty file marks only `text` as
		// failed, and the empty art is left for ParseIconArt() to judge.
		if (!stream)
			return Fail("cannot read " + path.string());
		BPrivate::IconArt art;
		std::string error;
		if (BPrivate::ParseIconArt(text.str(), &art, &error) != B_OK)
			return Fail(path.string() + ": " + error);
		if (art.width != static_cast<int32>(size) || art.height != static_cast<int32>(size))
			return Fail(path.string() + " is not " + std::to_string(size) + " pixels square");
		data->insert(data->end(), art.pixels.begin(), art.pixels.end());
		return true;
	}

	bool ParseString(std::vector<uint8>* data)
	{
		std::string text;
		if (!TakeString(&text))
			return false;
		data->insert(data->end(), text.begin(), text.end());
		// An empty text thus still gives one byte.
		data->push_back(0);
		return true;
	}

	bool ParseUint32(std::vector<uint8>* data)
	{
		uint32 value = 0;
		if (!TakeNumber(&value))
			return false;
		AppendLittle32(*data, value);
		return true;
	}

	bool ParseMessage(std::vector<uint8>* data)
	{
		uint32 what = 0;
		if (!TakeNumber(&what))
			return false;
		const std::vector<uint8> flat = BPrivate::FlattenEmptyMessage(what);
		data->insert(data->end(), flat.begin(), flat.end());
		return true;
	}

	// Appends `text` NUL-padded to `size` bytes; it must leave room for
	// one NUL.
	bool AppendPadded(std::vector<uint8>* data, const std::string& text, size_t size)
	{
		// With a size of 8, "abc" is followed by five zeros, and seven characters are the most
		// that fit.
		if (text.size() >= size)
			return Fail("\"" + text + "\" is longer than " + std::to_string(size - 1) + " bytes");
		data->insert(data->end(), text.begin(), text.end());
		data->insert(data->end(), size - text.size(), 0);
		return true;
	}

	bool ParseVersion(std::vector<uint8>* data)
	{
		uint32 numbers[5] = {};
		for (uint32& number : numbers) {
			if (!TakeNumber(&number))
				return false;
		}
		std::string shortInfo;
		std::string longInfo;
		if (!TakeWord("short") || !TakeString(&shortInfo) || !TakeWord("long")
			|| !TakeString(&longInfo))
			return false;
		// Nothing is appended until the whole item has been read. The five numbers take 20 bytes,
		// and the two texts fill the other 320 of the record's 340.
		for (uint32 number : numbers)
			AppendLittle32(*data, number);
		return AppendPadded(data, shortInfo, sizeof(version_info::short_info))
			&& AppendPadded(data, longInfo, sizeof(version_info::long_info));
	}

	Tokenizer fTokens;
	std::filesystem::path fFolder;
	Token fToken;
	std::vector<Resource> fResources;
	std::string fError;
};

} // namespace

// The padded lengths come from version_info itself, so a change to that struct would change the
// record's layout unnoticed; the build stops here instead.
static_assert(sizeof(version_info) == 340);

bool ResourceDefinitions::Read(const std::filesystem::path& path)
{
	std::ifstream stream(path, std::ios::binary);
	std::ostringstream text;
	text << stream.rdbuf();
	if (!stream) {
		fError = "cannot read " + path.string();
		return false;
	}
	DefinitionsParser parser(text.str(), path.parent_path());
	// fResources is assigned only when parsing succeeds, so a failure leaves what it held before.
	if (!parser.Parse(&fResources)) {
		fError = path.string() + ": " + parser.Error();
		return false;
	}
	return true;
}
