#ifndef FOLDTALLY_PLATFORM_BITMAP_H
#define FOLDTALLY_PLATFORM_BITMAP_H

#include <vector>

#include <GraphicsDefs.h>
#include <Rect.h>
#include <SupportDefs.h>

// An off-screen image held in memory. Rows are padded to a multiple of four
// bytes, as on the platform (a 32-pixel B_CMAP8 row is 32 bytes).
class BBitmap {
public:
	BBitmap(BRect bounds, color_space colorSpace, bool acceptsViews = false,
		bool needsContiguous = false);
	BBitmap(const BBitmap&) = delete;
	BBitmap& operator=(const BBitmap&) = delete;
	virtual ~BBitmap();

	status_t InitCheck() const;
	bool IsValid() const;

	void* Bits() const;
	int32 BitsLength() const;
	int32 BytesPerRow() const;
	color_space ColorSpace() const;
	BRect Bounds() const;

	// Copies `length` bytes of `data`, in `colorSpace`, into the bitmap from
	// byte `offset`. Only the bitmap's own colour space is supported.
	void SetBits(const void* data, int32 length, int32 offset, color_space colorSpace);

private:
	BRect fBounds;
	color_space fColorSpace;
	int32 fBytesPerRow = 0;
	mutable std::vector<uint8> fBits;
	status_t fStatus = B_NO_INIT;
};

#endif
