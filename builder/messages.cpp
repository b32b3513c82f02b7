#include "builder/messages.h"

#include <cstring>

namespace setupkit {

namespace {

// Indices 0 to 5 of every screen group: header title and subtitle, then
// the texts of static controls 1000 to 1003.
const MessageInfo kMessages[] = {
    {0, 0, "title", "Welcome", 0},
    {0, 1, "subtitle", "This program installs {product} on your computer.", 0},
    {0, 2, "text1", "<fontsize=12><b>Welcome to the {product} Install Program</b></font>", 0},
    {0, 3, "text2", "This program installs {product} on your computer. Please close all other programs before you continue.", 0},
    {0, 4, "text3", "Click Next to continue, or Exit to leave the Install Program.", 0},
    {0, 5, "text4", "", 0},

    {1, 0, "title", "Information", 0},
    {1, 1, "subtitle", "Please read the following information.", 0},
    {1, 2, "text1", "Please read this information before you go on.", 0},
    {1, 3, "next_button", "", 0},   // also the Next button's caption when set
    {1, 4, "information", "", 0},  // the scrolling text of the default look
    {1, 5, "text4", "", 0},

    {2, 0, "title", "Licence Agreement", 0},
    {2, 1, "subtitle", "Please read the licence agreement of {product}.", 0},
    {2, 2, "text1", "You have to accept the agreement to install {product}.", 0},
    {2, 3, "licence", "", 0},
    {2, 4, "accept", "I &accept the agreement", 0},
    {2, 5, "decline", "I &do not accept the agreement", 0},

    {3, 0, "title", "Install Folder", 0},
    {3, 1, "subtitle", "Where should {product} be installed?", 0},
    {3, 2, "text1", "{product} will be installed in the following folder.", 0},
    {3, 3, "text2", "Click Next to use this folder, or type or browse for another one.", 0},
    {3, 4, "text3", "", 0},
    {3, 5, "text4", "", 0},
    {3, 6, "space_needed", "Disk space needed :", 0},
    {3, 7, "space_available", "Available disk space :", 0},
    {3, 8, "space_format", "%d Mb", 'd'},

    {4, 0, "title", "Ready to Install", 0},
    {4, 1, "subtitle", "The Install Program is ready to install {product}.", 0},
    {4, 2, "text1", "Click Start to install, or Back to change your choices.", 0},
    {4, 3, "folder", "Install folder:\n%s", 's'},
    {4, 4, "text3", "", 0},
    {4, 5, "text4", "", 0},

    {5, 0, "title", "Installing", 0},
    {5, 1, "subtitle", "Please wait while {product} is installed.", 0},
    {5, 2, "file_label", "File :", 0},
    {5, 3, "text2", "The files are copied to your computer.", 0},
    {5, 4, "download_subtitle", "Please wait while the files of {product} are downloaded.", 0},
    {5, 5, "download_text", "The files are downloaded.", 0},

    {6, 0, "title", "Installation Complete", 0},
    {6, 1, "subtitle", "{product} has been installed.", 0},
    {6, 2, "text1", "<fontsize=12><b>{product} is installed</b></font>", 0},
    {6, 3, "text2", "{product} has been installed on your computer.\n\nClick Exit to leave the Install Program.", 0},
    {6, 4, "text3", "", 0},
    {6, 5, "error", "{product} could not be installed:\n\n%s", 's'},
    {6, 6, "view_button", "&View the ReadMe file", 0},
    {6, 7, "run_checkbox", "&Run {product} now", 0},
    {6, 8, "restart_question", "Windows must be restarted to complete the installation of {product}.\n\nRestart now?", 0},
    {6, 9, "always_restart", "", 0},   // any text here makes every run ask for a restart
    {6, 10, "files_in_use", "Some files were in use. They will be replaced when Windows restarts.", 0},

    {7, 0, "caption", "{product} Install Program", 0},
    {7, 1, "browse_title", "Please select a directory", 0},
    {7, 2, "directory_name", "Directory name:", 0},
    {7, 3, "drives", "Drives", 0},
    {7, 4, "checking", "Checking...", 0},
    {7, 5, "invalid_directory", "Invalid directory.", 0},
    {7, 6, "create_directory", "The destination directory doesn't exist. Do you want it to be created?", 0},
    {7, 7, "write_protected", "One or more files are write-protected. Do you want to overwrite them anyway?", 0},
    {7, 8, "cannot_install", "This program cannot install {product} because of the following reason:", 0},
    {7, 9, "denied", "The access to the following file is denied:\n%s", 's'},
    {7, 10, "file_in_use", "The following file is in use:\n\n%s\n\nPlease close it and retry.", 's'},
    {7, 11, "disk_space", "There is not enough disk space in the target directory. Do you want to try anyway?", 0},
    {7, 12, "out_of_memory", "Out of memory!", 0},
    {7, 13, "cancel_installing", "You are currently in the process of installing components.\nIf you exit now, these components will not be installed correctly.\n\nAre you sure you want to cancel?", 0},
    {7, 14, "cancel_wizard", "Install has not completed. Are you sure you want to exit?", 0},
    {7, 15, "not_completed", "The Install wizard did not complete the installation successfully.", 0},
    {7, 16, "cannot_open", "Cannot open the following file:\n%s", 's'},
    {7, 17, "cannot_create", "Cannot create the following file:\n%s", 's'},
    {7, 18, "file_corrupt", "File corrupt or unreadable:\n%s", 's'},
    {7, 19, "cannot_write", "Cannot write to the following file:\n%s", 's'},
    {7, 20, "disk_full", "Disk full!", 0},
    {7, 21, "crc_error", "CRC error - cannot install the following file:\n%s", 's'},
    {7, 22, "access_denied", "The access to the following file is denied:\n%s", 's'},
    {7, 23, "updated", "successfully updated", 0},
    {7, 24, "removed", "successfully removed", 0},
    {7, 25, "installed", "successfully installed", 0},
    {7, 26, "cannot_remove", "cannot remove, denied access", 0},
    {7, 27, "cannot_replace", "error - cannot replace, denied access", 0},
    {7, 28, "insert_disk", "Please insert disk number %d.", 'd'},
    {7, 29, "existing_file", "", 0},
    {7, 30, "other_language", "%s\n\nThis file exists and is a different language than the file to install.\n\nDo you want to overwrite the installed version anyway?", 's'},
    {7, 31, "invalid_data", "This file contains invalid data.", 0},
    {7, 32, "data_error", "Data error in the following file:\n%s\n\nDo you want to continue anyway?", 's'},
    {7, 33, "ask_run", "Do you want to run %s?", 's'},
    {7, 34, "ask_view", "Do you want to view %s?", 's'},
    {7, 35, "required_file_missing", "Cannot install this program, a required file is missing.", 0},

    {8, 0, "back", "< &Back", 0},
    {8, 1, "next", "&Next >", 0},
    {8, 2, "exit", "E&xit", 0},
    {8, 3, "start", "&Start", 0},
    {8, 4, "ok", "OK", 0},
    {8, 5, "cancel", "&Cancel", 0},
    {8, 6, "restart", "&Restart", 0},

    {10, 0, "title", "Choose Version", 0},
    {10, 1, "subtitle", "Which version of {product} do you want to install?", 0},
    {10, 2, "text1", "Choose a version, then click Next.", 0},
    {10, 3, "text2", "", 0},
    {10, 4, "text3", "", 0},
    {10, 5, "text4", "", 0},

    {13, 0, "title", "Language", 0},
    {13, 1, "subtitle", "Choose the language of the Install Program.", 0},
    {13, 2, "text1", "Choose a language, then click Next.", 0},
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

const char* const kGroupNames[MESSAGE_GROUP_COUNT] = {
    "welcome", "information", "licence", "directory", "confirmation", "installing", "finish",
    "general", "buttons", "group9", "version", "group11", "group12", "language",
};

struct ScreenNameEntry {
    const char* name;
    unsigned type;
};
const ScreenNameEntry kScreens[] = {
    {"welcome", 0}, {"information", 1}, {"licence", 2}, {"license", 2}, {"directory", 3},
    {"confirmation", 4}, {"installing", 5}, {"finish", 6}, {"version", 10}, {"language", 13},
};

}  // namespace

std::string WithProduct(const std::string& text, unsigned group, unsigned index, const std::string& product) {
    // In a text the runtime formats, a "%" of the product name must stay a "%".
    const MessageInfo* m = FindMessage(group, index);
    std::string name;
    for (char c : product) name += m && m->format && c == '%' ? "%%" : std::string(1, c);
    std::string s = text;
    const std::string mark = "{product}";
    for (size_t at = 0; (at = s.find(mark, at)) != std::string::npos; at += name.size()) s.replace(at, mark.size(), name);
    return s;
}

const MessageInfo* MessageTable(size_t* count) {
    *count = sizeof kMessages / sizeof kMessages[0];
    return kMessages;
}

const MessageInfo* FindMessage(unsigned group, unsigned index) {
    for (const auto& m : kMessages)
        if (m.group == group && m.index == index) return &m;
    return nullptr;
}

const MessageInfo* FindMessage(unsigned group, const std::string& name) {
    for (const auto& m : kMessages)
        if (m.group == group && name == m.name) return &m;
    // The generic names of the screen texts serve every screen group.
    static const char* const kGeneric[] = {"title", "subtitle", "text1", "text2", "text3", "text4"};
    if (group <= 6 || group == MSG_GROUP_VERSION || group == MSG_GROUP_LANGUAGE)
        for (unsigned i = 0; i < 6; i++)
            if (name == kGeneric[i]) return FindMessage(group, i);
    return nullptr;
}

int GroupByName(const std::string& name) {
    for (int g = 0; g < MESSAGE_GROUP_COUNT; g++)
        if (name == kGroupNames[g]) return g;
    if (name == "license") return 2;
    if (name == "uninstall") return UNINSTALL_TEXTS;
    return -1;
}

const char* GroupName(unsigned group) {
    if (group == UNINSTALL_TEXTS) return "uninstall";
    return group < MESSAGE_GROUP_COUNT ? kGroupNames[group] : "?";
}

int ScreenByName(const std::string& name) {
    for (const auto& s : kScreens)
        if (name == s.name) return (int)s.type;
    return -1;
}

const char* ScreenName(unsigned type) {
    for (const auto& s : kScreens)
        if (s.type == type) return s.name;
    return nullptr;
}

std::vector<std::string> ScreenNames() {
    std::vector<std::string> names;
    for (const auto& s : kScreens) names.push_back(s.name);
    return names;
}

std::vector<std::string> MessageNames(unsigned group) {
    std::vector<std::string> names;
    for (const auto& m : kMessages)
        if (m.group == group && m.name) names.push_back(m.name);
    return names;
}

std::vector<std::string> GroupNames() {
    std::vector<std::string> names(std::begin(kGroupNames), std::end(kGroupNames));
    names.push_back("uninstall");
    return names;
}

MessageGroups DefaultMessages(const std::string& product) {
    MessageGroups groups;
    for (const auto& m : kMessages) {
        if (m.group >= MESSAGE_GROUP_COUNT) continue;
        auto& g = groups[m.group];
        if (g.size() <= m.index) g.resize(m.index + 1);
        g[m.index] = WithProduct(m.text, m.group, m.index, product);
    }
    return groups;
}

std::vector<std::string> DefaultUninstallTexts(const std::string& product) {
    std::vector<std::string> texts(UT_COUNT);
    for (const auto& m : kMessages)
        if (m.group == UNINSTALL_TEXTS) texts[m.index] = WithProduct(m.text, m.group, m.index, product);
    return texts;
}

std::string CheckMessageFormat(unsigned group, unsigned index, const std::string& text) {
    const MessageInfo* m = FindMessage(group, index);
    if (!m || !m->format) return "";
    int values = 0;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '%') continue;
        char next = i + 1 < text.size() ? text[i + 1] : 0;
        if (next == '%') { i++; continue; }
        if (next != m->format)
            return std::string("may only hold %") + m->format + " and %% (a lone % is written %%)";
        if (++values > 1) return std::string("holds %") + m->format + " more than once";
        i++;
    }
    return "";
}

}  // namespace setupkit
