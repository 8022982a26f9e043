// Spell-checking in the text fields of pages, in the user's languages: the
// engine's own checker (Enchant, with Hunspell's dictionaries), given the
// languages of the user's locale that have a dictionary installed.
#pragma once

#include <string>
#include <vector>

// As the engine declares it; its header is not needed for the rest.
typedef struct _WebKitWebContext WebKitWebContext;

namespace shell::backend::gtk {

// The dictionaries to check with, best first: for each of `locale_names`
// (as g_get_language_names gives them: "de_CH.UTF-8", "de_CH", "de", "C"),
// without its encoding and modifier, the dictionary of that name among
// `installed` ("de_CH"), or for a language alone ("de") the first installed
// dictionary of that language ("de_AT"). "C" and "POSIX" name none; each
// dictionary comes once.
std::vector<std::string> spelling_languages(const std::vector<std::string>& locale_names,
                                            const std::vector<std::string>& installed);

// The dictionaries installed where Enchant's Hunspell provider finds them
// (the user's enchant/hunspell folder, hunspell/ and myspell/ in the data
// folders), by name, sorted.
std::vector<std::string> installed_dictionaries();

// Turns the engine's spell-checker on for `context`'s pages, in the user's
// languages; with no dictionary for them, in the engine's default. UI thread.
void enable_spell_checking(WebKitWebContext* context);

}  // namespace shell::backend::gtk
