// Texts with path variables: every name between two "#" must be one the
// runtime knows, for it replaces any other by nothing ("#ProgramFiles#\App"
// would install into the root of the drive).
#include "builder/manifest_reader.h"

#include "format/path_variables.h"

namespace setupkit {
namespace manifest {

std::string PathVariableProblem(const std::string& text) {
    std::vector<std::string> names(std::begin(kPathVariableNames), std::end(kPathVariableNames));
    // Scanned as the runtime scans: from one "#" to the next; a last "#"
    // without a partner stays as it is written.
    for (size_t open = text.find('#'); open != std::string::npos;) {
        size_t close = text.find('#', open + 1);
        if (close == std::string::npos) break;
        std::string name = text.substr(open, close - open + 1);
        bool known = std::any_of(names.begin(), names.end(),
                                 [&](const std::string& v) { return Upper(v) == Upper(name); });
        if (!known) {
            std::string hint = DidYouMean(name, names, std::max<size_t>(2, name.size() / 3));
            // A name cut short or written out longer ("#InstallDirectory#").
            for (size_t i = 0; i < names.size() && hint.empty(); i++) {
                std::string a = Upper(name.substr(1, name.size() - 2)), b = Upper(names[i].substr(1, names[i].size() - 2));
                if (std::min(a.size(), b.size()) >= 4 && (a.compare(0, b.size(), b) == 0 || b.compare(0, a.size(), a) == 0))
                    hint = " (did you mean '" + names[i] + "'?)";
            }
            if (hint.empty()) {
                hint = "; the path variables are";
                for (size_t i = 0; i < names.size(); i++) hint += (i ? ", " : " ") + names[i];
                hint += " (two \"#\" always enclose a variable)";
            }
            return "unknown path variable '" + name + "', which the setup would replace by nothing" + hint;
        }
        open = text.find('#', close + 1);
    }
    return "";
}

std::string LinkTargetProblem(const std::string& text) {
    const std::string tag = "<LINK=";
    std::string upper = Upper(text);
    for (size_t at = upper.find(tag); at != std::string::npos; at = upper.find(tag, at + 1)) {
        size_t start = at + tag.size(), end = std::min(text.find('>', start), text.size());
        std::string why = PathVariableProblem(text.substr(start, end - start));
        if (!why.empty()) return "the link to '" + text.substr(start, end - start) + "': " + why;
    }
    return "";
}

}  // namespace manifest
}  // namespace setupkit
