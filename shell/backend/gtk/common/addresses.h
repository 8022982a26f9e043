// What kind of address a URI is, decided once for the whole shell: the
// guard, the navigation policy, popups, the permissions and the failed-load
// path all ask here. By the scheme alone, read off the text: an address that
// does not parse as a URL still has a kind. (Whether an address of the local
// scheme is a local page, of the local origin's host, is
// LocalOrigin::contains.)
#pragma once

#include "platform.h"

namespace shell::backend::gtk {

enum class AddressKind {
  Web,          // http or https: a page a view may show, or the browser may
  LocalScheme,  // the local pages' scheme (the guard decides where it may go)
  Engine,       // what the engine resolves by itself: about:, data:, blob:,
                // javascript:, file:, or no scheme at all; never handed out
  OtherScheme,  // anything else: never shown in a view, only handed out
};

AddressKind kind_of(const char* uri, const LocalOrigin& origin);

// Whether `uri` belongs to the same site as the page at `page`: both http or
// both https, on the same registrable domain by the public suffix list
// (app.example.com and docs.example.com are one site, example.com and
// example.org two, as are a.github.io and b.github.io), or on the same host
// where there is no such domain (an IP address, localhost). Ports do not
// count, as for the web's own same-site rule. False when either does not
// parse or is no web address.
bool same_site(const char* uri, const char* page);

}  // namespace shell::backend::gtk
