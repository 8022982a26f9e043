// What a response head means for the exchange: the final answer, a redirect
// to follow, or a failure. Pure; never blocks.
#pragma once

#include <optional>
#include <string>

#include "shell/url.h"

namespace lumora::probe {

inline constexpr int kRedirectLimit = 10;

struct NextStep {
  enum class Kind {
    final_response,  // the exchange is answered
    follow,          // request `target` with GET next
    fail,            // the exchange fails (a redirect to another scheme)
  };
  Kind kind;
  std::optional<shell::Url> target;  // only with follow; never has user-info
};

// The step after a head with `status` and the raw bytes of its Location
// header, if it had one, received for `current`.
//  - 301, 302, 303, 307 and 308 with a Location are followed; other codes
//    are final whatever they carry.
//  - A Location that is not valid UTF-8, or that does not resolve against
//    `current` to a URL with a host, makes the response final.
//  - A Location with a scheme other than http or https fails the exchange.
// Resolution is a browser's: an empty Location names `current` itself, a
// fragment-only one too, and "mailto:" and the like are schemes, not
// relative paths.
NextStep next_step(const shell::Url& current, long status,
                   const std::optional<std::string>& location);

// Whether `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_utf8(std::string_view bytes);

}  // namespace lumora::probe
