#ifndef FOLDTALLY_PLATFORM_STORAGE_DEFS_H
#define FOLDTALLY_PLATFORM_STORAGE_DEFS_H

#include <SupportDefs.h>

constexpr int B_FILE_NAME_LENGTH = 256;
constexpr int B_PATH_NAME_LENGTH = 1024;
// The most links one path may pass through; the number this system's
// kernel gives up at, so that a chain the kernel follows is followed here.
constexpr int B_MAX_SYMLINKS = 40;

// Open modes for BFile.
enum : uint32 {
	B_READ_ONLY = 0x0000,
	B_WRITE_ONLY = 0x0001,
	B_READ_WRITE = 0x0002,
	B_CREATE_FILE = 0x0200,
	B_ERASE_FILE = 0x0400,
	B_FAIL_IF_EXISTS = 0x0800,
	B_OPEN_AT_END = 0x1000,
};

#endif
