// Pastes and drops that the shell carries to the page itself, because the
// engine cannot: WebKitGTK gives a page's `paste` and `drop` events no files
// (since the fix of CVE-2025-13947 it grants no page file access from a
// clipboard or a drop, and it never made a File of a pasted image).
//
// The engine still handles the user's key or drop as always; the shell arms
// the page's helper first (transfer_script.h), reads what the clipboard or
// the drop holds, and delivers it. The helper takes the engine's event and
// dispatches the page's in its place, with the data a browser would give.
// Unlike a browser's, that event is not trusted (`isTrusted` is false),
// and only the top frame's document gets one.
//
// UI thread only.
#pragma once

#include <glib.h>
#include <webkit/webkit.h>

#include <string>
#include <utility>
#include <vector>

namespace shell::backend::gtk {

enum class TransferKind { Paste, Drop };

struct TransferFile {
  std::string name;  // "image.png": no folders
  std::string type;  // its MIME type
  std::string bytes;
};

// What the page's event carries: strings by type ("text/plain") and files.
struct Transfer {
  std::vector<std::pair<std::string, std::string>> strings;
  std::vector<TransferFile> files;
};

// Adds the page's helper to the views of `manager`, in their top frames.
void install_transfer_helper(WebKitUserContentManager* manager);

// Before the engine gets the user's key or drop: the next event of `kind`
// that the engine dispatches in `view`'s top frame is the shell's.
void arm_transfer(WebKitWebView* view, TransferKind kind);

// Hands `transfer` to the page's helper for the armed event; it reaches the
// page only when the engine dispatched that event.
void deliver_transfer(WebKitWebView* view, TransferKind kind, const Transfer& transfer);

}  // namespace shell::backend::gtk
