/*
 * Reads the command line and builds the texts the shell prints for help, for the version and for
 * ignored arguments. Only the first of --help, -h or --version becomes the request. Every other
 * argument is collected as ignored, and so is everything after "--". Folder paths are the
 * identifier joined to GLib's user data and cache directories.
 */
#include "shell/command_line.h"

#include <glib.h>



namespace shell {
namespace {

// g_build_filename returns a newly allocated string, which is copied here and then freed.
std::string in(const char* folder, const std::string& name) {
  gchar* path = g_build_filename(folder, name.c_str(), nullptr);
  std::string text(path);
  g_free(path);
  return text;
}

std::string version_number(const Version& version) {
  return std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
}


}  // namespace

CommandLine read_command_line(std::span<const char* const> arguments) {
  CommandLine line;
  bool options_ended = false;
  // Only the first "--" ends the options, so a later "--" counts as ignored text. A second option
  // such as the "-h" in "--version -h" is neither acted on nor listed as ignored, because the
  // request changes only while it is still Run.
  for (const char* argument : arguments) {
    const std::string_view text(argument);
    if (!options_ended && text == "--") {
      options_ended = true;
      continue;
    }
    const bool help = text == "--help" || text == "-h";
    if (options_ended || !(help || text == "--version")) {
      line.ignored.emplace_back(text);
    } else if (line.asked == Asked::Run) {
      line.asked = help ? Asked::Help : Asked::Version;
    }
  }
  return line;
}

// GLib's folders, as the backend's web data and state file use: the same
// variables, defaults and caching, and neither a display nor a bus.
DataFolders data_folders(const std::string& identifier) {
  return {in(g_get_user_data_dir(), identifier), in(g_get_user_cache_dir(), identifier)};
}

std::string usage_text(const PackageInfo& package, const DataFolders& folders) {
  std::string text = "Usage: " + package.name + " [--help | --version]\n\n";
  text += package.product_name + ": " + package.description + ".\n";
  text +=
      "Started without options, it opens its window, or brings the window of the\n"
      "one already running to the front. Any other argument is ignored.\n"
      "\n"
      "Options:\n"
      "  -h, --help     show this help and exit\n"
      "      --version  show the version and exit\n"
      "\n"
      "The site's cookies and storage, and the window's own small state, are kept in\n";
  text += "  " + folders.data + "\nand the cache in\n  " + folders.cache + "\n";
  return text;
}

std::string version_text(const PackageInfo& package) {
  return package.product_name + " " + version_number(package.version) + "\n";
}

std::string ignored_text(const PackageInfo& package, std::string_view argument) {
  return package.name + ": ignoring the argument \"" + std::string(argument) +
         "\": the only options are --help and --version\n";
}

}  // namespace shell
