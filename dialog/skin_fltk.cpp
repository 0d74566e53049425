#include "dialog/skin_fltk.h"

#include <cstddef>
#include <cstring>

#include "dialog/skin_pictures.h"

namespace dialog {
namespace {

// A skin picture as an FLTK image with its alpha.
std::unique_ptr<Fl_RGB_Image> ImageOf(const imaging::MemoryPicture& picture) {
  const imaging::Pixels& pixels = picture.pixels;
  auto* copy = new uchar[pixels.rgba.size()];
  std::memcpy(copy, pixels.rgba.data(), pixels.rgba.size());
  auto image = std::make_unique<Fl_RGB_Image>(copy, pixels.width, pixels.height, 4);
  image->alloc_array = 1;
  return image;
}

// What each skin picture becomes in this dialog: the marble a surface to
// tile, a pointer an image with its hot spot, the rest (the icon too)
// images.
struct Converter {
  Skin& skin;
  void operator()(const SkinPicture&, const imaging::MemoryPicture& picture, Surface& marble) const {
    const imaging::Pixels& pixels = picture.pixels;
    marble.Reset(pixels.width, pixels.height, 0);
    for (int y = 0; y < pixels.height; ++y) {
      for (int x = 0; x < pixels.width; ++x) {
        const uint8_t* p = &pixels.rgba[(static_cast<std::size_t>(y) * pixels.width + x) * 4];
        marble.Set(x, y, static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2]);
      }
    }
  }
  void operator()(const SkinPicture&, const imaging::MemoryPicture& picture,
                  std::unique_ptr<Fl_RGB_Image>& image) const {
    image = ImageOf(picture);
  }
  void operator()(const SkinPicture&, const imaging::MemoryPicture& picture, PointerPicture& pointer) const {
    skin.pointerImages.push_back(ImageOf(picture));
    pointer = {skin.pointerImages.back().get(), picture.hotX, picture.hotY};
  }
};

}  // namespace

Skin LoadSkin() {
  Skin skin;
  DecodeSkinPictures(skin, skin.handPointer, skin.linkPointer, Converter{skin});
  return skin;
}

}  // namespace dialog
