/*
 * Turns what a Wayland seat reports into a queue of ShowEvents for the show loop. The listener
 * callbacks run while the connection behind `screens` is dispatched and append to the queue; Take
 * empties it in arrival order. Capabilities comes first, since it creates the pointer and keyboard
 * whose listeners do the rest. Keymap and Modifiers then keep the xkb state by which Key tells
 * arrows from other keys, while Enter and Leave keep the output origin and serial that movements
 * and cursor hiding depend on.
 */
#include "saver/show_input_wayland.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <cstring>

#include "saver/show_session.h"

namespace saver {
namespace {

// evdev codes of the arrow keys, for a keyboard whose keymap cannot be read.
constexpr uint32_t kEvdevLeft = 105;
constexpr uint32_t kEvdevRight = 106;
// A keymap larger than this is no keymap.
constexpr uint32_t kLongestKeymap = 64u << 20;

}  // namespace

// The listeners hold this object's address as their data, so it must stay where it was created;
// the owner's unique_ptr sees to that.
struct WaylandSeatInput::Seat {
  explicit Seat(toolkit::WaylandScreens& owner) : screens(owner), seat(owner.BindSeat()) {
    if (seat != nullptr) wl_seat_add_listener(seat, &kSeat, this);
  }
  // Releases the pointer and keyboard before the seat they came from. All three live on the
  // connection of `screens`, so this must run before that connection closes.
  ~Seat() {
    DropKeymap();
    if (xkb != nullptr) xkb_context_unref(xkb);
    if (pointer != nullptr) wl_pointer_destroy(pointer);
    if (keyboard != nullptr) wl_keyboard_destroy(keyboard);
    if (seat != nullptr) wl_seat_destroy(seat);
  }

  // Nulling both pointers makes a second call harmless and sends Key back to the evdev codes until
  // a new state is set.
  void DropKeymap() {
    if (keyState != nullptr) xkb_state_unref(keyState);
    if (keymap != nullptr) xkb_keymap_unref(keymap);
    keyState = nullptr;
    keymap = nullptr;
  }

  // wl_seat
  static void Capabilities(void* data, wl_seat* seat, uint32_t capabilities) {
    // Each event carries the full set of capabilities, so it is compared with what is already
    // held: a repeated set changes nothing, and a device that comes back gets a new object.
    auto* self = static_cast<Seat*>(data);
    const bool hasPointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    const bool hasKeyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (hasPointer && self->pointer == nullptr) {
      self->pointer = wl_seat_get_pointer(seat);
      wl_pointer_add_listener(self->pointer, &kPointer, self);
    } else if (!hasPointer && self->pointer != nullptr) {
      wl_pointer_destroy(self->pointer);
      self->pointer = nullptr;
      // The destroyed pointer can deliver no Leave, so the flag is cleared here.
      self->pointerInside = false;
    }
    if (hasKeyboard && self->keyboard == nullptr) {
      self->keyboard = wl_seat_get_keyboard(seat);
      wl_keyboard_add_listener(self->keyboard, &kKeyboard, self);
    } else if (!hasKeyboard && self->keyboard != nullptr) {
      wl_keyboard_destroy(self->keyboard);
      self->keyboard = nullptr;
    }
  }
  static void SeatName(void*, wl_seat*, const char*) {}
  static constexpr wl_seat_listener kSeat{Capabilities, SeatName};

  // wl_pointer: positions in the compositor's layout.
  void Moved(wl_fixed_t x, wl_fixed_t y) {
    // Wayland gives positions relative to the surface, in 1/256 units. On an output placed at
    // 800,0, a pointer at 100,100 on the surface is reported as 900,100.
    ShowEvent moved{ShowEvent::Kind::kPointerMoved};
    moved.x = pointerPlace.first + wl_fixed_to_int(x);
    moved.y = pointerPlace.second + wl_fixed_to_int(y);
    events.push_back(moved);
  }
  static void Enter(void* data, wl_pointer* pointer, uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
    auto* self = static_cast<Seat*>(data);
    self->pointerSerial = serial;
    self->pointerInside = true;
    self->pointerPlace = self->screens.PlaceOf(surface).value_or(std::make_pair(0, 0));
    // The cursor has to be set anew on each enter, with that enter's serial; a null surface shows
    // none.
    if (self->pointerHidden) wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
    self->Moved(x, y);
  }
  static void Leave(void* data, wl_pointer*, uint32_t, wl_surface*) {
    auto* self = static_cast<Seat*>(data);
    self->pointerInside = false;
    self->pointerPlace = {0, 0};
  }
  static void Motion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
    static_cast<Seat*>(data)->Moved(x, y);
  }
  // Only the press is queued, so a click counts once, whichever button it was.
  static void Button(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t state) {
    if (state == WL_POINTER_BUTTON_STATE_PRESSED) static_cast<Seat*>(data)->events.push_back(ShowEvent{ShowEvent::Kind::kButton});
  }
  static void Axis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
  static void Frame(void*, wl_pointer*) {}
  static void AxisSource(void*, wl_pointer*, uint32_t) {}
  static void AxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
  static void AxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
  static void AxisValue120(void*, wl_pointer*, uint32_t, int32_t) {}
  // Filled by position: several handlers share a signature, so a swapped pair could compile and
  // still receive the wrong events.
  static constexpr wl_pointer_listener kPointer{Enter, Leave, Motion, Button, Axis, Frame, AxisSource, AxisStop,
                                                AxisDiscrete, AxisValue120};

  // wl_keyboard: the keymap tells the arrow keys apart (a virtual keyboard's
  // codes are its own).
  static void Keymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
    auto* self = static_cast<Seat*>(data);
    // The size is checked before mapping: mmap refuses a length of zero, and 64 MiB or more is
    // turned down.
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0 && size < kLongestKeymap) {
      void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
      if (text != MAP_FAILED) {
        if (self->xkb == nullptr) self->xkb = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
        xkb_keymap* keymap =
            self->xkb != nullptr
                ? xkb_keymap_new_from_buffer(self->xkb, static_cast<const char*>(text),
                                             strnlen(static_cast<const char*>(text), size), XKB_KEYMAP_FORMAT_TEXT_V1,
                                             XKB_KEYMAP_COMPILE_NO_FLAGS)
                : nullptr;
        // The compiled keymap keeps no reference to the text, so the mapping can go whether or not
        // compiling succeeded.
        munmap(text, size);
        if (keymap != nullptr) {
          self->DropKeymap();
          self->keymap = keymap;
          self->keyState = xkb_state_new(keymap);
        }
      }
    }
    // The descriptor is ours once received, so it is closed on every path, including for formats
    // that are not read.
    close(fd);
  }
  static void KeyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
  static void KeyboardLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
  static void Key(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
    if (state != WL_KEYBOARD_KEY_STATE_PRESSED) return;
    auto* self = static_cast<Seat*>(data);
    ShowEvent pressed{ShowEvent::Kind::kKey};
    if (self->keyState != nullptr) {
      // XKB keycodes are evdev codes plus 8: Left, evdev 105, is looked up as 113. A key that is
      // no arrow is still queued, with keyCode left at its default.
      const xkb_keysym_t sym = xkb_state_key_get_one_sym(self->keyState, key + 8);
      if (sym == XKB_KEY_Left || sym == XKB_KEY_KP_Left) pressed.keyCode = kKeyLeft;
      if (sym == XKB_KEY_Right || sym == XKB_KEY_KP_Right) pressed.keyCode = kKeyRight;
    } else if (key == kEvdevLeft) {
      pressed.keyCode = kKeyLeft;
    } else if (key == kEvdevRight) {
      pressed.keyCode = kKeyRight;
    }
    self->events.push_back(pressed);
  }
  // Keeps Num Lock and the layout current, on which the keypad's symbols depend: the same key can
  // give KP_Left or a digit.
  static void Modifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked,
                        uint32_t group) {
    auto* self = static_cast<Seat*>(data);
    if (self->keyState != nullptr) xkb_state_update_mask(self->keyState, depressed, latched, locked, 0, 0, group);
  }
  // Wayland leaves key repeat to the client and none is made here, so a held key is reported once.
  static void RepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}
  static constexpr wl_keyboard_listener kKeyboard{Keymap, KeyboardEnter, KeyboardLeave, Key, Modifiers, RepeatInfo};

  toolkit::WaylandScreens& screens;
  wl_seat* seat = nullptr;
  wl_pointer* pointer = nullptr;
  wl_keyboard* keyboard = nullptr;
  xkb_context* xkb = nullptr;
  xkb_keymap* keymap = nullptr;
  xkb_state* keyState = nullptr;
  bool pointerHidden = false;
  bool pointerInside = false;
  // Serial of the latest enter, which HidePointer needs to change the cursor between enters.
  uint32_t pointerSerial = 0;
  // The place of the output the pointer is over.
  std::pair<int, int> pointerPlace{0, 0};
  std::vector<ShowEvent> events;
};

WaylandSeatInput::WaylandSeatInput(toolkit::WaylandScreens& screens) : seat_(std::make_unique<Seat>(screens)) {}

// Defined here because unique_ptr needs the complete Seat to delete it, and the header only
// declares it.
WaylandSeatInput::~WaylandSeatInput() = default;

// Adds behind whatever the caller's vector already holds; it does not clear it.
void WaylandSeatInput::Take(std::vector<ShowEvent>& events) {
  events.insert(events.end(), seat_->events.begin(), seat_->events.end());
  seat_->events.clear();
}

bool WaylandSeatInput::Pending() const { return !seat_->events.empty(); }

// The wish is stored even with no pointer present, and Enter applies it later.
void WaylandSeatInput::HidePointer(bool hidden) {
  seat_->pointerHidden = hidden;
  // Over a surface of ours already: at once. A cursor shown again is the
  // compositor's default the next time the pointer enters.
  if (seat_->pointer != nullptr && seat_->pointerInside && hidden) {
    wl_pointer_set_cursor(seat_->pointer, seat_->pointerSerial, nullptr, 0, 0);
  }
}

}  // namespace saver
