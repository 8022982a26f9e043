// Which proxy a probe request goes through, chosen from the environment
// alone (never the desktop's proxy settings), per hop.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/url.h"

namespace lumora::probe {

// Reads one environment variable: nothing when it is not set.
using Environment = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment. Reading it is safe only while no thread changes
// it; the program never does.
Environment process_environment();

// The proxy for a request to `target`, as the environment writes it; ""
// means direct. Pure; never blocks.
//  - REQUEST_METHOD set (a CGI environment, where HTTP_PROXY may come from a
//    request header): direct, whatever else is set.
//  - https targets: HTTPS_PROXY, else https_proxy; http targets: HTTP_PROXY,
//    else http_proxy; either falling back to ALL_PROXY, else all_proxy.
//    A variable set to the empty string counts as not set.
//  - NO_PROXY, else no_proxy: a comma-separated list of host names that go
//    direct; an entry matches the host itself or any name under it, ignoring
//    case, surrounding spaces and a leading dot; "*" matches every host.
std::string select_proxy(const shell::Url& target, const Environment& env);

// Whether `host` is exempt under the NO_PROXY list `list`.
bool host_is_exempt(std::string_view host, std::string_view list);

// Where a proxy that select_proxy() named listens and how it is spoken to.
struct ProxyEndpoint {
  enum class Kind {
    http,    // CONNECT for https targets, absolute-form requests for http
    https,   // the same inside TLS to the proxy, checked against the probe's roots
    socks4,   // the site's name resolved here
    socks4a,  // the site's name resolved by the proxy
    socks5,   // the site's name resolved here
    socks5h,  // the site's name resolved by the proxy
  };
  Kind kind;
  std::string host;  // without brackets
  int port;
  // Credentials written in the proxy's URL, decoded; sent to the proxy.
  std::optional<std::string> user, password;
};

// `proxy` is a URL ("http://user:pw@host:port") or "host:port", which means
// http. Without a port, http and SOCKS proxies listen on 1080 and https
// ones on 443, as is usual for these variables. Nothing when it does not
// parse or names another scheme.
std::optional<ProxyEndpoint> parse_proxy(std::string_view proxy);

}  // namespace lumora::probe
