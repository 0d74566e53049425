// The preview on Windows (being built).
#include "startup/preview.h"

namespace startup {

int RunPreview(const std::string&) { return 0; }

}  // namespace startup
