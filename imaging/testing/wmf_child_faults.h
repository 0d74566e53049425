// Metafile children that fail on purpose, so that the parent's handling of a
// crash and of a hang can be checked with any file. Only programs that link
// wmf_child_faults.cpp (the tests and the program's test copy, never the
// program users install) heed the variable.
#pragma once

namespace imaging {

// Set in the child's environment: "crash" or "hang" makes the child fail
// that way before it reads the metafile.
inline constexpr char kWmfChildFaultVariable[] = "PELMORA_WMF_CHILD_FAULT";

}  // namespace imaging
