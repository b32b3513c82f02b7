// Characters of each code page the builder writes, and characters the pages
// lack: the host's conversion (tables and iconv) and the Windows build's
// (MultiByteToWideChar/WideCharToMultiByte under Wine) must both agree with them.
#pragma once
#include <string>

struct CodePageCase {
    unsigned codePage;
    const char* utf8;
    std::string bytes;  // empty: the page lacks the character
};

inline const CodePageCase kCodePageCases[] = {
    {1252, "Caf\xC3\xA9 \xE2\x82\xAC \xC5\x92", "Caf\xE9 \x80 \x8C"},      // é € Œ
    {1252, "\xE2\x80\x9Eq\xE2\x80\x9C", "\x84q\x93"},                      // „ “
    {1252, "\xD0\x96", ""},                                                  // Ж
    {1250, "\xC5\x81\xC3\xB3" "d\xC5\xBA \xC5\x99\xC5\xAF\xC4\x8C", "\xA3\xF3" "d\x9F \xF8\xF9\xC8"},  // Łódź řůČ
    {1250, "\xE2\x82\xAC \xC3\xA9", "\x80 \xE9"},                           // € é
    {1250, "\xC3\xB1", ""},                                                  // ñ
    {1251, "\xD0\x96\xD1\x8F\xD0\x81 \xE2\x84\x96", "\xC6\xFF\xA8 \xB9"},  // Жя Ё №
    {1251, "\xE2\x82\xAC \xC2\xAB\xC2\xBB", "\x88 \xAB\xBB"},              // € «»
    {1251, "\xC3\xA9", ""},                                                  // é
    {1254, "\xC4\x9F\xC4\xB0\xC4\xB1\xC5\x9E", "\xF0\xDD\xFD\xDE"},        // ğİıŞ
    {1254, "\xC5\x81", ""},                                                  // Ł
    {932, "\xE3\x81\x82\xE6\x97\xA5 \xEF\xBD\xB1", "\x82\xA0\x93\xFA \xB1"},  // あ日 ｱ (half width)
    {932, "\xE8\xA1\xA8", "\x95\x5C"},                                       // 表: its second byte is "\"
    {932, "\xE0\xB8\x81", ""},                                               // ก (Thai)
    {936, "\xE4\xB8\xAD\xE6\x96\x87 \xE2\x82\xAC", "\xD6\xD0\xCE\xC4 \x80"},  // 中文 €
    {936, "\xE3\x81\x82", "\xA4\xA2"},                                       // あ
    {936, "\xE0\xB8\x81", ""},                                               // ก
    {1252, "\xF0\x9F\x98\x80", ""},                                          // an emoji
    {932, "\xF0\x9F\x98\x80", ""},
};
