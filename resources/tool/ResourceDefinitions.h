#ifndef FOLDTALLY_RESOURCES_RESOURCE_DEFINITIONS_H
#define FOLDTALLY_RESOURCES_RESOURCE_DEFINITIONS_H

#include <filesystem>
#include <string>
#include <vector>

#include "ResourceFormat.h"

// Reads a resource definitions file into the resources it describes.
//
//   # a comment, up to the end of the line
//   resource 'ICON' 101 "BEOS:L:STD_ICON"     type, id, name: starts a resource
//       icon 32 "Foldtally-32.icon"           then what its data hold, in order:
//
//   icon <size> "<file>"   a square icon from an art file (size by size bytes)
//   string "<text>"        the text with its terminating NUL
//   uint32 <number>        four bytes, little-endian
//   message <what>         an empty flattened message
//   version <major> <middle> <minor> <variety> <internal>
//           short "<text>" long "<text>"
//                          one 340-byte version record
//
// Numbers are decimal, 0x hexadecimal or four characters in single quotes.
// Neighbouring strings are joined; \n, \t, \\ and \" are escapes. Art files
// are found next to the definitions file.
class ResourceDefinitions {
public:
	// Reads `path`; false with Error() set when it cannot be read or is wrong.
	bool Read(const std::filesystem::path& path);

	const std::vector<BPrivate::Resource>& Resources() const { return fResources; }
	const std::string& Error() const { return fError; }

private:
	std::vector<BPrivate::Resource> fResources;
	std::string fError;
};

#endif
