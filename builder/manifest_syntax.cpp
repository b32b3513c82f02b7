// TOML's syntax errors as a person writing a manifest needs them: the two
// that every Windows user meets first are a backslash in "double quotes"
// and a quote that is never closed.
#include "builder/manifest_reader.h"

namespace setupkit {
namespace manifest {

namespace {

// The characters of line `line` (1-based) of text, without its line end.
std::string LineOf(const std::string& text, size_t line) {
    size_t at = 0;
    for (size_t l = 1; l < line && at != std::string::npos; l++) {
        at = text.find('\n', at);
        if (at != std::string::npos) at++;
    }
    if (at == std::string::npos || at > text.size()) return "";
    std::string s = text.substr(at, text.find('\n', at) - at);
    if (!s.empty() && s.back() == '\r') s.pop_back();
    return s;
}

size_t CodePoints(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

bool Holds(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

}  // namespace

std::string SyntaxError(const toml::parse_error& e, const std::string& text) {
    std::string d(e.description());
    const toml::source_position& at = e.source().begin;
    bool inString = Holds(d, "while parsing string") || Holds(d, "while parsing literal string");
    if (Holds(d, "escape sequence") || Holds(d, "while parsing unicode scalar sequence"))
        return "a backslash in a text in \"double quotes\" starts an escape such as \\n or \\t (" + d +
               "); write \\\\ for each backslash (\"C:\\\\Program Files\") or put the text in single quotes "
               "('C:\\Program Files')";
    bool atLineEnd = at.column > CodePoints(LineOf(text, at.line));
    if (inString && (Holds(d, "end-of-file") || (Holds(d, "control characters") && atLineEnd)))
        return "a text in quotes has no closing quote before the end of the " +
               std::string(Holds(d, "end-of-file") ? "file" : "line") +
               " (a text in \"...\" or '...' ends on its own line; \"\"\"...\"\"\" may span lines)";
    return d;
}

}  // namespace manifest
}  // namespace setupkit
