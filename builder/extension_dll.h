// What the builder checks of a package's extension DLL before it packs it:
// the runtime loads 32-bit DLLs and calls them by the ordinals 1 to 9.
#pragma once
#include <vector>

#include "builder/package.h"

namespace setupkit {

// The hook ordinals (1 to 9) the DLL exports, in order. Throws BuildError
// saying why when it is no 32-bit Windows DLL (PE32, i386, IMAGE_FILE_DLL)
// or exports none of them.
std::vector<int> CheckExtensionDll(const Bytes& dll);

}  // namespace setupkit
