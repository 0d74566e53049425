// The skin's pictures, pointers and icon as the build embeds them into the
// program (assets/skin_generator.cpp draws them; assets/embed.cpp turns the
// files into these arrays). Both dialogs decode them through the picture
// library (imaging/).
#pragma once

#include <cstddef>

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
