// The show on Windows (being built): for now the saver window only ends at
// once.
#include "saver/saver.h"
#include "toolkit/windows_services.h"

namespace saver {

int RunShow(ShowContext&) { return 0; }

toolkit::Pointer& ShowPointer() { return toolkit::WindowsPointer(); }

}  // namespace saver
