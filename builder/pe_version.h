// The version resource of a Windows program or DLL, read from its bytes
// with no help from Windows: what the runtime compares with an existing
// file before it overwrites it.
#pragma once
#include <cstdint>
#include <optional>

#include "builder/package.h"

namespace setupkit {

struct PeVersion {
    uint32_t fileMS = 0, fileLS = 0;        // VS_FIXEDFILEINFO dwFileVersionMS/LS
    uint32_t productMS = 0, productLS = 0;  // dwProductVersionMS/LS
    bool hasFixedInfo = false;
    std::optional<uint16_t> language;       // first LANGID of \VarFileInfo\Translation
};

// Throws BuildError saying why when the bytes are no PE file or carry no
// readable version resource.
PeVersion ReadPeVersion(const Bytes& file);

// The version block for an entry with `flags`: the file version when
// EF_CHECK_VERSION asks for it, the language when EF_CHECK_LANGUAGE does.
// Throws BuildError saying what the file lacks.
VersionSpec EntryVersion(const Bytes& file, uint32_t flags);

}  // namespace setupkit
