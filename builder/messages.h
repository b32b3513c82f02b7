// The default English texts of every message group, the names a manifest
// may use for them, and the screen type names.
#pragma once
#include <string>
#include <vector>

#include "builder/package.h"
#include "builder/translations.h"

namespace setupkit {

// Not a group of the language block: the texts of setupkit's uninstaller,
// which the builder puts into the set's uninstall-keys block (ULOG_TEXTS).
// A manifest names it "uninstall".
enum : unsigned { UNINSTALL_TEXTS = MESSAGE_GROUP_COUNT };

struct MessageInfo {
    unsigned group;
    unsigned index;
    const char* name;     // key in the manifest's group table
    const char* text;     // default English text; "{product}" is the product name
    char format;          // 's' or 'd': the runtime fills one such value in; 0: plain text
};

// Every message that has a name or a default, in group and index order.
const MessageInfo* MessageTable(size_t* count);
const MessageInfo* FindMessage(unsigned group, unsigned index);
const MessageInfo* FindMessage(unsigned group, const std::string& name);

// Group names in manifests ("welcome", "general", "buttons", ..., "uninstall"); -1 when unknown.
int GroupByName(const std::string& name);
const char* GroupName(unsigned group);

// Screen type names ("welcome" -> 0 ... "language" -> 13); -1 when unknown.
int ScreenByName(const std::string& name);
const char* ScreenName(unsigned type);   // null for a type without a name
std::vector<std::string> ScreenNames();  // every name ScreenByName knows

// The names of group `group`'s messages, and the names of the groups.
std::vector<std::string> MessageNames(unsigned group);
std::vector<std::string> GroupNames();

// `text` of message (group, index) with "{product}" replaced by the product name.
std::string WithProduct(const std::string& text, unsigned group, unsigned index, const std::string& product);

// All 14 groups with the defaults for `product`: the English ones, or those
// of a built-in set in its code page (`product` is in that code page too).
MessageGroups DefaultMessages(const std::string& product, const Translation* t = nullptr);
// The uninstaller's texts for `product`, in UT_* order, English or a built-in set's.
std::vector<std::string> DefaultUninstallTexts(const std::string& product, const Translation* t = nullptr);

// Empty when the text suits its message; otherwise why it does not: the
// runtime formats some texts with one value, and any other conversion
// would read a value that is not there.
std::string CheckMessageFormat(unsigned group, unsigned index, const std::string& text);

}  // namespace setupkit
