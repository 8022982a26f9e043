// The redirect step: whatever a Location holds, a followed target is an
// http(s) URL with a host and no user-info, and nothing of it that the
// next request writes can hold a CR, LF or space; the UTF-8 check agrees
// with GLib's.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "check.h"
#include "redirect.h"

namespace {

const char* const kBases[] = {
    "https://site.test/auth/login",
    "https://site.test/a/b/c?x=1#top",
    "http://127.0.0.1:8080/",
    "https://[::1]:8443/p?q",
    "https://user:secret@site.test/",
};
const long kStatuses[] = {301, 302, 303, 307, 308, 200, 300, 304};

}  // namespace

// The input: one byte choosing the base, one the status, one whether a
// Location came at all, then the Location's raw bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const auto base = shell::Url::parse(kBases[data[0] % std::size(kBases)]);
  FUZZ_CHECK(base);
  const long status = kStatuses[data[1] % std::size(kStatuses)];
  const std::string bytes(reinterpret_cast<const char*>(data + 3), size - 3);
  const std::optional<std::string> location = data[2] & 1 ? std::optional(bytes) : std::nullopt;

  if (bytes.find('\0') == std::string::npos) {
    FUZZ_CHECK(lumora::probe::is_utf8(bytes) == static_cast<bool>(g_utf8_validate(bytes.data(), bytes.size(), nullptr)));
  }

  const lumora::probe::NextStep step = lumora::probe::next_step(*base, status, location);
  using Kind = lumora::probe::NextStep::Kind;
  FUZZ_CHECK(step.target.has_value() == (step.kind == Kind::follow));
  if (step.kind != Kind::final_response) FUZZ_CHECK(location && status != 200 && status != 300 && status != 304);
  if (step.kind != Kind::follow) return 0;

  const shell::Url& target = *step.target;
  FUZZ_CHECK(target.scheme() == "http" || target.scheme() == "https");
  FUZZ_CHECK(!target.host().empty());
  FUZZ_CHECK(!target.has_user_info());
  FUZZ_CHECK(fuzz::one_token(target.str()));
  FUZZ_CHECK(fuzz::one_token(target.host()));
  FUZZ_CHECK(fuzz::one_token(target.path()));
  if (target.query()) FUZZ_CHECK(fuzz::one_token(*target.query()));
  const auto again = shell::Url::parse(target.str());
  FUZZ_CHECK(again && *again == target);
  return 0;
}
