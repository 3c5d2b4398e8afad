// foldtally-rescomp: puts an application file's resources after its ELF
// image at build time, checks them afterwards, and renders icon art to see
// it.
//
//   foldtally-rescomp --append DEFINITIONS FILE   attach (or replace) the resources
//   foldtally-rescomp --check FILE [DEFINITIONS]  verify the resources FILE carries
//   foldtally-rescomp --list FILE                 print the resources FILE carries
//   foldtally-rescomp --render ART OUT.ppm [SCALE]  draw icon art as a PPM picture
//
// Exit status 0 on success, 1 on failure (with a message), 2 on bad usage.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <GraphicsDefs.h>

#include "ElfResources.h"
#include "IconArt.h"
#include "ResourceBlock.h"
#include "ResourceDefinitions.h"
#include "StandardOutput.h"

namespace {

constexpr const char* kUsage = "usage: foldtally-rescomp --append DEFINITIONS FILE\n"
							   "       foldtally-rescomp --check FILE [DEFINITIONS]\n"
							   "       foldtally-rescomp --list FILE\n"
							   "       foldtally-rescomp --render ART OUT.ppm [SCALE]\n";

int Failure(const std::string& message)
{
	fprintf(stderr, "foldtally-rescomp: %s\n", message.c_str());
	return 1;
}

bool ReadDefinitions(const char* path, std::vector<uint8>* block, std::string* error)
{
	ResourceDefinitions definitions;
	if (!definitions.Read(path)) {
		*error = definitions.Error();
		return false;
	}
	*block = BPrivate::MakeResourceBlock(definitions.Resources());
	return true;
}

int Append(const char* definitionsPath, const char* file)
{
	std::vector<uint8> block;
	std::string error;
	if (!ReadDefinitions(definitionsPath, &block, &error) || !AttachResources(file, block, &error))
		return Failure(error);
	return 0;
}

int Check(const char* file, const char* definitionsPath)
{
	std::vector<uint8> expected;
	std::string error;
	if (definitionsPath != nullptr && !ReadDefinitions(definitionsPath, &expected, &error))
		return Failure(error);
	std::vector<BPrivate::Resource> resources;
	if (!CheckResources(file, definitionsPath != nullptr ? &expected : nullptr, &resources, &error))
		return Failure(error);
	printf("%s: %zu resources, sound\n", file, resources.size());
	return 0;
}

int List(const char* file)
{
	std::vector<BPrivate::Resource> resources;
	std::string error;
	if (!CheckResources(file, nullptr, &resources, &error))
		return Failure(error);
	for (const BPrivate::Resource& resource : resources) {
		printf("'%s' %4d %6zu bytes  \"%s\"\n", BPrivate::ResourceTypeName(resource.type).c_str(),
			resource.id, resource.data.size(), resource.name.c_str());
	}
	return 0;
}

// Writes `art` as a binary PPM, each pixel a square of `scale`; transparent
// pixels show as a light chequer so that the outline can be judged.
bool WritePpm(const BPrivate::IconArt& art, int scale, const char* out)
{
	std::ofstream stream(out, std::ios::binary);
	stream << "P6\n" << art.width * scale << ' ' << art.height * scale << "\n255\n";
	const color_map* map = system_colors();
	for (int y = 0; y < art.height * scale; y++) {
		for (int x = 0; x < art.width * scale; x++) {
			const uint8 index = art.pixels[(y / scale) * art.width + x / scale];
			rgb_color color = map->color_list[index];
			if (index == B_TRANSPARENT_MAGIC_CMAP8) {
				const uint8 level = ((x / 4 + y / 4) % 2) ? 236 : 252;
				color = {level, level, level, 255};
			}
			stream.put(static_cast<char>(color.red));
			stream.put(static_cast<char>(color.green));
			stream.put(static_cast<char>(color.blue));
		}
	}
	return static_cast<bool>(stream);
}

int Render(const char* artPath, const char* out, const char* scaleText)
{
	std::ifstream stream(artPath, std::ios::binary);
	std::ostringstream text;
	text << stream.rdbuf();
	BPrivate::IconArt art;
	std::string error;
	if (!stream || BPrivate::ParseIconArt(text.str(), &art, &error) != B_OK)
		return Failure(std::string(artPath) + ": " + (error.empty() ? "cannot read" : error));
	const int scale = scaleText != nullptr ? atoi(scaleText) : 8;
	if (scale < 1 || scale > 64)
		return Failure("the scale must be 1 to 64");
	if (!WritePpm(art, scale, out))
		return Failure(std::string("cannot write ") + out);
	return 0;
}

// What was written to standard output must have reached it: a report that
// went to a full disk is a failure.
int CloseOutput(int status)
{
	const int error = BPrivate::CloseStandardOutputErrno();
	if (error == 0)
		return status;
	fprintf(stderr, "foldtally-rescomp: write error: %s\n", strerror(error));
	return 1;
}

int Run(int argc, char** argv)
{
	const std::string mode = argc > 1 ? argv[1] : "";
	if (mode == "--append" && argc == 4)
		return Append(argv[2], argv[3]);
	if (mode == "--check" && (argc == 3 || argc == 4))
		return Check(argv[2], argc == 4 ? argv[3] : nullptr);
	if (mode == "--list" && argc == 3)
		return List(argv[2]);
	if (mode == "--render" && (argc == 4 || argc == 5))
		return Render(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
	fputs(kUsage, stderr);
	return 2;
}

} // namespace

int main(int argc, char** argv)
{
	return CloseOutput(Run(argc, argv));
}
