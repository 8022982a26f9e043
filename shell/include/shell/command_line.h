// The command line of an application on the shell. It takes no option that
// configures it; it answers the platform's two informational ones, --help
// (or -h) and --version, and ignores every other argument, naming it.
//
// The answer comes before anything of the application starts: its first
// work may begin while it is being assembled (a probe, say), and the shell's
// loop claims the application's name on the session bus, which would bring
// a running instance forward. So the program's entry hands its arguments
// over first, and only then assembles and runs the application.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/context.h"

namespace shell {

enum class Asked { Run, Help, Version };

struct CommandLine {
  Asked asked = Asked::Run;
  std::vector<std::string> ignored;  // every other argument, in order
};

// Reads the arguments after the program's name. The first of --help, -h and
// --version decides; "--" ends the options, so anything after it is ignored
// like any other argument.
CommandLine read_command_line(std::span<const char* const> arguments);

// Where the application keeps what it holds between runs: the user's data
// and cache folders ($XDG_DATA_HOME, $XDG_CACHE_HOME, or their defaults
// under the home folder) named after its identifier.
struct DataFolders {
  std::string data;
  std::string cache;
};
DataFolders data_folders(const std::string& identifier);

// The texts of the answers, each ending in a line end.
std::string usage_text(const PackageInfo& package, const DataFolders& folders);
std::string version_text(const PackageInfo& package);
std::string ignored_text(const PackageInfo& package, std::string_view argument);

// Call first in the program's entry, with main's own arguments. --help or
// --version: writes the answer to standard output and ends the process with
// status 0 (1 when standard output cannot take it), having started nothing.
// Otherwise writes one line to standard error for each ignored argument and
// returns. The texts come from the application's compiled-in context; a
// context that cannot be built is fatal.
void answer_command_line(int argc, const char* const* argv);

}  // namespace shell
