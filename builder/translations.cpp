/*
 * Looks up the built-in message sets, which are defined one per language elsewhere and joined here
 * by the pointer table kAll. A set is found by code or by language id, and TranslatedMessage then
 * searches its texts. The results point to static data, so callers must not free them.
 */
#include "builder/translations.h"

#include <cctype>
#include <iterator>

namespace setupkit {

extern const Translation kGerman, kFrench, kSpanish, kItalian, kPortugueseBrazil, kDutch, kPolish, kCzech, kRussian,
    kTurkish, kJapanese, kChineseSimplified;

namespace {

// The order decides which set wins when several share a primary language. A new set needs an entry
// here as well as its extern declaration.
const Translation* const kAll[] = {&kGerman,  &kFrench, &kSpanish,  &kItalian, &kPortugueseBrazil, &kDutch,
                                   &kPolish,  &kCzech,  &kRussian,  &kTurkish, &kJapanese,         &kChineseSimplified};

bool SameNoCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; i++)
        if (tolower((unsigned char)a[i]) != tolower((unsigned char)b[i])) return false;
    // Both must end together, otherwise "pt" would match "pt-BR".
    return i == a.size() && !b[i];
}

}  // namespace

const Translation* const* Translations(size_t* count) {
    *count = std::size(kAll);
    return kAll;
}

const Translation* FindTranslation(const std::string& code) {
    for (const Translation* t : kAll)
        if (SameNoCase(code, t->code)) return t;
    return nullptr;
}

// Exact ids are tried across all sets first, so a set listing the id beats an earlier one that
// merely shares its primary language.
const Translation* FindTranslation(uint16_t languageId) {
    for (const Translation* t : kAll)
        for (const uint16_t* l = t->languages; *l; l++)
            if (*l == languageId) return t;
    // Another country of the language: its primary language (the low ten bits) decides.
    for (const Translation* t : kAll)
        if ((t->languages[0] & 0x3FF) == (languageId & 0x3FF)) return t;
    return nullptr;
}

// Matches by group and index rather than position, so a set may leave numbers out; those give
// null.
const char* TranslatedMessage(const Translation& t, unsigned group, unsigned index) {
    for (size_t i = 0; i < t.count; i++)
        if (t.texts[i].group == group && t.texts[i].index == index) return t.texts[i].text;
    return nullptr;
}

}  // namespace setupkit
