// Data volumes: a setup whose files' data does not fit on one medium is
// the setup file, holding the program, the package and the first part of
// the file-data stream, followed by volume files NAME.D01, NAME.D02, ...
// beside it (three digits from NAME.D100 on), each a u32 length and the
// next part of the stream. Entries cross volume boundaries freely.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "builder/inputs.h"
#include "builder/package.h"

namespace setupkit {

// Volume names run up to NAME.D999.
const unsigned kMaxVolumeFiles = 999;

// A size as a manifest writes it: a number of bytes, or a number with a
// unit. KB, MB and GB are 1,000, 1,000,000 and 1,000,000,000 bytes, as
// media are sold: "650 MB" fits a 650 MB CD and "1.44 MB" (1,440,000
// bytes) the 1,457,664 bytes a formatted 1.44 MB floppy has for files.
// KiB, MiB and GiB are 1,024, 1,048,576 and 1,073,741,824 bytes. Units
// are read without regard to case; fractions are cut to whole bytes.
// BuildError for anything else or more than 4 GiB - 1.
uint64_t ParseVolumeSize(const std::string& text);

// Volume k (k >= 1) of a setup file: its name with the extension replaced
// by ".D%2.2d", as the runtime forms it (setup.exe -> setup.D01).
std::filesystem::path VolumePath(const std::filesystem::path& setup, unsigned k);

// How many bytes of a stream of streamSize bytes each file holds: the
// setup file, whose first `front` bytes are the program, the package and
// the file data block's header, then each volume file, whose first 4
// bytes are its length. One share when volumeSize is 0 or everything
// fits. BuildError when volumeSize leaves the setup file no room for file
// data or would need more than kMaxVolumeFiles volume files.
std::vector<uint32_t> PlanVolumes(uint64_t front, uint64_t streamSize, uint64_t volumeSize);

// The setup file's bytes (stub and package with its share of the file
// data) and each volume file's, in that order, split as spec.volumeSize asks.
std::vector<Bytes> BuildSetupVolumes(const Bytes& stub, const PackageSpec& spec,
                                     std::vector<DownloadFile>* downloads = nullptr);

// The volume files beside `setup` from number `first` on, as long as they
// follow one another: what an earlier build with more volumes left.
std::vector<std::filesystem::path> VolumeFilesFrom(const std::filesystem::path& setup, unsigned first);

// BuildError when a file the build reads has the name of one of the
// output's volume files, which the build writes or removes.
void CheckVolumePaths(const std::filesystem::path& output, const BuildInputs& inputs);

}  // namespace setupkit
