/*
 * Finds the Hunspell dictionaries installed on disk, picks those that match the user's locale
 * names, and turns on the engine's spell-checker with them. installed_dictionaries gathers names
 * from the user's and the system's folders, and spelling_languages matches them against the locale
 * names in order of preference. enable_spell_checking always enables checking, and sets the
 * languages only when some were chosen.
 */
#include "platform/spell_checking.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <string_view>

namespace shell::backend::gtk {
namespace {

std::string bare_locale(std::string_view name) {
  // Cuts at the first '.' or '@': "de_CH.UTF-8@euro" gives "de_CH", and a name with neither comes
  // back whole, as substr takes npos as "to the end".
  const auto end = name.find_first_of(".@");
  return std::string(name.substr(0, end));
}

void add_dictionaries_in(const std::string& folder, std::vector<std::string>& names) {
  GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
  if (!dir) return;
  while (const char* file = g_dir_read_name(dir)) {
    const std::string_view name(file);
    // A Hunspell dictionary is NAME.dic with its NAME.aff beside it.
    if (!name.ends_with(".dic")) continue;
    // Drops the four characters of ".dic": "de_CH.dic" gives the stem "de_CH".
    const std::string stem(name.substr(0, name.size() - 4));
    gchar* affix = g_build_filename(folder.c_str(), (stem + ".aff").c_str(), nullptr);
    if (g_file_test(affix, G_FILE_TEST_IS_REGULAR)) names.push_back(stem);
    g_free(affix);
  }
  g_dir_close(dir);
}

std::string in(const char* folder, const char* a, const char* b = nullptr) {
  gchar* path = g_build_filename(folder, a, b, nullptr);
  std::string text(path);
  g_free(path);
  return text;
}

}  // namespace

std::vector<std::string> spelling_languages(const std::vector<std::string>& locale_names,
                                            const std::vector<std::string>& installed) {
  std::vector<std::string> chosen;
  const auto choose = [&chosen](const std::string& dictionary) {
    if (std::find(chosen.begin(), chosen.end(), dictionary) == chosen.end()) chosen.push_back(dictionary);
  };
  for (const std::string& name : locale_names) {
    const std::string locale = bare_locale(name);
    if (locale.empty() || locale == "C" || locale == "POSIX") continue;
    if (std::find(installed.begin(), installed.end(), locale) != installed.end()) {
      choose(locale);
      continue;
    }
    // With installed {"de_AT","de_DE"}, the names "de_CH", "de" skip "de_CH" here, then "de" picks
    // "de_AT".
    if (locale.find('_') != std::string::npos) continue;  // its language alone comes later in the list
    const auto of_language = [&locale](const std::string& d) {
      // Needs an underscore right after the language: "de" matches "de_AT" but not "del" or "de"
      // itself.
      return d.size() > locale.size() && d.starts_with(locale) && d[locale.size()] == '_';
    };
    // The language alone adds nothing when one of its regions was chosen.
    if (std::any_of(chosen.begin(), chosen.end(), of_language)) continue;
    // First in `installed`'s order, which is alphabetical when it comes from
    // installed_dictionaries.
    const auto same_language = std::find_if(installed.begin(), installed.end(), of_language);
    if (same_language != installed.end()) choose(*same_language);
  }
  return chosen;
}

std::vector<std::string> installed_dictionaries() {
  std::vector<std::string> names;
  add_dictionaries_in(in(g_get_user_config_dir(), "enchant", "hunspell"), names);
  for (const gchar* const* dir = g_get_system_data_dirs(); *dir; ++dir) {
    add_dictionaries_in(in(*dir, "hunspell"), names);
    add_dictionaries_in(in(*dir, "myspell"), names);
  }
  std::sort(names.begin(), names.end());
  // A dictionary found in several folders comes once; unique only drops neighbours, hence the sort
  // first.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

void enable_spell_checking(WebKitWebContext* context) {
  std::vector<std::string> locale_names;
  for (const gchar* const* name = g_get_language_names(); *name; ++name) locale_names.emplace_back(*name);
  const auto languages = spelling_languages(locale_names, installed_dictionaries());
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  // With nothing chosen, the engine keeps its default languages.
  if (languages.empty()) return;
  std::vector<const gchar*> list;
  for (const auto& language : languages) list.push_back(language.c_str());
  // The engine reads the list up to a null entry; its pointers stay valid while `languages` lives.
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(context, list.data());
}

}  // namespace shell::backend::gtk
