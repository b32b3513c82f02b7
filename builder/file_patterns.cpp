#include "builder/file_patterns.h"

#include <cctype>
#include <vector>

namespace setupkit {

namespace {

std::vector<std::string> Parts(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '/' || c == '\\') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += (char)tolower((unsigned char)c);
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// One part against one name: "*" any run of characters, "?" one. Greedy
// with one point to go back to, so no pattern takes more than
// length x length steps.
bool MatchesName(const std::string& p, const std::string& n) {
    size_t i = 0, j = 0, star = std::string::npos, mark = 0;
    while (j < n.size()) {
        if (i < p.size() && (p[i] == '?' || p[i] == n[j])) {
            i++, j++;
        } else if (i < p.size() && p[i] == '*') {
            star = i++;
            mark = j;
        } else if (star != std::string::npos) {
            i = star + 1;
            j = ++mark;
        } else {
            return false;
        }
    }
    while (i < p.size() && p[i] == '*') i++;
    return i == p.size();
}

// Pattern parts against path parts, "**" taking any number of them:
// matched[i][j] tells whether p[i..] matches n[j..].
bool MatchesParts(const std::vector<std::string>& p, const std::vector<std::string>& n) {
    std::vector<std::vector<char>> matched(p.size() + 1, std::vector<char>(n.size() + 1, 0));
    matched[p.size()][n.size()] = 1;
    for (size_t i = p.size(); i-- > 0;)
        for (size_t j = n.size() + 1; j-- > 0;) {
            if (p[i] == "**") matched[i][j] = matched[i + 1][j] || (j < n.size() && matched[i][j + 1]);
            else matched[i][j] = j < n.size() && MatchesName(p[i], n[j]) && matched[i + 1][j + 1];
        }
    return matched[0][0];
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string FilePatternProblem(const std::string& pattern) {
    std::vector<std::string> parts = Parts(pattern);
    if (parts.empty()) return "is empty: give a name or pattern such as \"*.pdb\"";
    for (const std::string& part : parts)
        if (part == "." || part == "..") return "'" + pattern + "' has a '.' or '..' part; patterns stay below the source folder";
    return "";
}

bool MatchesFilePattern(const std::string& pattern, const std::string& path, bool folder) {
    if (!pattern.empty() && IsSeparator(pattern.back()) && !folder) return false;
    std::vector<std::string> p = Parts(pattern), n = Parts(path);
    if (p.empty() || n.empty()) return false;
    bool anywhere = pattern.find_first_of("/\\") == std::string::npos ||
                    (p.size() == 1 && !IsSeparator(pattern.front()));  // "cache/" is a name too
    if (anywhere) return MatchesName(p[0], n.back());
    return MatchesParts(p, n);
}

}  // namespace setupkit
