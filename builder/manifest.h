// The TOML manifest: what a person writes to describe an installer.
// Reading it yields a PackageSpec; every mistake is a BuildError naming the
// manifest, the line and the key.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "builder/inputs.h"
#include "builder/package.h"

namespace setupkit {

// Reads a manifest file; relative paths in it are relative to its folder.
// `inputs`, when given, gets the manifest, every file and folder it names,
// and the warnings.
PackageSpec LoadManifest(const std::filesystem::path& manifest, BuildInputs* inputs = nullptr);

// The same from text: `name` appears in error messages, `baseDir` anchors
// relative paths.
PackageSpec ParseManifest(const std::string& text, const std::string& name, const std::filesystem::path& baseDir,
                          BuildInputs* inputs = nullptr);

// The files below `dir`, recursively, in a fixed order; every empty folder
// becomes a folder entry. With `fileTimes` each file carries its
// modification time. A link that points out of `dir` is a warning, or an
// error unless `followLinks`. Files and folders that match a pattern of
// `exclude` (builder/file_patterns.h) are left out; `unused`, when given,
// receives the patterns that left nothing out.
std::vector<FileSpec> ReadFolder(const std::filesystem::path& dir, bool fileTimes, bool followLinks,
                                 BuildInputs* inputs = nullptr, const std::vector<std::string>& exclude = {},
                                 std::vector<std::string>* unused = nullptr);

// Why `name` names no screen, with the nearest screen name.
std::string UnknownScreen(const std::string& name);

// The package for `setupkit build --dir`: the defaults plus a folder.
PackageSpec FolderPackage(const std::filesystem::path& dir, const std::string& product, bool silent,
                          BuildInputs* inputs = nullptr);

// Installs `program` as the uninstaller, under its own file name, and asks
// for the Uninstall entry in every set. An empty `program` stands for the
// builder's own uninst.exe, which writing the setup takes from beside the
// stub (see DefaultUninstallerPath).
void AddUninstaller(PackageSpec& spec, const std::filesystem::path& program, BuildInputs* inputs = nullptr);

// UTF-8 to the Windows-1252 code page of the package's texts; `what` names
// the text in the error for a character that code page lacks.
std::string ToAnsi(const std::string& utf8, const std::string& what);

}  // namespace setupkit
