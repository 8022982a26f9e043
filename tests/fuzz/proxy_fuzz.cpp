// The proxy settings as the environment may hold them: the chosen proxy is
// one of the variables' values or none, the NO_PROXY matcher ignores case,
// empty entries and the order of entries, and a proxy that parses names a
// host and a usable port.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "check.h"
#include "proxy.h"

namespace {

using lumora::probe::host_is_exempt;

std::string ascii_upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return upper;
}

const char* const kVariables[] = {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy", "ALL_PROXY",
                                  "all_proxy",   "NO_PROXY",    "no_proxy",   "REQUEST_METHOD"};

}  // namespace

// The input: a host, a NUL, a NO_PROXY list, a NUL, a proxy URL, a NUL, one
// byte whose bits say which variables are set (each to the proxy URL, the
// NO_PROXY ones to the list), a NUL and a target URL.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Fields fields(data, size);
  const std::string host(fields.next()), list(fields.next()), proxy(fields.next());
  const std::string_view which = fields.next();
  const std::string target_text(fields.rest());

  const bool exempt = host_is_exempt(host, list);
  FUZZ_CHECK(host_is_exempt(host, "," + list + ",") == exempt);
  FUZZ_CHECK(host_is_exempt(ascii_upper(host), list) == exempt);
  FUZZ_CHECK(host_is_exempt(host, ascii_upper(list)) == exempt);
  FUZZ_CHECK(host_is_exempt(host, "*"));
  if (const auto comma = list.find(','); comma != std::string::npos) {
    const std::string swapped = list.substr(comma + 1) + "," + list.substr(0, comma);
    FUZZ_CHECK(host_is_exempt(host, swapped) == exempt);
  }

  if (const auto endpoint = lumora::probe::parse_proxy(proxy)) {
    FUZZ_CHECK(!endpoint->host.empty());
    FUZZ_CHECK(endpoint->port > 0 && endpoint->port <= 65535);
    FUZZ_CHECK(endpoint->host.front() != '[');
  }

  std::map<std::string, std::string> env;
  const unsigned bits = which.empty() ? 0 : static_cast<unsigned char>(which[0]) | (which.size() > 1 ? 0x100 : 0);
  for (std::size_t i = 0; i < std::size(kVariables); ++i) {
    if (!(bits & (1u << i))) continue;
    const std::string name = kVariables[i];
    env[name] = name.find("NO_") == 0 || name.find("no_") == 0 ? list : proxy;
  }
  const auto target = shell::Url::parse(target_text);
  if (!target) return 0;
  const std::string chosen = lumora::probe::select_proxy(*target, [&](std::string_view name) {
    const auto it = env.find(std::string(name));
    return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
  });
  FUZZ_CHECK(chosen.empty() || chosen == proxy);
  if (env.count("REQUEST_METHOD")) FUZZ_CHECK(chosen.empty());
  if (target->scheme() != "http" && target->scheme() != "https") FUZZ_CHECK(chosen.empty());
  return 0;
}
