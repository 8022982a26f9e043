/*
 * Classifies an address by its scheme alone, read off the raw text, and compares two web addresses
 * by site: same_site reduces each through site_of to a lower-case scheme and registrable domain,
 * then compares both parts.
 */
#include "common/addresses.h"

#include <glib.h>
#include <libsoup/soup.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace shell::backend::gtk {

AddressKind kind_of(const char* uri, const LocalOrigin& origin) {
  const char* scheme = uri ? g_uri_peek_scheme(uri) : nullptr;  // interned, lower case
  if (!scheme) return AddressKind::Engine;
  const std::string_view name(scheme);
  // Web is checked before the local scheme, so a local origin whose scheme were http would still
  // give Web.
  if (name == "http" || name == "https") return AddressKind::Web;
  if (name == origin.scheme) return AddressKind::LocalScheme;
  for (const std::string_view engine : {"about", "data", "blob", "javascript", "file"}) {
    if (name == engine) return AddressKind::Engine;
  }
  return AddressKind::OtherScheme;
}

namespace {

struct Site {
  std::string scheme;
  std::string domain;  // registrable, or the whole host, lower case
};

std::optional<Site> site_of(const char* uri) {
  if (!uri) return std::nullopt;
  std::unique_ptr<GUri, decltype(&g_uri_unref)> parsed(g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr), g_uri_unref);
  if (!parsed) return std::nullopt;
  const char* scheme = g_uri_get_scheme(parsed.get());
  const char* host = g_uri_get_host(parsed.get());
  // An address without a host has no site.
  if (!scheme || !host || !*host) return std::nullopt;
  std::string lower_scheme(scheme);
  for (char& c : lower_scheme) c = g_ascii_tolower(c);
  if (lower_scheme != "http" && lower_scheme != "https") return std::nullopt;
  // Lower-cased first, so hosts that differ only in case give one domain.
  std::unique_ptr<char, decltype(&g_free)> lower_host(g_ascii_strdown(host, -1), g_free);
  // An IP address, localhost or a public suffix itself has no registrable
  // domain: the host alone is the site.
  const char* base = soup_tld_get_base_domain(lower_host.get(), nullptr);
  return Site{std::move(lower_scheme), base ? base : lower_host.get()};
}

}  // namespace

bool same_site(const char* uri, const char* page) {
  const auto a = site_of(uri), b = site_of(page);
  // Two addresses that both fail to parse are not one site.
  return a && b && a->scheme == b->scheme && a->domain == b->domain;
}

}  // namespace shell::backend::gtk
