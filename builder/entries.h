// A language set's INI, registry and file-edit entries as the package
// stores them: encoded and scrambled, and read back in words for inspect.
#pragma once
#include <string>
#include <vector>

#include "builder/package.h"

namespace setupkit {

// The scrambled body of the block, empty for an empty list. Throws
// BuildError for an entry the records cannot hold.
Bytes IniEntriesBody(const std::vector<IniEntrySpec>& entries);
Bytes RegistryEntriesBody(const std::vector<RegistryEntrySpec>& entries);
Bytes FileEditsBody(const std::vector<FileEditSpec>& entries);

// One line per record of a stored (scrambled) entry block of kind `id`;
// false when the runtime would refuse the block.
bool DescribeEntryBlock(uint16_t id, Bytes body, std::vector<std::string>* lines);

// The registry entries that complete a set's Uninstall entry (see
// UninstallEntrySpec): the uninstaller is `uninstaller` below the install
// folder, and the set installs `bytes` bytes.
std::vector<RegistryEntrySpec> UninstallEntryValues(const LanguageSpec& set, const UninstallEntrySpec& values,
                                                    const std::string& uninstaller, uint64_t bytes);

// Names of the registry root indexes 0..4, as the manifest writes them.
const char* RegistryRootName(uint32_t index);

}  // namespace setupkit
