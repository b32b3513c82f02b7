// The "did you mean" of the manifest's names: keys, screens, messages and
// path variables that are nearly right.
#include "builder/manifest_reader.h"

#include <cctype>

namespace setupkit {
namespace manifest {

namespace {

// Finds the known name closest to a mistyped one by counting single-letter edits, and words it as
// a hint to append to an error message. DidYouMean asks Nearest, which lower-cases both sides and
// ranks the candidates by EditDistance; UnknownScreen uses the same path with a limit of 3.
std::string Lower(std::string s) {
    for (char& c : s) c = (char)tolower((unsigned char)c);
    return s;
}

}  // namespace

size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++) row[j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        // One row of the edit table is enough, as diag keeps the upper-left cell that the loop
        // overwrites. "licence" to "license" gives 1; two swapped neighbours cost 2.
        size_t diag = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); j++) {
            size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] != b[j - 1])});
            diag = up;
        }
    }
    return row[b.size()];
}

std::string Nearest(const std::string& value, const std::vector<std::string>& names, size_t limit) {
    std::string best, wanted = Lower(value);
    size_t bestDistance = limit + 1;
    for (const std::string& name : names) {
        size_t d = EditDistance(wanted, Lower(name));
        // Strictly less, so the first of equally near names wins.
        if (d < bestDistance) best = name, bestDistance = d;
    }
    return best;
}

std::string DidYouMean(const std::string& value, const std::vector<std::string>& names, size_t limit) {
    std::string near = Nearest(value, names, limit);
    return near.empty() ? "" : " (did you mean '" + near + "'?)";
}

}  // namespace manifest

std::string UnknownScreen(const std::string& name) {
    return "'" + name + "' is not a screen" + manifest::DidYouMean(name, ScreenNames(), 3) +
           "; the screens are welcome, information, licence, directory, confirmation, installing, finish, version "
           "and language";
}

}  // namespace setupkit
