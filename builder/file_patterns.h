// The patterns of `exclude`: which files and folders of a source folder a
// setup leaves out.
//
// A pattern is matched against a path below the source folder, its parts
// separated by "/" ("\" counts as "/"), upper and lower case alike:
//   - without a "/" it matches the name of a file or folder at any depth
//     ("*.pdb", "Thumbs.db", "obj");
//   - with a "/" it matches the whole path from the source folder on
//     ("docs/*.tmp" is docs/a.tmp, not docs/old/a.tmp; "/build.log" only
//     the one at the top);
//   - "*" stands for any characters but "/", "?" for one, and "**" as a
//     whole part for any number of folders ("docs/**/*.tmp");
//   - a pattern ending in "/" matches folders only ("cache/").
// A folder that matches is left out with everything in it.
#pragma once
#include <string>

namespace setupkit {

// Why `pattern` cannot be used; "" when it can.
std::string FilePatternProblem(const std::string& pattern);

// True when `pattern` matches the file or folder at `path` ("/" separated,
// relative to the source folder).
bool MatchesFilePattern(const std::string& pattern, const std::string& path, bool folder);

}  // namespace setupkit
