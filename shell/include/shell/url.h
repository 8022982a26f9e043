// A parsed, absolute URL. Parsing follows RFC 3986 (libcurl's parser), with
// the scheme and the host's percent-encoding normalised; the host's case is
// kept, so compare hosts with equals_ignore_case, never as prefixes.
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
  const std::string& host() const { return host_; }      // may be empty
  std::optional<int> port() const { return port_; }      // only if written
  const std::string& path() const { return path_; }      // "/" at least
  bool has_user_info() const { return has_user_info_; }

  // The same URL without "user:password@".
  Url without_user_info() const;

  bool operator==(const Url& other) const { return text_ == other.text_; }

 private:
  Url() = default;
  std::string text_, scheme_, host_, path_;
  std::optional<int> port_;
  bool has_user_info_ = false;
};

bool equals_ignore_case(std::string_view a, std::string_view b);

}  // namespace shell
