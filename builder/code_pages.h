// The Windows code pages the package's texts are stored in: UTF-8 from the
// manifest and the built-in texts to the bytes the ANSI runtime shows.
#pragma once
#include <string>

namespace setupkit {

// True for the code pages the builder can write: 1250, 1251, 1252, 1254
// (single-byte) and 932, 936 (double-byte).
bool KnownCodePage(unsigned codePage);

// `utf8` in `codePage`; `what` names the text in the error for broken
// UTF-8, a NUL or a character the code page lacks.
std::string ToCodePage(const std::string& utf8, unsigned codePage, const std::string& what);

// The code point of the UTF-8 character at s[i], i moved behind it; -1 when
// it is none (cut short, overlong, a surrogate or past U+10FFFF).
long DecodeUtf8(const std::string& s, size_t& i);

}  // namespace setupkit
