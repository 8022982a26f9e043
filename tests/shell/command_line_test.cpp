// What the command line asks for, and the texts of the answers, on the
// fixture's context.
#include "shell/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/app_context.h"

namespace {

using ::testing::HasSubstr;

TEST(CommandLine, AnswersTheFirstInformationalOptionAndIgnoresTheRest) {
  using shell::Asked;
  struct Case {
    std::vector<const char*> arguments;
    Asked asked;
    std::vector<std::string> ignored;
  };
  const Case cases[] = {
      {{}, Asked::Run, {}},
      {{"--help"}, Asked::Help, {}},
      {{"-h"}, Asked::Help, {}},
      {{"--version"}, Asked::Version, {}},
      {{"--version", "--help"}, Asked::Version, {}},
      {{"-h", "--version", "-h"}, Asked::Help, {}},
      {{"--bogus"}, Asked::Run, {"--bogus"}},
      {{"https://site.test/", "--verbose"}, Asked::Run, {"https://site.test/", "--verbose"}},
      {{"-x", "--version", "file"}, Asked::Version, {"-x", "file"}},
      // Exact words only: no other case, no value, no abbreviation, no bundle.
      {{"--HELP", "--help=yes", "--vers", "-hv", "-V", "-", ""},
       Asked::Run,
       {"--HELP", "--help=yes", "--vers", "-hv", "-V", "-", ""}},
      // After "--" nothing is an option.
      {{"--", "--help", "--version"}, Asked::Run, {"--help", "--version"}},
      {{"--", "--"}, Asked::Run, {"--"}},
      {{"--version", "--", "--help"}, Asked::Version, {"--help"}},
  };
  for (const auto& c : cases) {
    const auto line = shell::read_command_line(c.arguments);
    EXPECT_EQ(line.asked, c.asked) << testing::PrintToString(c.arguments);
    EXPECT_EQ(line.ignored, c.ignored) << testing::PrintToString(c.arguments);
  }
}

TEST(CommandLine, AnswersComeFromTheContext) {
  auto context = shell::app_context();
  ASSERT_TRUE(context);
  const auto& package = context.value().package;

  EXPECT_EQ(shell::version_text(package), "Fixture 1.2.3\n");

  const std::string usage = shell::usage_text(package, {"/data/org.example.fixture", "/cache/org.example.fixture"});
  EXPECT_THAT(usage, testing::StartsWith("Usage: fixture [--help | --version]\n"));
  for (const char* part : {"Fixture: A context for the generator's tests.", "-h, --help", "--version",
                           "\n  /data/org.example.fixture\n", "\n  /cache/org.example.fixture\n"}) {
    EXPECT_THAT(usage, HasSubstr(part));
  }

  const std::string ignored = shell::ignored_text(package, "--bogus");
  EXPECT_EQ(ignored, "fixture: ignoring the argument \"--bogus\": the only options are --help and --version\n");
}

}  // namespace
