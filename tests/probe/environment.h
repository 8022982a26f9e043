// An environment of the test's own for the probe's proxy settings, so that
// no test reads or changes the process's.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "proxy.h"

namespace probe_test {

using Env = std::map<std::string, std::string>;

inline lumora::probe::Environment environment(Env env) {
  return [env = std::move(env)](std::string_view name) -> std::optional<std::string> {
    const auto it = env.find(std::string(name));
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
}

}  // namespace probe_test
