/*
 * Turns the raw bytes of a text file into checked UTF-8 without a byte-order mark. TextAsUtf8
 * picks the path by the leading bytes: a UTF-16 mark sends the text through FromUtf16, which
 * rebuilds each character and appends it with AppendUtf8, while other input is only validated and
 * copied. Both paths throw BuildError at the first bad character, with ByteAt describing the
 * place.
 */
#include "builder/text_file.h"

#include <cstdio>

#include "builder/code_pages.h"
#include "builder/package.h"

namespace setupkit {

namespace {

// "byte 12 (0xE9, line 3)": where a person finds it in an editor.
std::string ByteAt(const std::string& raw, size_t at) {
    size_t line = 1;
    // Offsets count from 0 and lines from 1, so only the line feeds before `at` count.
    for (size_t i = 0; i < at && i < raw.size(); i++) line += raw[i] == '\n';
    char hex[8];
    // The unsigned cast keeps a byte such as 0xE9 from being sign-extended to 0xFFFFFFE9, which
    // would not fit in `hex`.
    snprintf(hex, sizeof hex, "0x%02X", at < raw.size() ? (unsigned char)raw[at] : 0);
    return "byte " + std::to_string(at) + " (" + hex + ", line " + std::to_string(line) + ")";
}

// The lead byte carries the top bits and each following byte six more: U+010D becomes 0xC4 0x8D.
// FromUtf16 rejects lone surrogates first, so none is encoded here.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += (char)cp;
    } else if (cp < 0x800) {
        out += (char)(0xC0 | cp >> 6), out += (char)(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += (char)(0xE0 | cp >> 12), out += (char)(0x80 | (cp >> 6 & 0x3F)), out += (char)(0x80 | (cp & 0x3F));
    } else {
        out += (char)(0xF0 | cp >> 18), out += (char)(0x80 | (cp >> 12 & 0x3F));
        out += (char)(0x80 | (cp >> 6 & 0x3F)), out += (char)(0x80 | (cp & 0x3F));
    }
}

std::string FromUtf16(const std::string& raw, bool bigEndian, const std::string& name) {
    auto unit = [&](size_t at) {
        unsigned char a = (unsigned char)raw[at], b = (unsigned char)raw[at + 1];
        return bigEndian ? (uint32_t)(a << 8 | b) : (uint32_t)(b << 8 | a);
    };
    const std::string what = "'" + name + "' starts with the byte-order mark of UTF-16, but ";
    // An even length guarantees that unit() finds a second byte at every offset the loop visits.
    if (raw.size() % 2) throw BuildError(what + "its " + std::to_string(raw.size()) + " bytes are an odd number");
    std::string out;
    for (size_t at = 2; at < raw.size(); at += 2) {
        uint32_t cp = unit(at);
        // A high surrogate counts only with a complete low one after it; `at + 3` is the last byte
        // of that second unit. 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (cp >= 0xD800 && cp < 0xDC00 && at + 3 < raw.size() && unit(at + 2) >= 0xDC00 && unit(at + 2) < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(at + 2) - 0xDC00);
            at += 2;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            throw BuildError(what + ByteAt(raw, at) + " is half of a character whose other half is missing");
        }
        AppendUtf8(out, cp);
    }
    return out;
}


}  // namespace

std::string TextAsUtf8(const std::string& raw, const std::string& name) {
    // compare() clamps to the text's length, so an empty or one-byte file simply fails to match a
    // mark.
    if (raw.compare(0, 2, "\xFF\xFE") == 0) return FromUtf16(raw, false, name);
    if (raw.compare(0, 2, "\xFE\xFF") == 0) return FromUtf16(raw, true, name);
    size_t start = raw.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    // DecodeUtf8 moves `next` past the character, while `at` stays on its first byte for the error
    // message. An empty file skips the loop and yields an empty string.
    for (size_t at = start, next = start; at < raw.size(); at = next)
        if (DecodeUtf8(raw, next) < 0)
            throw BuildError("'" + name + "' is not UTF-8 text: " + ByteAt(raw, at) +
                             " is no UTF-8 character; save the file as UTF-8 (or as UTF-16 with a byte-order mark)");
    return raw.substr(start);
}

}  // namespace setupkit
