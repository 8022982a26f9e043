/*
 * Decides whether an address belongs to the local origin by parsing it, then comparing the scheme
 * exactly and the host ignoring case.
 */
#include "platform.h"
#include "shell/url.h"

namespace shell::backend {

// A null or unparsable uri is never contained.
bool LocalOrigin::contains(const char* uri) const {
  const auto url = uri ? Url::parse(uri) : std::nullopt;
  return url && url->scheme() == scheme && equals_ignore_case(url->host(), host);
}

}  // namespace shell::backend
