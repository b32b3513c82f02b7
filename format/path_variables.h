// The names of the path variables: texts between two "#" that the runtime
// replaces by a folder or a fact of the target system. One list, so that
// the builder refuses a name the runtime would expand to nothing.
#pragma once

// In the order of the runtime's variables; the folders come first.
enum PathVariable {
    VAR_WINDOWS, VAR_SYSTEM, VAR_TEMP, VAR_COMMON_FILES, VAR_PROGRAM_FILES, VAR_MY_DOCUMENTS,
    VAR_DESKTOP, VAR_APP_DATA, VAR_LOCAL_APP_DATA, VAR_ALL_USERS_APP_DATA, VAR_ALL_USERS_DOCUMENTS,
    VAR_ALL_USERS_DESKTOP, VAR_USER_DIR, VAR_ALL_USERS_DIR, VAR_INSTALL_DIR, VAR_SOURCE_DIR,
    VAR_FOLDER_COUNT,  // the variables before this one name folders
    VAR_USER_NAME = VAR_FOLDER_COUNT, VAR_USER_COMPANY, VAR_USER_EMAIL, VAR_USER_INFO, VAR_DATE, VAR_COUNT
};

// Compared without regard to case.
inline constexpr const char* kPathVariableNames[VAR_COUNT] = {
    "#Windows#", "#System#", "#TempDir#", "#CommonFiles#", "#Program Files#", "#MyDocuments#",
    "#Desktop#", "#AppData#", "#LocalAppData#", "#AllUsersAppData#", "#AllUsersDocuments#",
    "#AllUsersDesktop#", "#UserDir#", "#AllUsersDir#", "#InstallDir#", "#SourceDir#",
    "#UserName#", "#UserCompany#", "#UserEmail#", "#UserInfo#", "#Date#",
};
