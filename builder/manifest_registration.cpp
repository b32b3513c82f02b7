// The `register` key of a [[file]] table: which kind of component a file
// is, named or told by its extension, and whether its contents fit it.
#include "builder/manifest_reader.h"

#include <cctype>
#include <cstring>

#include "format/bytes.h"
#include "format/layout.h"

namespace setupkit {
namespace manifest {

namespace {

const uint32_t kRegisterKinds = EF2_TYPE_LIBRARY | EF2_REGISTRY_SCRIPT;
const char kKindChoices[] = "\"self\", \"type_library\" or \"registry_script\"";

std::string Lower(std::string s) {
    for (char& c : s) c = (char)tolower((unsigned char)c);
    return s;
}

bool StartsWith(const Bytes& b, const std::string& text, size_t at = 0) {
    return b.size() >= at + text.size() && memcmp(b.data() + at, text.data(), text.size()) == 0;
}

// The same text in UTF-16 (little-endian) at `at`.
bool StartsWithWide(const Bytes& b, const std::string& text, size_t at) {
    if (b.size() < at + 2 * text.size()) return false;
    for (size_t i = 0; i < text.size(); i++)
        if (b[at + 2 * i] != (uint8_t)text[i] || b[at + 2 * i + 1] != 0) return false;
    return true;
}

// Offset of the PE header of a Windows program or DLL, 0 when it is none.
size_t PeHeader(const Bytes& b) {
    if (!StartsWith(b, "MZ") || b.size() < 0x40) return 0;
    size_t at = GetU32(&b[0x3C]);
    return at && at < b.size() && b.size() - at >= 24 && StartsWith(b, std::string("PE\0\0", 4), at) ? at : 0;
}

// Why the file cannot be a component of the kind, or empty when it can.
std::string Misfit(const Bytes& b, uint32_t kind, const std::string& name) {
    if (kind == EF2_REGISTRY_SCRIPT) {
        const std::string v4 = "REGEDIT4", v5 = "Windows Registry Editor Version 5.00";
        bool utf8 = StartsWith(b, "\xEF\xBB\xBF");
        if (StartsWith(b, v4, utf8 ? 3 : 0) || StartsWith(b, v5, utf8 ? 3 : 0) ||
            (StartsWith(b, "\xFF\xFE") && (StartsWithWide(b, v4, 2) || StartsWithWide(b, v5, 2))))
            return "";
        return "'" + name + "' is no registry script: one starts with REGEDIT4 or " + v5;
    }
    size_t pe = PeHeader(b);
    if (kind == EF2_TYPE_LIBRARY) {
        // A program or DLL may carry its type library as a resource.
        if (StartsWith(b, "MSFT") || StartsWith(b, "SLTG") || pe) return "";
        return "'" + name + "' is no type library (a .tlb file, or a program or DLL that carries one)";
    }
    const uint16_t kDllImage = 0x2000;  // IMAGE_FILE_DLL
    if (!pe || !(GetU16(&b[pe + 22]) & kDllImage))
        return "'" + name + "' is no DLL; only DLLs register themselves (with DllRegisterServer)";
    // Export names are stored as plain text: without the text no such export.
    const std::string exported("DllRegisterServer", 18);
    if (std::search(b.begin(), b.end(), exported.begin(), exported.end()) == b.end())
        return "'" + name + "' does not export DllRegisterServer, so it cannot register itself";
    return "";
}

}  // namespace

uint32_t Reader::RegisterKind(const toml::node* n, const std::string& key, const std::string& file) const {
    if (n->is_boolean()) {
        if (!**n->as_boolean()) return kNotRegistered;
        std::string name = file.substr(file.find_last_of('\\') + 1);
        size_t dot = name.find_last_of('.');
        std::string extension = dot == std::string::npos ? "" : Lower(name.substr(dot));
        if (extension == ".dll" || extension == ".ocx" || extension == ".ax") return 0;
        if (extension == ".tlb" || extension == ".olb") return EF2_TYPE_LIBRARY;
        if (extension == ".reg") return EF2_REGISTRY_SCRIPT;
        Fail(n, key, "cannot tell from the name '" + name + "' what kind of component it is: give " + kKindChoices);
    }
    if (n->is_string())
        for (const auto& kind : RegisterKinds())
            if (**n->as_string() == kind.name) return kind.value;
    Fail(n, key, std::string("must be true (the kind told by the file's extension), false, or one of ") + kKindChoices);
}

void Reader::ApplyRegister(const toml::node* n, const std::string& key, uint32_t kind, FileSpec& f) const {
    f.flags2 &= ~kRegisterKinds;
    if (kind == kNotRegistered) {
        f.flags &= ~EF_REGISTER;
        return;
    }
    if (f.flags & EF_SOURCE_MEDIA) Fail(n, key, "a source_media file stays on the setup's medium and is never registered");
    // An external file is copied from beside the setup: its contents are
    // known only when the source folder has it too.
    if (!(f.flags & EF_EXTERNAL) || !f.data.empty()) {
        std::string misfit = Misfit(f.data, kind, f.path);
        if (!misfit.empty()) Fail(n, key, misfit);
    }
    f.flags |= EF_REGISTER;
    f.flags2 |= kind;
}

}  // namespace manifest
}  // namespace setupkit
