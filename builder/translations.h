// The built-in message sets: every default text of builder/messages.cpp in
// other languages, chosen by a set's `texts = "de"` (or a language id).
// Texts are UTF-8 here and stored in the set's Windows code page.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace setupkit {

struct TranslatedText {
    unsigned group, index;
    const char* text;  // UTF-8; "{product}" is the product name
};

struct Translation {
    const char* code;           // "de", "pt-BR", ...
    const char* name;           // the language's own name, UTF-8: the set's default name
    unsigned codePage;          // Windows code page of a system of that language
    uint16_t languages[24];     // LANGIDs of the systems it suits, 0-ended
    const TranslatedText* texts;
    size_t count;
};

// Every built-in set, in a fixed order.
const Translation* const* Translations(size_t* count);
// By code (without regard to case) or null.
const Translation* FindTranslation(const std::string& code);
// The set listing `languageId`, else the first of the same primary language; or null.
const Translation* FindTranslation(uint16_t languageId);
// Text (group, index) of a set, or null.
const char* TranslatedMessage(const Translation& t, unsigned group, unsigned index);

}  // namespace setupkit
