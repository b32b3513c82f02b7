/*
 * Turns a size such as "650 MB" into bytes and splits a setup package over a setup file and
 * numbered volume files of at most that size. BuildSetupVolumes takes the package parts, has
 * PlanVolumes work out how many bytes of file data go into each file, and then cuts the stream in
 * that order, so file k of its result belongs at the path VolumePath gives for k, with 0 as the
 * setup file itself. The same naming rule is used to find volume files already on disk and to
 * refuse inputs that a build could overwrite. Bad input ends in a BuildError; the functions share
 * constants but no changing state.
 */
#include "builder/volumes.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "format/bytes.h"

namespace setupkit {

namespace fs = std::filesystem;

namespace {

// The largest value that fits in 32 bits, 4,294,967,295, one byte less than 4 GiB. "4 GB"
// (4,000,000,000) is therefore accepted and "4 GiB" (4,294,967,296) refused.
const uint64_t kMaxVolumeSize = 0xFFFFFFFFu;

struct Unit {
    const char* name;
    uint64_t bytes;
};
// Names are in capitals because the typed unit goes through Upper before it is compared; an entry
// in mixed case would never match. The whole name has to be equal, so the order of the entries
// does not matter. The largest factor, 2^30, is part of the overflow reckoning in ParseVolumeSize:
// a larger unit would need that worked out again.
const Unit kUnits[] = {{"", 1},          {"B", 1},           {"KB", 1000},       {"MB", 1000000},
                       {"GB", 1000000000}, {"KIB", 1024},    {"MIB", 1048576},   {"GIB", 1073741824}};

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char holds for non-ASCII bytes on many platforms. The string is taken by value, so the
// caller's text keeps its case.
std::string Upper(std::string s) {
    for (char& c : s) c = (char)toupper((unsigned char)c);
    return s;
}

// Always throws. The noreturn mark tells the compiler that nothing after a call runs, which is why
// ParseVolumeSize can use its unit pointer after the null check without a return in between.
[[noreturn]] void NotASize(const std::string& text, const std::string& why) {
    throw BuildError("'" + text + "' " + why +
                     ": give a number of bytes, or a number with KB, MB or GB (1,000, 1,000,000 or 1,000,000,000 "
                     "bytes) or KiB, MiB or GiB (1,024, 1,048,576 or 1,073,741,824 bytes), e.g. \"650 MB\"");
}

}  // namespace

// Reads digits, an optional point with more digits, optional spaces and a unit, and works in whole
// numbers so that no floating-point rounding comes in. For "1.5 GiB" whole is "1" and fraction
// "5", which gives part 5 and scale 10: 1 * 1,073,741,824 + 5 * 1,073,741,824 / 10 =
// 1,610,612,736. Throws BuildError for anything else, for zero and for 4 GiB or more.
uint64_t ParseVolumeSize(const std::string& given) {
    // Only spaces are trimmed, not tabs. A text without any other character gives npos, which must
    // not reach substr as a start, since that would throw std::out_of_range instead of a
    // BuildError.
    size_t first = given.find_first_not_of(' '), last = given.find_last_not_of(' ');
    const std::string text = first == std::string::npos ? "" : given.substr(first, last - first + 1);
    size_t i = 0;
    // Moves the shared position i past the digits, so each call goes on where the last one
    // stopped. It may take none, which is how a sign such as in "-5" comes to be refused below.
    auto digits = [&](std::string* out) {
        while (i < text.size() && isdigit((unsigned char)text[i])) *out += text[i++];
    };
    std::string whole, fraction;
    digits(&whole);
    // Either side of the point may be missing: ".5 MB" and "5. MB" are both read, and a lone point
    // is refused by the next check. A comma is not a decimal sign here; in "1,5 MB" it would
    // become part of the unit, which then matches nothing.
    if (i < text.size() && text[i] == '.') {
        i++;
        digits(&fraction);
    }
    if (whole.empty() && fraction.empty()) NotASize(given, "is not a size");
    while (i < text.size() && text[i] == ' ') i++;
    // Takes all that is left, so trailing words are not ignored: "650 MB each" looks for a unit
    // "MB EACH" and fails.
    std::string unit = Upper(text.substr(i));
    const Unit* found = nullptr;
    for (const Unit& u : kUnits)
        if (unit == u.name) found = &u;
    if (!found) NotASize(text, "has no unit the builder knows");
    // Sizes below 4 GiB have at most ten digits; decimals past the ninth
    // are dropped, so that the sums below stay within 64 bits.
    whole.erase(0, whole.find_first_not_of('0'));
    // Leading zeros are gone by now, so "0000000000650" passes. Ten digits at most also keep
    // stoull below within its range, where a longer number could make it throw std::out_of_range.
    if (whole.size() > 10) NotASize(text, "is larger than 4 GiB");
    // The min makes sure that resize only shortens; a longer size would append zero characters,
    // which the loop below would take for digits.
    fraction.resize(std::min<size_t>(fraction.size(), 9));
    uint64_t scale = 1, part = 0;
    // Builds the fraction as part / scale: "25" ends with part 25 and scale 100. Without a
    // fraction part stays 0 and scale 1, so the division below is always defined.
    for (char c : fraction) {
        part = part * 10 + (uint64_t)(c - '0');
        scale *= 10;
    }
    // A whole part of zeros only has been erased to nothing, and stoull throws on an empty string,
    // hence the separate 0.
    uint64_t n = whole.empty() ? 0 : std::stoull(whole);
    // Has to come before the multiplication: with n below 2^32 and a unit of at most 2^30 the
    // product cannot overflow.
    if (n > kMaxVolumeSize) NotASize(text, "is larger than 4 GiB");
    // n * unit + part * unit / scale: each product below 2^62.
    uint64_t bytes = n * found->bytes + part * found->bytes / scale;
    if (bytes > kMaxVolumeSize) NotASize(text, "is 4 GiB or more; a setup or volume file holds less");
    // Reached by "0 MB" and also by "0.5 B", as the division drops parts of a byte. A zero must
    // not get through, because PlanVolumes reads a volume size of 0 as no splitting at all.
    if (bytes == 0) NotASize(text, "is no size");
    return bytes;
}

// Gives the path of volume k beside the setup file: "out/setup.exe" with 1 becomes
// "out/setup.D01", and "my.setup.exe" becomes "my.setup.D01". The number has at least two digits
// and grows when needed, so 100 gives ".D100". The name passes through UTF-8 both ways, so that
// letters outside the system's code page survive on Windows.
fs::path VolumePath(const fs::path& setup, unsigned k) {
    // Cut at the last dot of the name whatever stands before it, as the
    // runtime does ("setup" and ".setup" alike).
    std::string name = setup.filename().u8string();
    // replace_extension would not do here: the standard library takes the name ".setup" as having
    // no extension and would give ".setup.D01", whereas this cut gives ".D01".
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    char ext[16];
    snprintf(ext, sizeof ext, ".D%02u", k);
    return setup.parent_path() / fs::u8path(name + ext);
}

// Returns how many bytes of the stream each file gets, the setup file first. Here front is what
// the setup file holds before its file data. Suppose FILE_DATA_PREFIX were 4, with front 1,000, a
// stream of 5,000 and a volume size of 2,000: the setup file takes 1,000, each volume has room for
// 1,996, and the result is 1,000, 1,996, 1,996 and 8.
std::vector<uint32_t> PlanVolumes(uint64_t front, uint64_t streamSize, uint64_t volumeSize) {
    if (volumeSize == 0 || front + streamSize <= volumeSize) return {(uint32_t)streamSize};
    // Keeps the unsigned subtraction below from wrapping round and gives the setup file at least
    // one byte of file data.
    if (volumeSize <= front)
        throw BuildError("volume_size is " + std::to_string(volumeSize) + " bytes, but the setup file's program and "
                         "package take " + std::to_string(front) + " bytes before any file data; give more than that");
    std::vector<uint32_t> shares = {(uint32_t)(volumeSize - front)};
    // The rest is at least 1, as the case where all fits has returned above. The subtraction for
    // each relies on front including FILE_DATA_PREFIX, as BuildSetupVolumes passes it: volumeSize
    // is larger than front, so it is larger than the prefix too. A caller with a smaller front
    // could make each zero or let it wrap.
    uint64_t rest = streamSize - shares[0], each = volumeSize - FILE_DATA_PREFIX;
    // Division rounded up: a rest of 4,000 with 1,996 per file gives 5,995 / 1,996 = 3 files.
    // Checking the count before the loop stops a tiny volume size from filling a huge list.
    uint64_t files = (rest + each - 1) / each;
    if (files > kMaxVolumeFiles)
        throw BuildError("volume_size " + std::to_string(volumeSize) + " bytes needs " + std::to_string(files) +
                         " volume files for " + std::to_string(streamSize) + " bytes of file data; there can be at most " +
                         std::to_string(kMaxVolumeFiles) + " (NAME.D01 to NAME.D999)");
    // The comparison is strict so that the last file is never empty: with a rest of exactly two
    // full shares the loop adds one and the line after it adds the other.
    for (; rest > each; rest -= each) shares.push_back((uint32_t)each);
    shares.push_back((uint32_t)rest);
    return shares;
}

// Returns the finished contents in memory, the setup file first and then the volumes; nothing is
// written to disk here. The setup file is the stub, the package head, a file data header and the
// first share of the stream. If downloads is not null, it receives the package's download list.
std::vector<Bytes> BuildSetupVolumes(const Bytes& stub, const PackageSpec& spec, std::vector<DownloadFile>* downloads) {
    PackageParts parts = BuildPackageParts(spec);
    if (downloads) *downloads = std::move(parts.downloads);
    // Must equal the bytes placed before the file data in the loop below, so it counts on
    // FileDataHeader returning BLOCK_HEADER_SIZE + FILE_DATA_PREFIX bytes. If one side changes
    // alone, the setup file misses the planned size.
    const uint64_t front = stub.size() + parts.head.size() + BLOCK_HEADER_SIZE + FILE_DATA_PREFIX;
    std::vector<uint32_t> shares = PlanVolumes(front, parts.stream.size(), spec.volumeSize);
    if (front + shares[0] > 0xFFFFFFFFu) throw BuildError("the setup file would be larger than 4 GiB");
    std::vector<Bytes> files(shares.size());
    // Start of the part of the stream not yet handed out. The files take adjoining slices, so
    // their data joined in order of number gives the stream again.
    size_t at = 0;
    for (size_t k = 0; k < shares.size(); k++) {
        Bytes& f = files[k];
        if (k == 0) {
            f = stub;
            f.insert(f.end(), parts.head.begin(), parts.head.end());
            Bytes header = FileDataHeader(shares[0]);
            f.insert(f.end(), header.begin(), header.end());
        } else {
            // A volume has no stub or head, only the prefix with the length of its own share at
            // the start. PlanVolumes has taken the same prefix off each volume's room, so prefix
            // and data together stay within the volume size.
            f.resize(FILE_DATA_PREFIX);
            PutU32(f.data(), shares[k]);
        }
        f.insert(f.end(), parts.stream.begin() + (long)at, parts.stream.begin() + (long)(at + shares[k]));
        at += shares[k];
    }
    return files;
}

// Lists the volume files on disk from number first on, up to the first gap: with D01, D02 and D04
// present it returns the first two. Number 0 is raised to 1, since numbering of volumes starts at
// D01.
std::vector<fs::path> VolumeFilesFrom(const fs::path& setup, unsigned first) {
    std::vector<fs::path> found;
    for (unsigned k = first < 1 ? 1 : first; k <= kMaxVolumeFiles; k++) {
        fs::path p = VolumePath(setup, k);
        std::error_code ec;
        // symlink_status looks at the link and not at its target, so a link counts as found even
        // when it points nowhere. A folder of that name ends the search. With the error code
        // passed in, a path that cannot be examined ends it as well instead of throwing.
        if (!fs::is_regular_file(fs::symlink_status(p, ec)) && !fs::is_symlink(fs::symlink_status(p, ec))) break;
        found.push_back(p);
    }
    return found;
}

// Refuses an output whose volume files could collide with the build's own inputs, so it has to run
// before anything is written or removed. Inputs are first tested by name and folder, which also
// catches numbers this build may not reach.
void CheckVolumePaths(const fs::path& output, const BuildInputs& inputs) {
    std::string stem = VolumePath(output, 0).filename().u8string();  // "setup.D00"
    // Cuts the two digits off and leaves "setup.D", the part all volume names of this output have
    // in common.
    stem.resize(stem.size() - 2);
    // A bare file name has an empty parent path, which equivalent could not look up, so "." stands
    // in for the current folder.
    auto folderOf = [](const fs::path& p) { return p.parent_path().empty() ? fs::path(".") : p.parent_path(); };
    for (const auto& f : inputs.files) {
        std::string name = f.filename().u8string();
        // Accepts exactly two or three digits after the stem. With "setup.D" (7 characters) the
        // name must have 9 or 10: "setup.D01" and "setup.D999" match, "setup.D1" and "setup.D1000"
        // do not.
        bool numbered = name.size() > stem.size() + 1 && name.size() <= stem.size() + 3 &&
                        name.compare(0, stem.size(), stem) == 0 &&
                        name.find_first_not_of("0123456789", stem.size()) == std::string::npos;
        std::error_code ec;
        // Compares the folders on disk and not their spelling, so "out" and "./out" count as the
        // same. The folders are looked up only for names that already match. An error, such as a
        // missing folder, gives false instead of an exception.
        if (numbered && fs::equivalent(folderOf(f), folderOf(output), ec))
            throw BuildError("'" + f.u8string() + "' is named like a volume file of the output '" + output.u8string() +
                             "', which the build writes or removes; write the setup elsewhere");
    }
    // The loop above looks at the inputs' names; this one starts from the volume files that
    // already exist beside the output and puts each through CheckOutputPath with the same inputs.
    for (const auto& v : VolumeFilesFrom(output, 1)) CheckOutputPath(v, inputs);
}

}  // namespace setupkit
