// Reading what run-recorder (run_recorder.c) wrote: one record per start,
// in the order the programs started. Shared by the runtime's unit tests and
// the GUI tests.
#pragma once
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

struct RunRecord {
    std::string run, line, folder;
    std::vector<std::string> args, files;
    std::vector<std::string> beside;  // uninstall-recorder: the files in its folder
};

inline std::vector<RunRecord> ReadRunRecords(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::istringstream in(std::string(std::istreambuf_iterator<char>(file), {}));
    std::vector<RunRecord> out;
    RunRecord r;
    bool open = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) {
            if (open) out.push_back(r);
            r = RunRecord();
            open = false;
            continue;
        }
        open = true;
        size_t space = line.find(' ');
        std::string key = line.substr(0, space), value = space == std::string::npos ? "" : line.substr(space + 1);
        if (key == "run") r.run = value;
        else if (key == "line") r.line = value;
        else if (key == "folder") r.folder = value;
        else if (key == "arg") r.args.push_back(value);
        else if (key == "file") r.files.push_back(value);
        else if (key == "beside") r.beside.push_back(value);
    }
    return out;
}

inline std::vector<std::string> RunNames(const std::vector<RunRecord>& records) {
    std::vector<std::string> names;
    for (const RunRecord& r : records) names.push_back(r.run);
    return names;
}
