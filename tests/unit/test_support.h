// Shared helpers of the runtime's unit tests.
#pragma once
#include <windows.h>
#include <stdint.h>
#include <string>
#include <vector>

// Releases whatever the previous test loaded and gives the context the
// zeroed state of a freshly started process, with its work buffers.
void ResetContext();

// A file in the test's temporary folder, removed when the object goes.
struct TempFile {
    std::string path;
    explicit TempFile(const std::vector<uint8_t>& bytes, const char* name = nullptr);
    ~TempFile();
};

std::string TempFolder();
std::vector<uint8_t> ZlibStream(const std::vector<uint8_t>& data);
std::vector<uint8_t> Bzip2Stream(const std::vector<uint8_t>& data);
std::vector<uint8_t> Pattern(size_t size, uint32_t seed = 1);

// The version resource of a file: file version and first translation.
struct FileVersion {
    uint32_t ms = 0, ls = 0;
    uint16_t language = 0;
};
// False when the file has no version resource.
bool ReadFileVersion(const std::string& path, FileVersion* out);
// A copy of a system DLL that has one (comctl32.dll) at path.
bool CopyVersionedDll(const std::string& path);

// Appends a block header and body.
void AppendBlock(std::vector<uint8_t>& out, uint16_t id, uint16_t flags, const std::vector<uint8_t>& body);
// A compressed body: u32 unpacked length, method byte, stream.
std::vector<uint8_t> CompressedBody(uint8_t method, uint32_t unpacked, const std::vector<uint8_t>& stream);
