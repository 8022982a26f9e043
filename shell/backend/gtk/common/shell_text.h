// The shell's own words in the user's language: gettext in the shell's own
// text domain, bound on first use, whatever domain the program itself chose
// with textdomain(). A text without a translation stays in English, never
// empty. Any thread.
//
// shell_text and shell_plural are the keywords xgettext looks for
// (shell/po/CMakeLists.txt): call them with string literals, and put a
// "// Translators:" comment before any text with a placeholder.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace shell::backend::gtk {

// `english` in the user's language.
const char* shell_text(const char* english);

// The plural form for `n` of `one` / `many` in the user's language
// ("1 match", "12 matches").
const char* shell_plural(const char* one, const char* many, unsigned long n);

// `text` with "%1$s", "%2$s", … replaced by `values` and "%%" by "%":
// whole translated sentences keep their own word order. A placeholder
// without a value is left as it is, so a faulty translation shows a wrong
// text, never undefined behaviour.
std::string fill_in(std::string_view text, std::initializer_list<std::string_view> values);

// `n` in the user's locale, with its digit grouping ("1.000" in German).
// Reads the C library's locale conventions: not while another thread
// changes the locale.
std::string number_text(unsigned long n);

}  // namespace shell::backend::gtk
