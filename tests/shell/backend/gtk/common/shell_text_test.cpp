// Translated sentences filled in their own word order, and numbers in the
// locale's digit grouping.
#include "common/shell_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

using shell::backend::gtk::fill_in;
using shell::backend::gtk::number_text;
using shell::backend::gtk::shell_plural;
using shell::backend::gtk::shell_text;

TEST(FillIn, PlaceholdersTakeTheirValuesInTheTextsOwnOrder) {
  const struct {
    const char* text;
    std::string filled;
  } cases[] = {
      {"%1$s wants to show notifications.", "example.com wants to show notifications."},
      {"%2$s, dann %1$s", "two, dann one"},                  // a translation may turn the order round
      {"%1$s %% · %2$s", "one % · two"},                     // "%%" is the percent sign
      {"%1$s and %1$s", "one and one"},                      // a value may be used twice
      {"%3$s", "%3$s"},                                      // no third value: left as it is
      {"%0$s %s %d %1$d %1$", "%0$s %s %d %1$d %1$"},        // not placeholders of ours
      {"100%", "100%"},                                      // a lone percent sign at the end
      {"", ""},
  };
  for (const auto& c : cases) {
    const std::string_view first = std::string_view(c.text).starts_with("%1$s wants") ? "example.com" : "one";
    EXPECT_EQ(fill_in(c.text, {first, "two"}), c.filled) << c.text;
  }
}

// Texts no catalogue holds, in whatever language the test runs.
TEST(ShellText, WithoutATranslationTheEnglishStays) {
  EXPECT_STREQ(shell_text("A text no one translated"), "A text no one translated");
  EXPECT_STREQ(shell_plural("%1$s untranslated", "%1$s untranslated ones", 1), "%1$s untranslated");
  EXPECT_STREQ(shell_plural("%1$s untranslated", "%1$s untranslated ones", 12), "%1$s untranslated ones");
}

TEST(NumberText, GroupsDigitsAsTheLocaleDoes) {
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(number_text(0), "0");
  EXPECT_EQ(number_text(1000), "1000");  // C groups nothing
  const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  if (german) {
    EXPECT_EQ(number_text(12), "12");
    EXPECT_EQ(number_text(1000), "1.000");
    EXPECT_EQ(number_text(1234567), "1.234.567");
  }
  std::setlocale(LC_NUMERIC, "C");
  if (!german) GTEST_SKIP() << "no de_DE.UTF-8 locale here (scripts/setup.sh makes one)";
}

}  // namespace
