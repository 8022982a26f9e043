// A parsed, absolute URL with an authority ("scheme://host/..."). Parsing
// and resolution follow RFC 3986 (GLib's GUri): dot segments are removed, an
// empty path is "/", the scheme is lower-cased and the host's
// percent-encoding decoded. Other escapes are kept as written; spaces and
// non-ASCII bytes are percent-encoded, control characters never parse. The
// host's case is kept, so compare hosts with equals_ignore_case, never as
// prefixes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell {

class Url {
 public:
  // An absolute URL of any scheme; nothing when `text` does not parse or has
  // no scheme.
  static std::optional<Url> parse(std::string_view text);

  // `reference` resolved against this URL as a base (as a browser resolves a
  // link or a Location header); nothing when it does not resolve.
  std::optional<Url> resolve(std::string_view reference) const;

  const std::string& str() const { return text_; }
  const std::string& scheme() const { return scheme_; }  // lower case
  const std::string& host() const { return host_; }      // empty in file URLs only
  std::optional<int> port() const { return port_; }      // only if written
  const std::string& path() const { return path_; }      // "/" at least
  // As written, without the "?"; present, if empty, whenever there is a "?".
  const std::optional<std::string>& query() const { return query_; }
  bool has_user_info() const { return user_info_.has_value(); }

  // The same URL without "user:password@".
  Url without_user_info() const;

  bool operator==(const Url& other) const { return text_ == other.text_; }

 private:
  Url() = default;
  // `reference` parsed alone (no base) or resolved against `base`.
  static std::optional<Url> parse_relative(const Url* base, std::string_view reference);
  void compose();  // text_ from the parts

  std::string text_, scheme_, host_, path_;
  std::optional<int> port_;
  std::optional<std::string> user_info_, query_, fragment_;
};

bool equals_ignore_case(std::string_view a, std::string_view b);

}  // namespace shell
