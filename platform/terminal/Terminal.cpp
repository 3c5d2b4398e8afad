#include "Terminal.h"

#include <locale.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <wchar.h>

#include "StandardOutput.h"

namespace BPrivate {

bool IsTerminal(FILE* stream)
{
	return stream != nullptr && isatty(fileno(stream)) == 1;
}

int32 TerminalColumns(FILE* stream)
{
	winsize size {};
	if (stream != nullptr && ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
		return size.ws_col;
	return 80;
}

size_t TextColumns(std::string_view text)
{
	// The widths are those of a UTF-8 locale, whatever the program runs in:
	// made once, used by this thread alone while it measures.
	static const locale_t sUtf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
	if (sUtf8 == static_cast<locale_t>(0)) {
		// No such locale: a column for each character.
		size_t columns = 0;
		for (char byte : text)
			columns += (static_cast<unsigned char>(byte) & 0xc0) != 0x80 ? 1 : 0;
		return columns;
	}
	locale_t previous = uselocale(sUtf8);
	size_t columns = 0;
	mbstate_t state {};
	const char* at = text.data();
	size_t left = text.size();
	while (left > 0) {
		wchar_t character = 0;
		size_t length = mbrtowc(&character, at, left, &state);
		if (length == static_cast<size_t>(-1) || length == static_cast<size_t>(-2) || length == 0) {
			// A byte that is not UTF-8, or a NUL: one column, as an escape
			// would begin.
			state = mbstate_t {};
			length = 1;
			columns++;
		} else {
			int width = wcwidth(character);
			columns += width < 0 ? 1 : static_cast<size_t>(width);
		}
		at += length;
		left -= length;
	}
	uselocale(previous);
	return columns;
}

status_t CloseStandardOutput()
{
	return B_FROM_POSIX_ERROR(CloseStandardOutputErrno());
}

} // namespace BPrivate
