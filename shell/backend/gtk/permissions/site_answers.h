// What a user answered sites that asked for a permission, in the form the
// shell's store keeps it: for each kind, one text of "SITE=allow" and
// "SITE=block" entries separated by spaces, where SITE is a site's origin
// ("https://example.com:443"). Origins hold no spaces or '=' signs, and a
// user can read or delete an entry by hand.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace shell::backend::gtk {

enum class SiteAnswer { Allow, Block };

// The site of an http or https address: scheme, lower-case host and port
// (the scheme's default when the address has none), as
// "https://example.com:443". Nothing for other schemes, addresses without a
// host, or text that does not parse.
std::optional<std::string> site_of(const char* uri);

// The host of a site, as the user knows it: "example.com", with the port
// only when it is not the scheme's default ("127.0.0.1:8080").
std::string site_host_for_people(const std::string& site);

// Entries that do not read as "SITE=allow" or "SITE=block" are skipped.
std::map<std::string, SiteAnswer> parse_site_answers(std::string_view text);
std::string format_site_answers(const std::map<std::string, SiteAnswer>& answers);

}  // namespace shell::backend::gtk
