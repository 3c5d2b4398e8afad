#include "TextWrap.h"

namespace BPrivate {

namespace {

bool IsContinuationByte(char byte)
{
	return (static_cast<unsigned char>(byte) & 0xc0) == 0x80;
}

// The length of the first character of `text` (one byte for a stray one).
size_t FirstCharacterLength(const std::string& text)
{
	size_t length = 1;
	while (length < text.size() && IsContinuationByte(text[length]))
		length++;
	return length;
}

// The longest start of `word` that, after `line`, still fits `width`; only
// starts that end just after a "/" when `afterSlash`, else any that end on
// a character boundary. 0 when none fits.
size_t FittingStart(const std::string& line, const std::string& word, double width,
	const TextMeasure& measure, bool afterSlash)
{
	size_t best = 0;
	for (size_t end = 1; end < word.size(); end++) {
		bool candidate = afterSlash ? word[end - 1] == '/' : !IsContinuationByte(word[end]);
		if (!candidate)
			continue;
		if (measure(line + word.substr(0, end)) > width)
			break;
		best = end;
	}
	return best;
}

class LineFiller {
public:
	LineFiller(double width, const TextMeasure& measure) :
		fWidth(width),
		fMeasure(measure)
	{
	}

	void AddWord(std::string word)
	{
		while (!word.empty()) {
			std::string joined = fLine.empty() ? word : fLine + " " + word;
			if (fMeasure(joined) <= fWidth) {
				fLine = joined;
				return;
			}
			if (!fLine.empty() && fMeasure(word) <= fWidth) {
				EndLine();
				continue;
			}
			// Too wide for any line: as much as fits goes on this one.
			std::string start = fLine.empty() ? std::string() : fLine + " ";
			size_t cut = FittingStart(start, word, fWidth, fMeasure, true);
			if (cut == 0 && fLine.empty())
				cut = FittingStart(start, word, fWidth, fMeasure, false);
			if (cut == 0 && !fLine.empty()) {
				EndLine();
				continue;
			}
			if (cut == 0)
				cut = FirstCharacterLength(word);
			fLine = start + word.substr(0, cut);
			word.erase(0, cut);
			// The rest goes on the next line; the last piece may yet be
			// joined by the next word.
			if (!word.empty())
				EndLine();
		}
	}

	void EndParagraph() { EndLine(); }

	std::vector<std::string> TakeLines() { return std::move(fLines); }

private:
	void EndLine()
	{
		fLines.push_back(fLine);
		fLine.clear();
	}

	double fWidth;
	const TextMeasure& fMeasure;
	std::string fLine;
	std::vector<std::string> fLines;
};

} // namespace

std::vector<std::string> WrapText(const std::string& text, double width, const TextMeasure& measure)
{
	LineFiller filler(width, measure);
	size_t start = 0;
	for (;;) {
		size_t end = text.find('\n', start);
		std::string paragraph = text.substr(start, end == std::string::npos ? end : end - start);
		size_t position = 0;
		while (position < paragraph.size()) {
			size_t space = paragraph.find(' ', position);
			if (space == std::string::npos)
				space = paragraph.size();
			if (space > position)
				filler.AddWord(paragraph.substr(position, space - position));
			position = space + 1;
		}
		filler.EndParagraph();
		if (end == std::string::npos)
			break;
		start = end + 1;
	}
	return filler.TakeLines();
}

} // namespace BPrivate
