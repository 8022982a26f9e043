#include "exchange.h"

#include <asio/this_coro.hpp>

#include "hop.h"
#include "redirect.h"

namespace lumora::probe {
namespace {

using Clock = std::chrono::steady_clock;

bool cancelled(asio::cancellation_state state) {
  return state.cancelled() != asio::cancellation_type::none;
}

asio::awaitable<bool> exchange(ProbeTarget& target) {
  // The deadline starts now and covers every hop: the question is whether
  // the site answers within 6 seconds, and a chain of slow redirects is no
  // more of an answer than one slow response.
  const Clock::time_point deadline = Clock::now() + kProbeDeadline;

  auto parsed = shell::Url::parse(target.address);
  if (!parsed || parsed->host().empty()) co_return false;
  if (parsed->scheme() != "https" && parsed->scheme() != "http") co_return false;
  shell::Url url = parsed->without_user_info();

  for (int redirects = 0;;) {
    const auto remaining =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (remaining.count() <= 0) co_return false;

    HopRequest request{url, select_proxy(url, target.environment), target.roots,
                       target.connect_to, remaining};
    const HopResult hop = co_await run_hop(std::move(request));
    if (cancelled(co_await asio::this_coro::cancellation_state)) co_return false;
    if (!hop.answered) co_return false;

    NextStep step = next_step(url, hop.status, hop.location);
    switch (step.kind) {
      case NextStep::Kind::final_response:
        co_return true;
      case NextStep::Kind::fail:
        co_return false;
      case NextStep::Kind::follow:
        if (++redirects > kRedirectLimit) co_return false;
        url = std::move(*step.target);
        break;
    }
  }
}

}  // namespace

asio::awaitable<bool> probe_target(ProbeTarget target) {
  try {
    co_return co_await exchange(target);
  } catch (...) {
    // An abandoned probe (Asio throws operation_aborted from the next
    // co_await after a cancellation) or allocation failure: either way the
    // caller learns just "no answer".
    co_return false;
  }
}

}  // namespace lumora::probe
