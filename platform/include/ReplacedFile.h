#ifndef FOLDTALLY_PLATFORM_REPLACED_FILE_H
#define FOLDTALLY_PLATFORM_REPLACED_FILE_H

#include <string_view>

#include <SupportDefs.h>

namespace BPrivate {

// Gives the file at `path` the content `bytes` as a whole: the bytes go to
// a new file in the same folder, which then takes the name (rename(2)), so
// that a reader, another program writing the same file included, sees the
// old content or the new one, never a part. The folder is made (mode 0700)
// when it is missing. On failure nothing at `path` changes.
status_t ReplaceFileContent(const char* path, std::string_view bytes);

} // namespace BPrivate

#endif
