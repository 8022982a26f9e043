#include "platform/spell_checking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using shell::backend::gtk::spelling_languages;
using List = std::vector<std::string>;

TEST(SpellingLanguages, AreTheLocalesLanguagesThatHaveADictionary) {
  struct Case {
    const char* what;
    List locale_names;
    List installed;
    List chosen;
  };
  const List debian = {"de_AT", "de_CH", "de_DE", "en_GB", "en_US", "fr_FR"};
  const Case cases[] = {
      {"the locale's own", {"en_US.UTF-8", "en_US", "en.UTF-8", "en", "C"}, debian, {"en_US"}},
      {"a region without a dictionary falls to its language", {"de_LU.UTF-8", "de_LU", "de.UTF-8", "de", "C"},
       debian, {"de_AT"}},
      {"several languages in order", {"fr_FR", "fr", "en_GB", "en", "C"}, debian, {"fr_FR", "en_GB"}},
      {"the language after its region is not chosen twice", {"en_GB", "en", "C"}, debian, {"en_GB"}},
      {"a modifier", {"de_DE@euro", "de_DE", "de@euro", "de", "C"}, debian, {"de_DE"}},
      {"the C locale names none", {"C.UTF-8", "C", "POSIX"}, debian, {}},
      {"no dictionary for the language", {"pt_BR.UTF-8", "pt_BR", "pt", "C"}, debian, {}},
      {"no dictionaries at all", {"en_US", "en", "C"}, {}, {}},
      {"a language is not a prefix of another", {"e", "C"}, debian, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(spelling_languages(c.locale_names, c.installed), c.chosen) << c.what;
  }
}

}  // namespace
