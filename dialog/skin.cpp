/*
 * Decodes the embedded skin pictures into one Skin value for an FLTK dialog. The marble is copied
 * pixel by pixel into a surface, while the others go through one helper that yields an image
 * owning its pixels. A picture that fails to decode leaves its member empty and the rest still
 * load.
 */
#include "dialog/skin.h"

#include <cstddef>
#include <cstring>

#include "dialog/skin_pictures.h"
#include "imaging/picture.h"

namespace dialog {
namespace {

// Any skin picture (bitmap, JPEG, pointer or icon) through the picture
// library, as an FLTK image with its alpha; a pointer's hot spot besides.
std::unique_ptr<Fl_RGB_Image> Decode(const unsigned char* bytes, std::size_t size, int* hotX = nullptr,
                                     int* hotY = nullptr) {
  const auto picture = imaging::DecodePictureInMemory(bytes, size);
  if (!picture) return nullptr;
  const imaging::Pixels& pixels = picture->pixels;
  // The decoded picture dies on return, so the image needs its own pixels; alloc_array below makes
  // FLTK free them with delete[], which matches this new[].
  auto* copy = new uchar[pixels.rgba.size()];
  std::memcpy(copy, pixels.rgba.data(), pixels.rgba.size());
  auto image = std::make_unique<Fl_RGB_Image>(copy, pixels.width, pixels.height, 4);
  image->alloc_array = 1;
  if (hotX != nullptr) *hotX = picture->hotX;
  if (hotY != nullptr) *hotY = picture->hotY;
  return image;
}

}  // namespace

Skin LoadSkin() {
  Skin skin;
  if (const auto marble = imaging::DecodePictureInMemory(assets::skin_marble, assets::skin_marble_size)) {
    const imaging::Pixels& pixels = marble->pixels;
    skin.marble.Reset(pixels.width, pixels.height, 0);
    for (int y = 0; y < pixels.height; ++y) {
      for (int x = 0; x < pixels.width; ++x) {
        const uint8_t* p = &pixels.rgba[(static_cast<std::size_t>(y) * pixels.width + x) * 4];
        // Packs red, green and blue as 0xRRGGBB and drops alpha: bytes 255, 128, 0 become
        // 0xFF8000.
        skin.marble.Set(x, y, static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2]);
      }
    }
  }
  skin.header = Decode(assets::skin_header, assets::skin_header_size);
  skin.buttonUp = Decode(assets::skin_button_up, assets::skin_button_up_size);
  skin.buttonDown = Decode(assets::skin_button_down, assets::skin_button_down_size);
  skin.checkOff = Decode(assets::skin_check_off, assets::skin_check_off_size);
  skin.checkOn = Decode(assets::skin_check_on, assets::skin_check_on_size);
  skin.optionOff = Decode(assets::skin_option_off, assets::skin_option_off_size);
  skin.optionOn = Decode(assets::skin_option_on, assets::skin_option_on_size);
  skin.icon = Decode(assets::skin_icon, assets::skin_icon_size);
  skin.handImage = Decode(assets::skin_hand, assets::skin_hand_size, &skin.handPointer.hotX, &skin.handPointer.hotY);
  // The pointer only borrows the image. Moving the Skin keeps this address valid, because the
  // image itself stays on the heap; replacing handImage would leave it dangling.
  skin.handPointer.image = skin.handImage.get();
  skin.linkImage =
      Decode(assets::skin_link_hand, assets::skin_link_hand_size, &skin.linkPointer.hotX, &skin.linkPointer.hotY);
  skin.linkPointer.image = skin.linkImage.get();
  return skin;
}

}  // namespace dialog
