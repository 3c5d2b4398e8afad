#include "WindowIcon.h"

#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Window.H>
#include <dlfcn.h>

#include <memory>
#include <vector>

#include <AppFileInfo.h>
#include <Bitmap.h>
#include <File.h>
#include <GraphicsDefs.h>

namespace BPrivate {

namespace {

// Four bytes a pixel, red, green, blue, alpha, as FLTK's images take them.
std::unique_ptr<Fl_RGB_Image> ToImage(const BBitmap& icon, int size)
{
	const color_map* colors = system_colors();
	if (colors == nullptr)
		return nullptr;
	auto* pixels = new uchar[size * size * 4];
	const uint8* row = static_cast<const uint8*>(icon.Bits());
	for (int y = 0; y < size; y++, row += icon.BytesPerRow()) {
		for (int x = 0; x < size; x++) {
			uchar* pixel = pixels + 4 * (y * size + x);
			uint8 index = row[x];
			rgb_color color = colors->color_list[index];
			pixel[0] = color.red;
			pixel[1] = color.green;
			pixel[2] = color.blue;
			pixel[3] = index == B_TRANSPARENT_MAGIC_CMAP8 ? 0 : 255;
		}
	}
	auto image = std::make_unique<Fl_RGB_Image>(pixels, size, size, 4);
	image->alloc_array = 1;
	return image;
}

// The icons of the application file that holds `code` (any address in it,
// such as a window's virtual table): its large and mini icons from its
// resources, as true-colour images with transparency. Empty when that file
// has no icon.
std::vector<std::unique_ptr<Fl_RGB_Image>> ApplicationIcons(const void* code)
{
	std::vector<std::unique_ptr<Fl_RGB_Image>> images;
	Dl_info info {};
	if (dladdr(code, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] != '/')
		return images;
	BFile file(info.dli_fname, B_READ_ONLY);
	BAppFileInfo appInfo(&file);
	for (icon_size which : {B_LARGE_ICON, B_MINI_ICON}) {
		float last = static_cast<float>(which - 1);
		BBitmap icon(BRect(0, 0, last, last), B_CMAP8);
		if (appInfo.GetIcon(&icon, which) != B_OK)
			continue;
		if (auto image = ToImage(icon, which))
			images.push_back(std::move(image));
	}
	return images;
}

} // namespace

void SetWindowIcons(Fl_Window* window, const void* code)
{
	std::vector<std::unique_ptr<Fl_RGB_Image>> images = ApplicationIcons(code);
	if (images.empty())
		return;
	std::vector<const Fl_RGB_Image*> list;
	for (const auto& image : images)
		list.push_back(image.get());
	// Both copy the images.
	window->icons(list.data(), static_cast<int>(list.size()));
	static bool sDefaultSet = false;
	if (!sDefaultSet) {
		Fl_Window::default_icons(list.data(), static_cast<int>(list.size()));
		sDefaultSet = true;
	}
}

} // namespace BPrivate
