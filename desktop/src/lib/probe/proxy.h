// Which proxy a probe request goes through, chosen from the environment.
//
// libcurl's own reading of the environment differs from ours (it never reads
// upper-case HTTP_PROXY, prefers lower case and ignores REQUEST_METHOD), so
// the probe chooses for itself, per hop, and hands libcurl the answer.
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

// The proxy for a request to `target`, as libcurl's CURLOPT_PROXY takes it;
// "" means direct. Pure; never blocks.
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

}  // namespace lumora::probe
