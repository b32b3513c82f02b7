// A record under construction: a fixed part with little-endian fields and
// a variable part behind it that offset fields point into.
#pragma once
#include <cstdint>
#include <string>

#include "builder/package.h"
#include "format/bytes.h"

namespace setupkit {

class Record {
public:
    explicit Record(size_t fixedSize) : bytes(fixedSize, 0) {}

    void U8(size_t at, uint8_t v) { bytes.at(at) = v; }
    void U16(size_t at, uint16_t v) { Check(at, 2); PutU16(&bytes[at], v); }
    void U32(size_t at, uint32_t v) { Check(at, 4); PutU32(&bytes[at], v); }

    // Appends bytes to the variable part; returns their offset.
    uint32_t Append(const void* data, size_t size) {
        uint32_t at = Offset();
        const uint8_t* p = (const uint8_t*)data;
        bytes.insert(bytes.end(), p, p + size);
        return at;
    }
    uint32_t AppendText(const std::string& s) { return Append(s.c_str(), s.size() + 1); }

    // Offset field leading to a NUL-terminated copy of `s`.
    void TextField(size_t field, const std::string& s) { U32(field, AppendText(s)); }
    // The same, but an empty text is written as absent (offset 0).
    void OptionalTextField(size_t field, const std::string& s) {
        if (!s.empty()) TextField(field, s);
    }

    uint32_t Offset() const {
        if (bytes.size() > 0xFFFFFFFFu) throw BuildError("record larger than 4 GiB");
        return (uint32_t)bytes.size();
    }

    Bytes bytes;

private:
    void Check(size_t at, size_t width) {
        if (at + width > bytes.size()) throw BuildError("internal: field outside its record");
    }
};

}  // namespace setupkit
