#include "common/shell_text.h"

#include <glib.h>
#include <libintl.h>

#include <climits>
#include <clocale>
#include <mutex>

namespace shell::backend::gtk {
namespace {

// Whether `folder` holds a catalogue of the shell's in any language.
bool holds_catalogues(const std::string& folder) {
  GDir* languages = g_dir_open(folder.c_str(), 0, nullptr);
  if (!languages) return false;
  bool found = false;
  while (const char* language = g_dir_read_name(languages)) {
    gchar* catalogue = g_build_filename(folder.c_str(), language, "LC_MESSAGES", SHELL_TEXT_DOMAIN ".mo", nullptr);
    found = g_file_test(catalogue, G_FILE_TEST_IS_REGULAR);
    g_free(catalogue);
    if (found) break;
  }
  g_dir_close(languages);
  return found;
}

// An installed program finds its catalogues beside its binary, as
// <prefix>/bin/../share/locale, so that whatever prefix `cmake --install
// --prefix` or the package gave it holds, not the one the build was
// configured with. A program started from the build tree has none there and
// reads the build tree's.
std::string locale_folder() {
  gchar* binary = g_file_read_link("/proc/self/exe", nullptr);
  if (!binary) return SHELL_INSTALLED_LOCALE_DIR;
  gchar* folder = g_path_get_dirname(binary);
  gchar* beside = g_build_filename(folder, SHELL_LOCALE_DIR_FROM_BINARY, nullptr);
  std::string installed(beside);
  const bool in_build_tree = std::string_view(binary).starts_with(SHELL_BUILD_DIR "/");
  g_free(beside);
  g_free(folder);
  g_free(binary);
  if (in_build_tree && !holds_catalogues(installed)) return SHELL_BUILD_LOCALE_DIR;
  return installed;
}

void bind_once() {
  static std::once_flag bound;
  std::call_once(bound, [] {
    bindtextdomain(SHELL_TEXT_DOMAIN, locale_folder().c_str());
    // GTK takes UTF-8 whatever the locale's own character set.
    bind_textdomain_codeset(SHELL_TEXT_DOMAIN, "UTF-8");
  });
}

}  // namespace

const char* shell_text(const char* english) {
  bind_once();
  return g_dgettext(SHELL_TEXT_DOMAIN, english);
}

const char* shell_plural(const char* one, const char* many, unsigned long n) {
  bind_once();
  return g_dngettext(SHELL_TEXT_DOMAIN, one, many, n);
}

std::string fill_in(std::string_view text, std::initializer_list<std::string_view> values) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%' || i + 1 == text.size()) {
      result += text[i];
      continue;
    }
    if (text[i + 1] == '%') {
      result += '%';
      ++i;
      continue;
    }
    // %N$s, N from 1 to the number of values.
    std::size_t end = i + 1;
    std::size_t index = 0;
    while (end < text.size() && g_ascii_isdigit(text[end])) index = index * 10 + (text[end++] - '0');
    const bool placeholder = end > i + 1 && end + 1 < text.size() && text[end] == '$' && text[end + 1] == 's';
    if (!placeholder || index == 0 || index > values.size()) {
      result += text[i];
      continue;
    }
    result += values.begin()[index - 1];
    i = end + 1;
  }
  return result;
}

std::string number_text(unsigned long n) {
  // Grouped as LC_NUMERIC says (GTK set the locale from the environment):
  // from the right, each group as long as `grouping` says, its last size
  // repeating, none at all after CHAR_MAX.
  const std::string digits = std::to_string(n);
  const lconv* conventions = localeconv();
  const std::string separator = conventions->thousands_sep ? conventions->thousands_sep : "";
  const char* grouping = conventions->grouping ? conventions->grouping : "";
  if (separator.empty() || !*grouping) return digits;
  std::string result;
  std::size_t left = digits.size();
  int size = 0;
  while (left > 0) {
    if (*grouping) size = *grouping++;
    if (size <= 0 || size == CHAR_MAX || static_cast<std::size_t>(size) >= left) break;
    result.insert(0, separator + digits.substr(left - size, size));
    left -= size;
  }
  return digits.substr(0, left) + result;
}

}  // namespace shell::backend::gtk
