// Packages for the loader's tests, made with the builder library and
// written behind a stand-in program image.
#pragma once
#include "builder/package.h"
#include "tests/unit/test_support.h"
#include <memory>

// Bytes of a setup file: 1,024 bytes of stand-in image, then the package.
std::vector<uint8_t> SetupBytes(const setupkit::PackageSpec& spec);
// Writes the bytes to a temporary file and points sourcePath at it.
std::unique_ptr<TempFile> UseSetupFile(const std::vector<uint8_t>& bytes);
// A package of two language sets (the second for 0x0409) with a few files.
setupkit::PackageSpec TwoSetPackage();
