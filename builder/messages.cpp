/*
 * Holds the default English texts of the setup and the uninstaller in one constant table, keyed by
 * group and index, and builds the text lists from it. The lookups by number or name scan that
 * table or the small name tables beside it. DefaultMessages and DefaultUninstallTexts walk the
 * same rows, prefer a translation's text where there is one, and put in the product name through
 * WithProduct. A row's format letter steers both WithProduct, which doubles percent signs, and
 * CheckMessageFormat, which limits what a replacement text may hold. Nothing here changes after
 * start-up, so the functions can be called in any order.
 */
#include "builder/messages.h"

#include <cstring>

#include "builder/code_pages.h"

namespace setupkit {

namespace {

// Indices 0 to 5 of every screen group: header title and subtitle, then
// the texts of static controls 1000 to 1003.
const MessageInfo kMessages[] = {
    {0, 0, "title", "Welcome", 0},
    {0, 1, "subtitle", "Setup will install {product} on your computer.", 0},
    {0, 2, "text1", "<fontsize=12><b>Welcome to the {product} Setup Wizard</b></font>", 0},
    {0, 3, "text2", "The Setup Wizard will install {product} on your computer. It is recommended that you close all other applications before you continue.", 0},
    {0, 4, "text3", "Click Next to continue, or Cancel to exit Setup.", 0},
    {0, 5, "text4", "", 0},

    {1, 0, "title", "Information", 0},
    {1, 1, "subtitle", "Please read the following important information before you continue.", 0},
    {1, 2, "text1", "When you are ready to continue with Setup, click Next.", 0},
    {1, 3, "next_button", "", 0},   // also the Next button's caption when set
    {1, 4, "information", "", 0},  // the scrolling text of the default look
    {1, 5, "text4", "", 0},

    {2, 0, "title", "License Agreement", 0},
    {2, 1, "subtitle", "Please read the following license agreement carefully.", 0},
    {2, 2, "text1", "You must accept the terms of this agreement before you can install {product}.", 0},
    {2, 3, "licence", "", 0},
    {2, 4, "accept", "I &accept the terms of the license agreement", 0},
    {2, 5, "decline", "I &do not accept the terms of the license agreement", 0},

    {3, 0, "title", "Destination Folder", 0},
    {3, 1, "subtitle", "Choose the folder in which to install {product}.", 0},
    {3, 2, "text1", "Setup will install {product} in the following folder.", 0},
    {3, 3, "text2", "To install in this folder, click Next. To choose a different folder, type its path or click the browse button.", 0},
    {3, 4, "text3", "", 0},
    {3, 5, "text4", "", 0},
    {3, 6, "space_needed", "Space required:", 0},
    {3, 7, "space_available", "Space available:", 0},
    {3, 8, "space_format", "%d MB", 'd'},

    {4, 0, "title", "Ready to Install", 0},
    {4, 1, "subtitle", "Setup is ready to install {product} on your computer.", 0},
    {4, 2, "text1", "Click Install to begin the installation, or click Back to review or change your settings.", 0},
    {4, 3, "folder", "Destination folder:\n%s", 's'},
    {4, 4, "text3", "", 0},
    {4, 5, "text4", "", 0},

    {5, 0, "title", "Installing", 0},
    {5, 1, "subtitle", "Please wait while Setup installs {product} on your computer.", 0},
    {5, 2, "file_label", "File:", 0},
    {5, 3, "text2", "Setup is copying the files to your computer.", 0},
    {5, 4, "download_subtitle", "Please wait while Setup downloads the files of {product}.", 0},
    {5, 5, "download_text", "Setup is downloading the files.", 0},

    {6, 0, "title", "Setup Complete", 0},
    {6, 1, "subtitle", "{product} has been installed.", 0},
    {6, 2, "text1", "<fontsize=12><b>Completing the {product} Setup Wizard</b></font>", 0},
    {6, 3, "text2", "Setup has finished installing {product} on your computer.\n\nClick Finish to exit Setup.", 0},
    {6, 4, "text3", "", 0},
    {6, 5, "error", "Setup could not install {product}:\n\n%s", 's'},
    {6, 6, "view_button", "&View the Readme file", 0},
    {6, 7, "run_checkbox", "&Launch {product}", 0},
    {6, 8, "restart_question", "To complete the installation of {product}, Setup must restart your computer.\n\nDo you want to restart now?", 0},
    {6, 9, "always_restart", "", 0},   // any text here makes every run ask for a restart
    {6, 10, "files_in_use", "Some files were in use. They will be replaced when your computer restarts.", 0},

    {7, 0, "caption", "{product} Setup", 0},
    {7, 1, "browse_title", "Select the destination folder:", 0},
    {7, 2, "directory_name", "Folder name:", 0},
    {7, 3, "drives", "Drives", 0},
    {7, 4, "checking", "Checking the destination folder...", 0},
    {7, 5, "invalid_directory", "The folder name is not valid. Please choose another folder.", 0},
    {7, 6, "create_directory", "The destination folder does not exist. Do you want Setup to create it?", 0},
    {7, 7, "write_protected", "Some files that Setup must replace are read-only. Do you want to replace them anyway?", 0},
    {7, 8, "cannot_install", "Setup cannot install {product} for the following reason:", 0},
    {7, 9, "denied", "Access to the following file was denied:\n%s", 's'},
    {7, 10, "file_in_use", "The following file is in use:\n\n%s\n\nClose the program that is using it, then try again.", 's'},
    {7, 11, "disk_space", "There is not enough free disk space in the destination folder. Do you want to continue anyway?", 0},
    {7, 12, "out_of_memory", "There is not enough memory to continue.", 0},
    {7, 13, "cancel_installing", "The installation is not complete. If you cancel now, {product} will not be installed correctly.\n\nAre you sure you want to cancel?", 0},
    {7, 14, "cancel_wizard", "Setup is not complete. If you exit now, {product} will not be installed.\n\nAre you sure you want to exit Setup?", 0},
    {7, 15, "not_completed", "The installation of {product} was not completed.", 0},
    {7, 16, "cannot_open", "The following file cannot be opened:\n%s", 's'},
    {7, 17, "cannot_create", "The following file cannot be created:\n%s", 's'},
    {7, 18, "file_corrupt", "The following file is damaged or cannot be read:\n%s", 's'},
    {7, 19, "cannot_write", "The following file cannot be written:\n%s", 's'},
    {7, 20, "disk_full", "The disk is full.", 0},
    {7, 21, "crc_error", "The following file is damaged (checksum error) and cannot be installed:\n%s", 's'},
    {7, 22, "access_denied", "Access to the following file was denied:\n%s", 's'},
    {7, 23, "updated", "updated", 0},
    {7, 24, "removed", "removed", 0},
    {7, 25, "installed", "installed", 0},
    {7, 26, "cannot_remove", "cannot be removed: access denied", 0},
    {7, 27, "cannot_replace", "cannot be replaced: access denied", 0},
    {7, 28, "insert_disk", "Please insert disk %d.", 'd'},
    {7, 29, "existing_file", "%s\n\nThe existing file is newer than the one Setup would install.\n\nDo you want to replace it anyway?", 's'},
    {7, 30, "other_language", "%s\n\nThe existing file is in a different language than the one Setup would install.\n\nDo you want to replace it anyway?", 's'},
    {7, 31, "invalid_data", "The setup data is damaged or incomplete.", 0},
    {7, 32, "data_error", "The following file is damaged:\n%s\n\nDo you want to continue anyway?", 's'},
    {7, 33, "ask_run", "Do you want to run %s?", 's'},
    {7, 34, "ask_view", "Do you want to open %s?", 's'},
    {7, 35, "required_file_missing", "Setup cannot continue because a required file is missing.", 0},

    {8, 0, "back", "< &Back", 0},
    {8, 1, "next", "&Next >", 0},
    {8, 2, "exit", "Cancel", 0},
    {8, 3, "start", "&Install", 0},
    {8, 4, "ok", "OK", 0},
    {8, 5, "cancel", "Cancel", 0},
    {8, 6, "restart", "&Restart now", 0},
    {8, 7, "finish", "&Finish", 0},   // the finish screen's last button; empty: "exit"
    {8, 8, "later", "&Later", 0},     // the restart question's second button; empty: "exit"

    {10, 0, "title", "Select Version", 0},
    {10, 1, "subtitle", "Which version of {product} do you want to install?", 0},
    {10, 2, "text1", "Select the version you want to install, then click Next.", 0},
    {10, 3, "text2", "", 0},
    {10, 4, "text3", "", 0},
    {10, 5, "text4", "", 0},

    {13, 0, "title", "Select Language", 0},
    {13, 1, "subtitle", "Choose the language to use during the installation.", 0},
    {13, 2, "text1", "Select a language, then click Next.", 0},
    {13, 3, "text2", "", 0},
    {13, 4, "text3", "", 0},
    {13, 5, "text4", "", 0},

    // The uninstaller's texts (UT_*).
    {UNINSTALL_TEXTS, UT_CAPTION, "caption", "{product} Uninstall", 0},
    {UNINSTALL_TEXTS, UT_CONFIRM, "confirm", "Remove {product} and all of its components?", 0},
    {UNINSTALL_TEXTS, UT_REMOVING, "removing", "Removing {product} from your computer...", 0},
    {UNINSTALL_TEXTS, UT_DONE, "done", "{product} was removed from your computer.", 0},
    {UNINSTALL_TEXTS, UT_RESTART, "restart", "Some files are in use. They will be removed when Windows restarts.", 0},
    {UNINSTALL_TEXTS, UT_KEPT_FOLDERS, "kept_folders", "These folders hold files that were not installed, and stay:\n%s", 's'},
    {UNINSTALL_TEXTS, UT_NOT_REMOVED, "not_removed", "These could not be removed:\n%s", 's'},
    {UNINSTALL_TEXTS, UT_FILE_IN_USE, "file_in_use",
     "This file is in use:\n%s\n\nClose the program that uses it and click Retry, or click Cancel to remove it "
     "when Windows restarts.", 's'},
};

// The position is the group number: GroupByName returns it and GroupName reads by it, so names
// must not be reordered. The "group" names with a number fill positions that have no rows in
// kMessages. A missing name would leave a null pointer at the end, which GroupByName would compare
// with a string.
const char* const kGroupNames[MESSAGE_GROUP_COUNT] = {
    "welcome", "information", "licence", "directory", "confirmation", "installing", "finish",
    "general", "buttons", "group9", "version", "group11", "group12", "language",
};

// Joins a name to a screen type; the type numbers are the same as the positions of those names in
// kGroupNames.
struct ScreenNameEntry {
    const char* name;
    unsigned type;
};
// A type may have two names, and ScreenName returns the earlier, so "licence" must stay ahead of
// "license" to remain the name given out for type 2.
const ScreenNameEntry kScreens[] = {
    {"welcome", 0}, {"information", 1}, {"licence", 2}, {"license", 2}, {"directory", 3},
    {"confirmation", 4}, {"installing", 5}, {"finish", 6}, {"version", 10}, {"language", 13},
};

}  // namespace

// With the product "100% Fun", the finish screen's "error" text gets "100%% Fun", which formatting
// turns back into a single sign, while its "title", never formatted, gets "100% Fun". The group
// and index therefore have to be those of the text passed in; a pair without a row is treated as
// unformatted.
std::string WithProduct(const std::string& text, unsigned group, unsigned index, const std::string& product) {
    // In a text the runtime formats, a "%" of the product name must stay a "%".
    const MessageInfo* m = FindMessage(group, index);
    std::string name;
    for (char c : product) name += m && m->format && c == '%' ? "%%" : std::string(1, c);
    std::string s = text;
    const std::string mark = "{product}";
    // The search goes on after the inserted name, so a product name that itself holds "{product}"
    // is not replaced again without end. An empty name only removes the marks.
    for (size_t at = 0; (at = s.find(mark, at)) != std::string::npos; at += name.size()) s.replace(at, mark.size(), name);
    return s;
}

// The rows are static and stay owned by this table; count must not be null, as it is written
// unchecked.
const MessageInfo* MessageTable(size_t* count) {
    *count = sizeof kMessages / sizeof kMessages[0];
    return kMessages;
}

// Gives null for a pair without a row, such as any index of group 9, so callers must test the
// result.
const MessageInfo* FindMessage(unsigned group, unsigned index) {
    for (const auto& m : kMessages)
        if (m.group == group && m.index == index) return &m;
    return nullptr;
}

// A row's own name is tried first, then the generic name for its place on the screen. In group 1
// both "next_button" and "text2" lead to index 3.
const MessageInfo* FindMessage(unsigned group, const std::string& name) {
    for (const auto& m : kMessages)
        if (m.group == group && name == m.name) return &m;
    // The generic names of the screen texts serve every screen group.
    static const char* const kGeneric[] = {"title", "subtitle", "text1", "text2", "text3", "text4"};
    // The order of kGeneric is the index within the group, from "title" at 0 to "text4" at 5. The
    // general, button and uninstall groups stay out because their first six rows are other texts:
    // index 0 of group 7 is "caption", so "title" there gives null.
    if (group <= 6 || group == MSG_GROUP_VERSION || group == MSG_GROUP_LANGUAGE)
        for (unsigned i = 0; i < 6; i++)
            if (name == kGeneric[i]) return FindMessage(group, i);
    return nullptr;
}

// The match is case-sensitive, and -1 means an unknown name. The result can also be
// UNINSTALL_TEXTS, which has no place in kGroupNames and must not be used as an index into it.
int GroupByName(const std::string& name) {
    for (int g = 0; g < MESSAGE_GROUP_COUNT; g++)
        if (name == kGroupNames[g]) return g;
    // The second spelling leads to the same group as "licence" at position 2.
    if (name == "license") return 2;
    if (name == "uninstall") return UNINSTALL_TEXTS;
    return -1;
}

// Gives "?" for an unknown number instead of null, so the result can be joined into a message
// unchecked.
const char* GroupName(unsigned group) {
    if (group == UNINSTALL_TEXTS) return "uninstall";
    return group < MESSAGE_GROUP_COUNT ? kGroupNames[group] : "?";
}

// Both spellings of the licence screen give 2; -1 means that no screen has the name, which is why
// the unsigned type is cast to int.
int ScreenByName(const std::string& name) {
    for (const auto& s : kScreens)
        if (name == s.name) return (int)s.type;
    return -1;
}

// Unlike GroupName this gives null when there is no match, as for groups 7 and 8, which hold texts
// but are no screens.
const char* ScreenName(unsigned type) {
    for (const auto& s : kScreens)
        if (s.type == type) return s.name;
    return nullptr;
}

// Lists each accepted name in table order, so type 2 appears twice, once for each spelling.
std::vector<std::string> ScreenNames() {
    std::vector<std::string> names;
    for (const auto& s : kScreens) names.push_back(s.name);
    return names;
}

// Lists only the rows' own names. The generic ones that FindMessage takes as well are left out,
// such as "text2" for "next_button". A group without rows gives an empty list.
std::vector<std::string> MessageNames(unsigned group) {
    std::vector<std::string> names;
    for (const auto& m : kMessages)
        if (m.group == group && m.name) names.push_back(m.name);
    return names;
}

// Holds the numbered filler names too, with "uninstall" last because it lies outside the array.
// The spelling "license", which GroupByName accepts, is not listed.
std::vector<std::string> GroupNames() {
    std::vector<std::string> names(std::begin(kGroupNames), std::end(kGroupNames));
    names.push_back("uninstall");
    return names;
}

// Builds the texts of the numbered groups; a null t means the English texts. The uninstaller's
// rows have their own list in DefaultUninstallTexts.
MessageGroups DefaultMessages(const std::string& product, const Translation* t) {
    MessageGroups groups;
    for (const auto& m : kMessages) {
        if (m.group >= MESSAGE_GROUP_COUNT) continue;
        auto& g = groups[m.group];
        // Each list grows to the highest index seen, so the rows of a group need not be in order,
        // and an index without a row would be left as an empty text.
        if (g.size() <= m.index) g.resize(m.index + 1);
        // Null means that the translation lacks this text. The English one then stands in for it
        // alone, so an incomplete translation gives a mixed set and not a failure.
        const char* text = t ? TranslatedMessage(*t, m.group, m.index) : nullptr;
        // Tells ToCodePage which text it is converting; for the code "de" and the first row it
        // reads: the built-in texts "de", welcome.title.
        std::string what = t ? std::string("the built-in texts \"") + t->code + "\", " + GroupName(m.group) + "." + m.name : "";
        // Only the translated text is converted. The product name goes in afterwards, byte for
        // byte, so it must already be in the code page of the translation.
        g[m.index] = WithProduct(text ? ToCodePage(text, t->codePage, what) : m.text, m.group, m.index, product);
    }
    return groups;
}

// The list always has UT_COUNT entries, and its index is the UT_ constant of the row. A new
// uninstall text needs a constant below UT_COUNT, since the write below is not checked.
std::vector<std::string> DefaultUninstallTexts(const std::string& product, const Translation* t) {
    std::vector<std::string> texts(UT_COUNT);
    for (const auto& m : kMessages) {
        if (m.group != UNINSTALL_TEXTS) continue;
        // Falls back to English text by text, as in DefaultMessages.
        const char* text = t ? TranslatedMessage(*t, m.group, m.index) : nullptr;
        std::string what = t ? std::string("the built-in texts \"") + t->code + "\", uninstall." + m.name : "";
        texts[m.index] = WithProduct(text ? ToCodePage(text, t->codePage, what) : m.text, m.group, m.index, product);
    }
    return texts;
}

// Returns the reason a replacement text is refused, or an empty text when it fits. The table gives
// a formatted text one letter, which stands for one value of that kind.
std::string CheckMessageFormat(unsigned group, unsigned index, const std::string& text) {
    const MessageInfo* m = FindMessage(group, index);
    // In a text that is not formatted a "%" is an ordinary character, so nothing is checked; the
    // same goes for an unknown group or index.
    if (!m || !m->format) return "";
    int values = 0;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '%') continue;
        // A "%" at the very end gets 0 as its next character, which matches no format letter and
        // is refused below.
        char next = i + 1 < text.size() ? text[i + 1] : 0;
        // Stepping over both signs keeps the second from being read as the start of another
        // conversion: in "50%% of %d" only the "%d" counts.
        if (next == '%') { i++; continue; }
        // Widths and other letters are refused too: where the row says 'd', "%5d" and "%s" both
        // fail.
        if (next != m->format)
            return std::string("may only hold %") + m->format + " and %% (a lone % is written %%)";
        // Leaving the value out is allowed, so "Please insert the next disk." passes for
        // "insert_disk"; only a second use is an error.
        if (++values > 1) return std::string("holds %") + m->format + " more than once";
        i++;
    }
    return "";
}

}  // namespace setupkit
