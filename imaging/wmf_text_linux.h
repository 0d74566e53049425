// Metafile text on Linux, drawn by us instead of libwmf's raster device:
// that device hands each byte of the string to FreeType as a character code
// of its own (sign-extended, so every letter above 0x7F is lost, and a
// two-byte Japanese or Chinese character is two wrong ones), in one of the
// PostScript fonts of its font map. Here the bytes are read in the charset
// the font record names, each character is drawn in an installed font that
// has it (fontconfig's choice for the record's face name, weight, slant and
// language), and a box goes behind the text only in OPAQUE background mode.
#pragma once

extern "C" {
#include <libwmf/api.h>
}

namespace imaging {

// Makes `api` (created for libwmf's gd device) draw its text records so.
void DrawMetafileTextOurselves(wmfAPI* api);

}  // namespace imaging
