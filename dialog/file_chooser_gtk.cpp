// The desktop's own open-file dialog, through GTK 2 loaded at run time (as
// FLTK's native chooser loads it, so the program runs where GTK is absent).
// FLTK's chooser names each GTK filter by its own "name(pattern)" text and
// takes the pattern from the name's first parenthesis, so a name that holds
// parentheses of its own ("BGMﾌｧｲﾙ (MP3 WAV)") reads wrong and matches no
// file; here the filter gets the name alone and the pattern apart.
#include <FL/Fl.H>
#include <FL/filename.H>
#include <FL/x.H>
#include <dlfcn.h>

#include "dialog/platform_linux.h"

namespace dialog {
namespace {

// The few GTK 2 types used, as the library lays them out.
using Widget = void;
struct FilterInfo {
  int contains;
  const char* filename;
  const char* uri;
  const char* displayName;
  const char* mimeType;
};
constexpr int kActionOpen = 0;
constexpr int kResponseNone = -1, kResponseAccept = -3, kResponseDeleteEvent = -4, kResponseCancel = -6;
constexpr int kFilterFilename = 1;

struct Gtk {
  int (*init_check)(int*, char***);
  Widget* (*file_chooser_dialog_new)(const char*, void*, int, const char*, ...);
  void* (*file_filter_new)();
  void (*file_filter_set_name)(void*, const char*);
  void (*file_filter_add_pattern)(void*, const char*);
  void (*file_filter_add_custom)(void*, int, int (*)(const FilterInfo*, void*), void*, void (*)(void*));
  void (*file_chooser_add_filter)(Widget*, void*);
  void (*file_chooser_set_filter)(Widget*, void*);
  char* (*file_chooser_get_filename)(Widget*);
  void (*widget_show_now)(Widget*);
  void* (*widget_get_window)(Widget*);
  unsigned long (*gdk_x11_drawable_get_xid)(void*);
  void (*widget_destroy)(Widget*);
  void (*widget_hide)(Widget*);
  int (*main_iteration)();
  int (*events_pending)();
  unsigned long (*g_signal_connect_data)(void*, const char*, void (*)(), void*, void*, int);
  void (*g_free)(void*);
};

template <class Function>
bool Find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

const Gtk* LoadGtk() {
  static const Gtk* loaded = [] () -> const Gtk* {
    void* library = dlopen("libgtk-x11-2.0.so.0", RTLD_LAZY | RTLD_GLOBAL);
    if (library == nullptr) return nullptr;
    static Gtk gtk;
    const bool found =
        Find(library, "gtk_init_check", gtk.init_check) &&
        Find(library, "gtk_file_chooser_dialog_new", gtk.file_chooser_dialog_new) &&
        Find(library, "gtk_file_filter_new", gtk.file_filter_new) &&
        Find(library, "gtk_file_filter_set_name", gtk.file_filter_set_name) &&
        Find(library, "gtk_file_filter_add_pattern", gtk.file_filter_add_pattern) &&
        Find(library, "gtk_file_filter_add_custom", gtk.file_filter_add_custom) &&
        Find(library, "gtk_file_chooser_add_filter", gtk.file_chooser_add_filter) &&
        Find(library, "gtk_file_chooser_set_filter", gtk.file_chooser_set_filter) &&
        Find(library, "gtk_file_chooser_get_filename", gtk.file_chooser_get_filename) &&
        Find(library, "gtk_widget_show_now", gtk.widget_show_now) &&
        Find(library, "gtk_widget_get_window", gtk.widget_get_window) &&
        Find(library, "gdk_x11_drawable_get_xid", gtk.gdk_x11_drawable_get_xid) &&
        Find(library, "gtk_widget_destroy", gtk.widget_destroy) &&
        Find(library, "gtk_widget_hide", gtk.widget_hide) &&
        Find(library, "gtk_main_iteration", gtk.main_iteration) &&
        Find(library, "gtk_events_pending", gtk.events_pending) &&
        Find(library, "g_signal_connect_data", gtk.g_signal_connect_data) &&
        Find(library, "g_free", gtk.g_free);
    int argc = 0;
    if (!found || gtk.init_check(&argc, nullptr) == 0) return nullptr;
    return &gtk;
  }();
  return loaded;
}

int MatchesPattern(const FilterInfo* info, void* pattern) {
  return info->filename != nullptr &&
         fl_filename_match(fl_filename_name(info->filename), static_cast<const char*>(pattern));
}

void NoteResponse(Widget*, int response, void* into) { *static_cast<int*>(into) = response; }

}  // namespace

ChooserResult ChooseFileOnDesktop(const std::string& title, const FileFilter& filter) {
  const Gtk* gtk = LoadGtk();
  if (gtk == nullptr) return {false, std::nullopt};
  // The last chooser is only hidden when it is done, as FLTK's are (its
  // window stays for whoever still looks at it); it goes now.
  static Widget* previous = nullptr;
  static std::string previousPattern;
  if (previous != nullptr) gtk->widget_destroy(previous);
  previous = nullptr;
  previousPattern = filter.pattern;
  Widget* dialog = gtk->file_chooser_dialog_new(title.c_str(), nullptr, kActionOpen, "gtk-cancel", kResponseCancel,
                                                "gtk-open", kResponseAccept, nullptr);
  if (dialog == nullptr) return {false, std::nullopt};
  void* matching = gtk->file_filter_new();
  gtk->file_filter_set_name(matching, filter.name.c_str());
  gtk->file_filter_add_custom(matching, kFilterFilename, MatchesPattern, previousPattern.data(), nullptr);
  gtk->file_chooser_add_filter(dialog, matching);
  gtk->file_chooser_set_filter(dialog, matching);

  int response = kResponseNone;
  gtk->g_signal_connect_data(dialog, "response", reinterpret_cast<void (*)()>(NoteResponse), &response, nullptr, 0);
  gtk->widget_show_now(dialog);
  if (Fl_Window* owner = Fl::first_window()) {
    XSetTransientForHint(fl_display, gtk->gdk_x11_drawable_get_xid(gtk->widget_get_window(dialog)), fl_xid(owner));
  }
  // Modal: the dialog's own windows are only repainted meanwhile, as
  // FLTK's chooser does it.
  while (response == kResponseNone) {
    gtk->main_iteration();
    while (XEventsQueued(fl_display, QueuedAfterReading) != 0) {
      XEvent event;
      XNextEvent(fl_display, &event);
      if (fl_find(event.xany.window) == nullptr) continue;
      if (event.type == Expose || event.type == ConfigureNotify) fl_handle(event);
    }
    Fl::flush();
  }
  ChooserResult result{true, std::nullopt};
  if (response == kResponseAccept) {
    if (char* name = gtk->file_chooser_get_filename(dialog)) {
      result.path = name;
      gtk->g_free(name);
    }
  }
  // Closed by its close box, the window is gone already.
  if (response != kResponseDeleteEvent) {
    gtk->widget_hide(dialog);
    previous = dialog;
  }
  while (gtk->events_pending() != 0) gtk->main_iteration();
  return result;
}

}  // namespace dialog
