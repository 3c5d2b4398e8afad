/*
 * Holds pixels of one or four bytes each in a zeroed buffer. The constructor alone decides the
 * status; after a bad format or bounds the buffer stays empty, so Bits() gives null and SetBits()
 * copies nothing.
 */
#include <Bitmap.h>

#include <algorithm>
#include <cstring>

#include "DisplayScale.h"

namespace {

int32 BytesPerPixel(color_space space)
{
	switch (space) {
		case B_CMAP8:
		case B_GRAY8:
			return 1;
		case B_RGB32:
		case B_RGBA32:
			return 4;
		default:
			return 0;
	}
}

} // namespace

BBitmap::BBitmap(BRect bounds, color_space colorSpace, bool, bool) :
	fBounds(bounds),
	fColorSpace(colorSpace)
{
	int32 bytesPerPixel = BytesPerPixel(colorSpace);
	if (bytesPerPixel == 0 || !bounds.IsValid()) {
		fStatus = B_BAD_VALUE;
		return;
	}
	int32 width = BPrivate::PixelWidth(bounds);
	int32 height = BPrivate::PixelHeight(bounds);
	// Rows are padded to a multiple of four bytes: 5 pixels of B_CMAP8 take 8 bytes.
	fBytesPerRow = (width * bytesPerPixel + 3) / 4 * 4;
	fBits.assign(static_cast<size_t>(fBytesPerRow) * height, 0);
	fStatus = B_OK;
}

BBitmap::~BBitmap() = default;

status_t BBitmap::InitCheck() const
{
	return fStatus;
}

bool BBitmap::IsValid() const
{
	return fStatus == B_OK;
}

void* BBitmap::Bits() const
{
	return fBits.empty() ? nullptr : fBits.data();
}

int32 BBitmap::BitsLength() const
{
	return static_cast<int32>(fBits.size());
}

int32 BBitmap::BytesPerRow() const
{
	return fBytesPerRow;
}

color_space BBitmap::ColorSpace() const
{
	return fColorSpace;
}

BRect BBitmap::Bounds() const
{
	return fBounds;
}

void BBitmap::SetBits(const void* data, int32 length, int32 offset, color_space colorSpace)
{
	if (data == nullptr || length <= 0 || offset < 0 || colorSpace != fColorSpace
		|| offset >= BitsLength())
		return;
	// Data running past the end is cut off. The offset is below the size here, so the subtraction
	// cannot wrap.
	size_t count = std::min<size_t>(length, fBits.size() - offset);
	memcpy(fBits.data() + offset, data, count);
}
