// The names and the folder a download is saved under, as pure functions of
// what the site and the environment say. A site's suggested name is hostile
// input: whatever it holds, the result is one plain file name inside the
// download folder, never a path, never hidden, never empty, never longer
// than a file system takes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace shell::backend::gtk {

// The longest file name (in bytes) that Linux file systems take.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// The name to save `suggested` under: its last path component (after '/' or
// '\\'), with invalid UTF-8 and control characters (NUL, newline, DEL, C1)
// made '_', invisible direction and format marks dropped (they could make
// "exe.txt" read as "txt.exe"), leading dots and spaces and trailing dots
// and spaces removed, "download" when nothing is left, and cut to
// kMaxFileNameBytes on a character boundary, keeping the extension.
std::string safe_download_name(std::string_view suggested);

// `name` (a safe name) with " (n)" before its extension ("a.tar.gz" gives
// "a (2).tar.gz"); `name` itself for n == 0. Still within kMaxFileNameBytes.
std::string numbered_download_name(std::string_view name, unsigned n);

// The template, for g_mkstemp, of the hidden file a download of `name` is
// written to until it is complete: ".NAME.part-XXXXXX", short enough that
// the engine's own suffix still fits.
std::string partial_download_template(std::string_view name);

// The engine writes a download to its destination plus this, and moves it
// there once it is complete.
inline constexpr std::string_view kEngineSuffix = ".wkdownload";

// The name of the partial file when `file_name` is one that a download of
// the shell's leaves in its folder: a partial file ".NAME.part-XXXXXX" as
// partial_download_template makes it (six letters or digits for the Xs), or
// the engine's file beside one (the same plus kEngineSuffix). Nothing for
// any other file, such as another program's "NAME.part".
std::optional<std::string> partial_download_of(std::string_view file_name);

// The folder downloads go to: the user's download folder `xdg` (may be
// null) unless it is unset, relative, or the home folder itself, where
// files would mix with the user's settings; otherwise HOME/Downloads.
std::string download_folder_for(const char* xdg, std::string_view home);

}  // namespace shell::backend::gtk
