#include "dialog/skin.h"

#include <FL/Fl_JPEG_Image.H>

#include <cstddef>
#include <cstring>

#include "dialog/skin_pictures.h"

namespace dialog {
namespace {

std::unique_ptr<Fl_RGB_Image> FromBitmap(const unsigned char* bytes, std::size_t size, int* hotX = nullptr,
                                         int* hotY = nullptr) {
  const auto picture = DecodeBitmapFile(bytes, size);
  if (!picture) return nullptr;
  auto* pixels = new uchar[picture->rgba.size()];
  std::memcpy(pixels, picture->rgba.data(), picture->rgba.size());
  auto image = std::make_unique<Fl_RGB_Image>(pixels, picture->width, picture->height, 4);
  image->alloc_array = 1;
  if (hotX != nullptr) *hotX = picture->hotX;
  if (hotY != nullptr) *hotY = picture->hotY;
  return image;
}

std::unique_ptr<Fl_RGB_Image> FromJpeg(const unsigned char* bytes) {
  auto image = std::make_unique<Fl_JPEG_Image>(nullptr, bytes);
  if (image->w() <= 0 || image->h() <= 0) return nullptr;
  return image;
}

}  // namespace

Skin LoadSkin() {
  Skin skin;
  if (const auto marble = DecodeBitmapFile(assets::skin_marble, assets::skin_marble_size)) {
    skin.marble.Reset(marble->width, marble->height, 0);
    for (int y = 0; y < marble->height; ++y) {
      for (int x = 0; x < marble->width; ++x) {
        const uint8_t* p = &marble->rgba[(static_cast<std::size_t>(y) * marble->width + x) * 4];
        skin.marble.Set(x, y, static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2]);
      }
    }
  }
  skin.header = FromBitmap(assets::skin_header, assets::skin_header_size);
  skin.buttonUp = FromJpeg(assets::skin_button_up);
  skin.buttonDown = FromJpeg(assets::skin_button_down);
  skin.checkOff = FromJpeg(assets::skin_check_off);
  skin.checkOn = FromJpeg(assets::skin_check_on);
  skin.optionOff = FromJpeg(assets::skin_option_off);
  skin.optionOn = FromJpeg(assets::skin_option_on);
  skin.icon = FromBitmap(assets::skin_icon, assets::skin_icon_size);
  skin.handImage = FromBitmap(assets::skin_hand, assets::skin_hand_size, &skin.handPointer.hotX,
                              &skin.handPointer.hotY);
  skin.handPointer.image = skin.handImage.get();
  skin.linkImage = FromBitmap(assets::skin_link_hand, assets::skin_link_hand_size, &skin.linkPointer.hotX,
                              &skin.linkPointer.hotY);
  skin.linkPointer.image = skin.linkImage.get();
  return skin;
}

}  // namespace dialog
