#include "QuotedText.h"

#include "Utf8.h"

namespace {

// The length of the printable UTF-8 character at `at`, or 0 when the bytes
// there are no such character (a control, a C1 control, a malformed or
// overlong sequence, a surrogate).
size_t PrintableCharacterLength(std::string_view text, size_t at)
{
	unsigned char first = static_cast<unsigned char>(text[at]);
	if (first < 0x20 || first == 0x7f)
		return 0;
	size_t length = Utf8SequenceLength(text, at);
	// U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
	if (length == 2 && first == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F)
		return 0;
	return length;
}

// Whether the character needs no escape in C's double quotes and means the
// same there as in a shell's: then a text with a single quote and only such
// characters reads best in double quotes.
bool IsDoubleQuoteSafe(char c, size_t at)
{
	if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
		return true;
	switch (c) {
		case ' ':
		case '%':
		case '+':
		case ',':
		case '-':
		case '.':
		case '/':
		case ':':
		case '@':
		case ']':
		case '_':
		case '\'':
			return true;
		case '#':
		case '~':
			// Special to a shell only at the start of a word.
			return at == 0;
		default:
			return static_cast<unsigned char>(c) >= 0x80;
	}
}

void AppendEscape(std::string& out, unsigned char c)
{
	static constexpr char kLetters[] = "abtnvfr";
	if (c >= 7 && c <= 13) {
		out += '\\';
		out += kLetters[c - 7];
		return;
	}
	out += '\\';
	out += static_cast<char>('0' + (c >> 6));
	out += static_cast<char>('0' + ((c >> 3) & 7));
	out += static_cast<char>('0' + (c & 7));
}

} // namespace

bool IsPrintableText(std::string_view text)
{
	return EveryCharacterHasLength(text, PrintableCharacterLength);
}

std::string QuotedForMessage(const std::string& text)
{
	bool hasSingleQuote = false;
	bool doubleQuoteSafe = true;
	for (size_t i = 0; i < text.size();) {
		size_t length = PrintableCharacterLength(text, i);
		if (length == 0) {
			doubleQuoteSafe = false;
			break;
		}
		if (text[i] == '\'')
			hasSingleQuote = true;
		if (!IsDoubleQuoteSafe(text[i], i))
			doubleQuoteSafe = false;
		i += length;
	}
	if (hasSingleQuote && doubleQuoteSafe)
		return '"' + text + '"';

	std::string out = "'";
	bool quoteOpen = true;
	for (size_t i = 0; i < text.size();) {
		size_t length = PrintableCharacterLength(text, i);
		if (length == 0) {
			// A run of bytes that cannot be shown goes into one $'...'.
			if (quoteOpen)
				out += '\'';
			quoteOpen = false;
			out += "$'";
			while (i < text.size() && PrintableCharacterLength(text, i) == 0)
				AppendEscape(out, static_cast<unsigned char>(text[i++]));
			out += '\'';
			continue;
		}
		if (!quoteOpen) {
			out += '\'';
			quoteOpen = true;
		}
		if (text[i] == '\'')
			out += "'\\''";
		else
			out.append(text, i, length);
		i += length;
	}
	if (quoteOpen)
		out += '\'';
	return out;
}
