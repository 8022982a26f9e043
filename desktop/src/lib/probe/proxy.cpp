#include "proxy.h"

#include <cstdlib>

#include <glib.h>

#include "text.h"

namespace lumora::probe {
namespace {

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// A host as written in a URL or a list, in the form they are compared in:
// brackets of an IPv6 literal and a final dot of a fully qualified name do
// not change which host it is.
std::string_view comparable_host(std::string_view host) {
  host = without_brackets(host);
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  return host;
}

// The first of `names` that is set to something other than "".
std::optional<std::string> first_set(const Environment& env,
                                     std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names) {
    if (auto value = env(name); value && !value->empty()) return value;
  }
  return std::nullopt;
}

}  // namespace

Environment process_environment() {
  return [](std::string_view name) -> std::optional<std::string> {
    // The name is copied because std::getenv needs a null-terminated string, and a string_view
    // need not end in one.
    const std::string key(name);
    const char* value = std::getenv(key.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

bool host_is_exempt(std::string_view host, std::string_view list) {
  host = comparable_host(host);
  // Entries are taken one at a time up to each comma, and empty ones, as in "a,,b", are skipped.
  // For host "api.example.com", the entry ".example.com" becomes "example.com"; its tail matches
  // and the character before it is a dot, so the host is exempt. The entry "ample.com" also
  // matches the tail, but 'x' precedes it, so it does not exempt the host.
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    std::string_view entry = trim(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    if (entry == "*") return true;
    if (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
    entry = comparable_host(entry);
    if (entry.empty() || entry.size() > host.size()) continue;
    const std::string_view tail = host.substr(host.size() - entry.size());
    const bool whole = entry.size() == host.size();
    if (same_ignoring_case(tail, entry) && (whole || host[host.size() - entry.size() - 1] == '.')) {
      return true;
    }
  }
  return false;
}

std::string select_proxy(const shell::Url& target, const Environment& env) {
  // Being set is enough here, so REQUEST_METHOD set to "" still means direct, unlike the variables
  // read through first_set.
  if (env("REQUEST_METHOD")) return "";
  std::optional<std::string> proxy;
  if (target.scheme() == "https") {
    proxy = first_set(env, {"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"});
  } else if (target.scheme() == "http") {
    proxy = first_set(env, {"HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"});
  }
  // A scheme other than http or https leaves proxy unset, so such a target always goes direct.
  if (!proxy) return "";
  const auto exempt = first_set(env, {"NO_PROXY", "no_proxy"});
  if (exempt && host_is_exempt(target.host(), *exempt)) return "";
  return *proxy;
}

std::optional<ProxyEndpoint> parse_proxy(std::string_view proxy) {
  std::string text(proxy);
  if (text.find("://") == std::string::npos) text = "http://" + text;
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_HAS_PASSWORD, nullptr);
  if (uri == nullptr) return std::nullopt;
  std::optional<ProxyEndpoint> endpoint;
  const std::string scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  const struct {
    const char* scheme;
    ProxyEndpoint::Kind kind;
    int default_port;
  } kKinds[] = {
      {"http", ProxyEndpoint::Kind::http, 1080},       {"https", ProxyEndpoint::Kind::https, 443},
      {"socks4", ProxyEndpoint::Kind::socks4, 1080},   {"socks4a", ProxyEndpoint::Kind::socks4a, 1080},
      {"socks5", ProxyEndpoint::Kind::socks5, 1080},   {"socks5h", ProxyEndpoint::Kind::socks5h, 1080},
  };
  for (const auto& kind : kKinds) {
    // A missing or empty host rejects the proxy, and so does a scheme not in the table; either way
    // endpoint stays empty.
    if (scheme != kind.scheme || host == nullptr || *host == '\0') continue;
    const int port = g_uri_get_port(uri);
    // When no port is written, g_uri_get_port gives a value that is not positive, and the scheme's
    // default port is used.
    endpoint = ProxyEndpoint{kind.kind, host, port > 0 ? port : kind.default_port, {}, {}};
    if (const char* user = g_uri_get_user(uri)) endpoint->user = user;
    if (const char* password = g_uri_get_password(uri)) endpoint->password = password;
  }
  g_uri_unref(uri);
  return endpoint;
}

}  // namespace lumora::probe
