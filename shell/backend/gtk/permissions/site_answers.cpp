/*
 * Converts addresses into site origins, origins into text for people, and a kind's stored answers
 * between text and a sorted map.
 */
#include "permissions/site_answers.h"

#include <glib.h>

namespace shell::backend::gtk {
namespace {

int default_port(std::string_view scheme) { return scheme == "https" ? 443 : 80; }

}  // namespace

std::optional<std::string> site_of(const char* uri) {
  if (!uri) return std::nullopt;
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return std::nullopt;
  std::optional<std::string> site;
  const char* host = g_uri_get_host(parsed);
  gchar* scheme = g_ascii_strdown(g_uri_get_scheme(parsed), -1);
  const std::string_view kind(scheme);
  if ((kind == "http" || kind == "https") && host && *host) {
    gchar* lower = g_ascii_strdown(host, -1);
    // GLib gives an IPv6 host without its brackets, so a colon marks one and the brackets are put
    // back, as "[::1]".
    const bool ipv6 = std::string_view(lower).find(':') != std::string_view::npos;
    // g_uri_get_port gives -1 when the address has no port.
    const int port = g_uri_get_port(parsed) > 0 ? g_uri_get_port(parsed) : default_port(kind);
    site = std::string(kind) + "://" + (ipv6 ? "[" : "") + lower + (ipv6 ? "]" : "") + ":" + std::to_string(port);
    g_free(lower);
  }
  g_free(scheme);
  g_uri_unref(parsed);
  return site;
}

std::string site_host_for_people(const std::string& site) {
  const auto start = site.find("://");
  if (start == std::string::npos) return site;
  const std::string scheme = site.substr(0, start);
  std::string host = site.substr(start + 3);
  const auto colon = host.rfind(':');
  if (colon != std::string::npos && host.substr(colon + 1) == std::to_string(default_port(scheme))) {
    host.erase(colon);
  }
  return host;
}

std::map<std::string, SiteAnswer> parse_site_answers(std::string_view text) {
  std::map<std::string, SiteAnswer> answers;
  while (!text.empty()) {
    const auto space = text.find(' ');
    const std::string_view entry = text.substr(0, space);
    // Repeated spaces give empty entries, which the check below skips.
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    const auto equals = entry.rfind('=');
    // The last '=' splits the entry; one at the start would leave no site.
    if (equals == std::string_view::npos || equals == 0) continue;
    const std::string_view site = entry.substr(0, equals);
    const std::string_view word = entry.substr(equals + 1);
    // A later entry for the same site replaces an earlier one.
    if (word == "allow") answers[std::string(site)] = SiteAnswer::Allow;
    if (word == "block") answers[std::string(site)] = SiteAnswer::Block;
  }
  return answers;
}

std::string format_site_answers(const std::map<std::string, SiteAnswer>& answers) {
  std::string text;
  for (const auto& [site, answer] : answers) {
    if (!text.empty()) text += ' ';
    text += site + (answer == SiteAnswer::Allow ? "=allow" : "=block");
  }
  return text;
}

}  // namespace shell::backend::gtk
