// The skin's pictures, pointers and icon as the build embeds them into the
// program (assets/skin_generator.cpp draws them; assets/embed.cpp turns the
// files into these arrays). Both dialogs decode them through the picture
// library (imaging/), walking the one list below.
#pragma once

#include <cstddef>

#include "imaging/picture.h"

namespace assets {
#define PELMORA_SKIN_PICTURE(name)   \
  extern const unsigned char name[]; \
  extern const std::size_t name##_size;
PELMORA_SKIN_PICTURE(skin_marble)
PELMORA_SKIN_PICTURE(skin_header)
PELMORA_SKIN_PICTURE(skin_button_up)
PELMORA_SKIN_PICTURE(skin_button_down)
PELMORA_SKIN_PICTURE(skin_check_off)
PELMORA_SKIN_PICTURE(skin_check_on)
PELMORA_SKIN_PICTURE(skin_option_off)
PELMORA_SKIN_PICTURE(skin_option_on)
PELMORA_SKIN_PICTURE(skin_hand)
PELMORA_SKIN_PICTURE(skin_link_hand)
PELMORA_SKIN_PICTURE(skin_icon)
#undef PELMORA_SKIN_PICTURE
}  // namespace assets

namespace dialog {

// What a skin picture becomes: drawn as it is, the mouse pointer, or the
// window's icon.
enum class SkinUse { kPicture, kPointer, kIcon };

struct SkinPicture {
  const unsigned char* bytes;
  std::size_t size;
  SkinUse use;
};

// Decodes every skin picture into the member of a dialog's skin it belongs
// in, by `convert(picture, decoded, member)`, which makes of it what that
// dialog draws with. The dialogs name their pointers each in their own way,
// so those members come as arguments. A picture that cannot be decoded is
// passed over: its member stays empty and its controls show nothing.
template <class Skin, class Pointer, class Convert>
void DecodeSkinPictures(Skin& skin, Pointer& hand, Pointer& link, Convert&& convert) {
  const auto decode = [&](const SkinPicture& picture, auto& member) {
    if (const auto decoded = imaging::DecodePictureInMemory(picture.bytes, picture.size))
      convert(picture, *decoded, member);
  };
  decode({assets::skin_marble, assets::skin_marble_size, SkinUse::kPicture}, skin.marble);
  decode({assets::skin_header, assets::skin_header_size, SkinUse::kPicture}, skin.header);
  decode({assets::skin_button_up, assets::skin_button_up_size, SkinUse::kPicture}, skin.buttonUp);
  decode({assets::skin_button_down, assets::skin_button_down_size, SkinUse::kPicture}, skin.buttonDown);
  decode({assets::skin_check_off, assets::skin_check_off_size, SkinUse::kPicture}, skin.checkOff);
  decode({assets::skin_check_on, assets::skin_check_on_size, SkinUse::kPicture}, skin.checkOn);
  decode({assets::skin_option_off, assets::skin_option_off_size, SkinUse::kPicture}, skin.optionOff);
  decode({assets::skin_option_on, assets::skin_option_on_size, SkinUse::kPicture}, skin.optionOn);
  decode({assets::skin_hand, assets::skin_hand_size, SkinUse::kPointer}, hand);
  decode({assets::skin_link_hand, assets::skin_link_hand_size, SkinUse::kPointer}, link);
  decode({assets::skin_icon, assets::skin_icon_size, SkinUse::kIcon}, skin.icon);
}

}  // namespace dialog
