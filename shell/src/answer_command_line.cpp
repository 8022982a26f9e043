// The program's entry answers its command line here, apart from the rest of
// the command line's unit: this half reads the application's compiled-in
// context, which only the program links, so a library user that never
// answers a command line (a test) needs no context to link.
#include <cstdio>
#include <cstdlib>

#include "shell/app_context.h"
#include "shell/command_line.h"
#include "shell/fatal.h"

namespace shell {
namespace {

bool write_all(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  return std::fflush(stream) == 0 && !std::ferror(stream);
}

}  // namespace

void answer_command_line(int argc, const char* const* argv) {
  if (argc <= 1) return;
  const CommandLine line = read_command_line(std::span(argv + 1, static_cast<std::size_t>(argc - 1)));
  auto context = app_context();
  if (!context) fatal("the application context could not be built: " + context.error().message);
  const PackageInfo& package = context.value().package;
  for (const auto& argument : line.ignored) write_all(stderr, ignored_text(package, argument));
  if (line.asked == Asked::Run) return;

  const std::string answer =
      line.asked == Asked::Help ? usage_text(package, data_folders(package.identifier)) : version_text(package);
  if (!write_all(stdout, answer)) fatal(package.name + ": cannot write to standard output");
  std::exit(0);
}

}  // namespace shell
