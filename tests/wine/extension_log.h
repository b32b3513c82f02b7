// Reading what the sample extension DLL (examples/extension) wrote: one
// line per call, the hook's name, then its arguments as tab-separated
// name=value fields. Shared by the runtime's unit tests and the GUI tests.
#pragma once
#include <fstream>
#include <string>
#include <vector>

inline std::vector<std::string> ExtensionLogLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

inline std::string HookOf(const std::string& line) { return line.substr(0, line.find('\t')); }

// The value of a field of the line, or "<none>".
inline std::string FieldOf(const std::string& line, const std::string& name) {
    size_t at = line.find("\t" + name + "=");
    if (at == std::string::npos) return "<none>";
    at += name.size() + 2;
    return line.substr(at, line.find('\t', at) - at);
}

// The hooks of the log in order, separated by blanks; with collapse, a run
// of one hook counts once.
inline std::string ExtensionHooks(const std::string& path, bool collapse = true) {
    std::string hooks, last;
    for (const std::string& line : ExtensionLogLines(path)) {
        if (collapse && HookOf(line) == last) continue;
        last = HookOf(line);
        hooks += (hooks.empty() ? "" : " ") + last;
    }
    return hooks;
}
