/*
 * Tests the pure name rules for downloads. A suggested name becomes one bounded, valid UTF-8 file
 * name in the folder, and a number goes before its extension. A hidden partial-file template is
 * made, and only files of exactly that form are recognised back. A download folder is chosen that
 * is never the home folder itself. Each test walks a table of cases and labels any failure with
 * the case.
 */
#include "downloads/download_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using shell::backend::gtk::download_folder_for;
using shell::backend::gtk::kMaxFileNameBytes;
using shell::backend::gtk::numbered_download_name;
using shell::backend::gtk::partial_download_of;
using shell::backend::gtk::partial_download_template;
using shell::backend::gtk::safe_download_name;

// Reads the sequence length from the lead byte's high bits: under 0x80 is 1 byte, 110xxxxx is 2,
// 1110xxxx is 3 and 11110xxx is 4. It then requires each following byte to be 10xxxxxx. For "é"
// (C3 A9), C3 >> 5 is 6, giving 2 bytes, and A9 & 0xC0 is 0x80.
bool is_utf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

TEST(SafeDownloadName, MakesEverySuggestionOnePlainNameInTheFolder) {
  using namespace std::string_literals;
  struct Case {
    const char* what;
    std::string suggested;
    std::string saved;
  };
  // Path parts and leading dots are cut, and trailing dots and spaces are trimmed. Each control
  // character or stray byte becomes one "_", so three bytes of a lone surrogate give "___".
  // Invisible format characters are dropped, and a name left empty becomes "download". The s
  // suffix keeps the bytes after the NUL in that case.
  const Case cases[] = {
      {"a plain name", "report.pdf", "report.pdf"},
      {"spaces and Unicode", "Café menu 2024.txt", "Café menu 2024.txt"},
      {"a path up and into the home folder", "../../.bashrc", "bashrc"},
      {"an absolute path", "/etc/passwd", "passwd"},
      {"a Windows path", "C:\\Users\\me\\evil.bat", "evil.bat"},
      {"the parent folder", "..", "download"},
      {"the folder itself", ".", "download"},
      {"a path that ends in a slash", "folder/", "download"},
      {"nothing at all", "", "download"},
      {"only spaces and dots", " . .. ", "download"},
      {"a hidden name", ".profile", "profile"},
      {"trailing dots and spaces", "notes.txt. . ", "notes.txt"},
      {"a NUL inside", "evil\0.sh"s, "evil_.sh"},
      {"a newline inside", "two\nlines.txt", "two_lines.txt"},
      {"a carriage return and a tab", "a\r\tb.txt", "a__b.txt"},
      {"DEL and a C1 control",
       "a\x7f"
       "b\xc2\x85"
       "c.txt",
       "a_b_c.txt"},
      {"a right-to-left override that disguises the extension", "photo\xe2\x80\xaegpj.exe", "photogpj.exe"},
      {"a zero-width space", "in\xe2\x80\x8bvoice.pdf", "invoice.pdf"},
      {"bytes that are not UTF-8", "bad\xff\xfe.bin", "bad__.bin"},
      {"an overlong slash",
       "a\xc0\xaf"
       "b",
       "a__b"},
      {"a lone surrogate", "a\xed\xa0\x80z", "a___z"},
      {"a truncated sequence at the end", "name\xe2\x82", "name__"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(safe_download_name(c.suggested), c.saved) << c.what;
  }
}

TEST(SafeDownloadName, BoundsLongNamesKeepingTheExtension) {
  struct Case {
    const char* what;
    std::string suggested;
    std::string ends_with;
  };
  const std::string e_acute = "\xc3\xa9";  // two bytes
  std::string accented;
  // 5000 two-byte letters are 10000 bytes.
  for (int i = 0; i < 5000; ++i) accented += e_acute;
  const Case cases[] = {
      {"10 000 letters", std::string(10000, 'a'), "aaaa"},
      {"10 000 letters and an extension", std::string(10000, 'a') + ".pdf", "a.pdf"},
      {"a double extension", std::string(10000, 'a') + ".tar.gz", "a.tar.gz"},
      {"two-byte letters cut on a boundary", accented + ".txt", e_acute + ".txt"},
      {"a long tail after the last dot is no extension", "x." + std::string(10000, 'b'), "bbbb"},
  };
  for (const Case& c : cases) {
    const std::string saved = safe_download_name(c.suggested);
    EXPECT_LE(saved.size(), kMaxFileNameBytes) << c.what;
    // One byte below the limit is allowed, because a cut that would split a two-byte letter must
    // stop one byte short.
    EXPECT_GE(saved.size(), kMaxFileNameBytes - 1) << c.what;
    // Every saved name here is near the limit, so the last 12 bytes always exist.
    EXPECT_TRUE(saved.ends_with(c.ends_with)) << c.what << ": " << saved.substr(saved.size() - 12);
    EXPECT_TRUE(is_utf8(saved)) << c.what;
    // A name already safe must come back unchanged.
    EXPECT_EQ(safe_download_name(saved), saved) << c.what << ": a safe name stays as it is";
  }
}

// The number goes before the whole extension, so ".tar.gz" stays together, but a name made only of
// extensions keeps its first part. A "tail" containing spaces is no extension, and n = 0 leaves
// the name as it is.
TEST(NumberedDownloadName, PutsTheNumberBeforeTheExtension) {
  struct Case {
    std::string name;
    unsigned n;
    std::string numbered;
  };
  const Case cases[] = {
      {"report.pdf", 0, "report.pdf"},
      {"report.pdf", 1, "report (1).pdf"},
      {"report.pdf", 12, "report (12).pdf"},
      {"archive.tar.gz", 2, "archive (2).tar.gz"},
      {"tar.gz", 1, "tar (1).gz"},
      {"README", 3, "README (3)"},
      {"notes.from the meeting", 1, "notes.from the meeting (1)"},
      {"v1.2.3.zip", 1, "v1.2.3 (1).zip"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(numbered_download_name(c.name, c.n), c.numbered) << c.name << " " << c.n;
  }
  // This name is already at the limit, so adding " (1234)" must shorten the name part while
  // keeping ".pdf".
  const std::string longest = safe_download_name(std::string(10000, 'a') + ".pdf");
  const std::string numbered = numbered_download_name(longest, 1234);
  EXPECT_LE(numbered.size(), kMaxFileNameBytes);
  EXPECT_TRUE(numbered.ends_with("a (1234).pdf")) << numbered;
}

// The partial file is a dot, the name, and ".part-" followed by six X's for g_mkstemp to fill. Its
// length must leave room for the 11 bytes of ".wkdownload" that the engine adds.
TEST(PartialDownloadTemplate, IsHiddenAndLeavesRoomForTheEnginesSuffix) {
  EXPECT_EQ(partial_download_template("report.pdf"), ".report.pdf.part-XXXXXX");
  const std::string longest = partial_download_template(safe_download_name(std::string(10000, 'a')));
  EXPECT_TRUE(longest.starts_with(".aaaa"));
  EXPECT_TRUE(longest.ends_with(".part-XXXXXX"));
  EXPECT_LE(longest.size() + std::string(".wkdownload").size(), kMaxFileNameBytes);
}

// Recognised files are hidden, have a name without a leading dot, and end in ".part-" plus exactly
// six letters or digits. Optionally one ".wkdownload" follows, which is stripped from the result.
TEST(PartialDownloadOf, TheShellsOwnHiddenFilesAndNothingElse) {
  struct Case {
    const char* file;
    const char* partial;  // null: not one of the shell's
  };
  const Case cases[] = {
      {".report.pdf.part-a1B2c3", ".report.pdf.part-a1B2c3"},
      {".report.pdf.part-a1B2c3.wkdownload", ".report.pdf.part-a1B2c3"},
      {".x.part-ZZZZZZ", ".x.part-ZZZZZZ"},
      {"report.pdf", nullptr},
      {"report.pdf.part", nullptr},  // another program's
      {".report.pdf.part", nullptr},
      {"report.pdf.part-a1B2c3", nullptr},    // not hidden
      {".part-a1B2c3", nullptr},              // no name
      {"..report.part-a1B2c3", nullptr},      // a safe name has no leading dot
      {".report.pdf.part-a1B2c", nullptr},    // five
      {".report.pdf.part-a1B2c3d", nullptr},  // seven
      {".report.pdf.part-a1_2c3", nullptr},
      {".report.pdf.part-a1B2c3.wkdownload.wkdownload", nullptr},
      {".report.pdf.wkdownload", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const auto partial = partial_download_of(c.file);
    if (c.partial) {
      EXPECT_EQ(partial, std::optional<std::string>(c.partial)) << c.file;
    } else {
      EXPECT_FALSE(partial) << c.file << " gave " << partial.value_or("");
    }
  }
  // What the template makes, once g_mkstemp has filled it.
  std::string made = partial_download_template("notes.txt");
  // Fills the six X's as g_mkstemp would.
  made.replace(made.size() - 6, 6, "Q7w2Zx");
  EXPECT_EQ(partial_download_of(made), std::optional<std::string>(made));
}

// A trailing slash is dropped. An unset, empty or relative value, or one naming home itself, falls
// back to home + "/Downloads", and a home of "/" gives "/Downloads" with no doubled slash.
TEST(DownloadFolderFor, NeverTheHomeFolderItself) {
  struct Case {
    const char* what;
    const char* xdg;
    std::string home;
    std::string folder;
  };
  const Case cases[] = {
      {"the user's folder", "/home/me/Téléchargements", "/home/me", "/home/me/Téléchargements"},
      {"a folder elsewhere", "/data/incoming/", "/home/me", "/data/incoming"},
      {"unset", nullptr, "/home/me", "/home/me/Downloads"},
      {"empty", "", "/home/me", "/home/me/Downloads"},
      {"the home folder", "/home/me", "/home/me", "/home/me/Downloads"},
      {"the home folder with a slash", "/home/me/", "/home/me", "/home/me/Downloads"},
      {"a relative path", "Downloads", "/home/me", "/home/me/Downloads"},
      {"a home of /", nullptr, "/", "/Downloads"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(download_folder_for(c.xdg, c.home), c.folder) << c.what;
  }
}

}  // namespace
