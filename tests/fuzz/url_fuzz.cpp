// shell::Url, as the probe uses it for its own address and every redirect's
// target: what parses serializes to text that parses again to the same URL,
// and nothing the probe writes on the wire from it (request target, Host,
// the absolute form for a proxy) can hold a CR, LF or space.
#include <cstddef>
#include <cstdint>

#include "check.h"
#include "shell/url.h"

namespace {

void check_url(const shell::Url& url) {
  const auto again = shell::Url::parse(url.str());
  FUZZ_CHECK(again);
  FUZZ_CHECK(*again == url);
  FUZZ_CHECK(again->scheme() == url.scheme() && again->host() == url.host() && again->port() == url.port() &&
             again->path() == url.path() && again->query() == url.query() &&
             again->has_user_info() == url.has_user_info());

  for (const char c : url.scheme()) FUZZ_CHECK(!(c >= 'A' && c <= 'Z'));
  FUZZ_CHECK(!url.path().empty() && url.path().front() == '/');
  if (url.port()) FUZZ_CHECK(*url.port() >= 0 && *url.port() <= 65535);
  FUZZ_CHECK(fuzz::one_token(url.str()));
  FUZZ_CHECK(fuzz::one_token(url.host()));
  FUZZ_CHECK(fuzz::one_token(url.path()));
  if (url.query()) FUZZ_CHECK(fuzz::one_token(*url.query()));

  const shell::Url bare = url.without_user_info();
  FUZZ_CHECK(!bare.has_user_info());
  FUZZ_CHECK(bare.host() == url.host() && bare.path() == url.path() && bare.query() == url.query());
  const auto bare_again = shell::Url::parse(bare.str());
  FUZZ_CHECK(bare_again && *bare_again == bare);
}

}  // namespace

// The input is a URL, or a base URL, a NUL and a reference to resolve
// against it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Fields fields(data, size);
  const std::string_view first = fields.next();
  const auto url = shell::Url::parse(first);
  if (url) check_url(*url);
  if (url && !fields.rest().empty()) {
    if (const auto resolved = url->resolve(fields.rest())) check_url(*resolved);
  }
  return 0;
}
