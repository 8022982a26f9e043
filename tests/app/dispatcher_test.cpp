// The dispatcher takes retry_connection and nothing else, and answers every
// call it takes through the shared runtime.
#include <gtest/gtest.h>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <future>
#include <mutex>
#include <vector>

#include "dispatcher.h"

namespace {

// Shared with the replies, which may still be finishing on a worker when the
// test has seen the last answer.
struct Answers : std::enable_shared_from_this<Answers> {
  // The lock guards received and all_in, because replies may arrive on runtime worker threads.
  std::mutex lock;
  std::vector<std::pair<bool, std::string>> received;
  std::promise<void> all_in;
  // all_in is fulfilled once exactly this many replies have arrived.
  std::size_t expected = 0;

  explicit Answers(std::size_t count) : expected(count) {}

  // The callback holds a shared_ptr obtained from shared_from_this(). Answers must therefore
  // already be owned by a shared_ptr (make_shared) before reply() is called, and it then stays
  // alive until the last reply has run.
  shell::Reply reply() {
    return shell::Reply(
        [self = shared_from_this()](bool resolved, std::string payload) {
          std::lock_guard guard(self->lock);
          self->received.emplace_back(resolved, std::move(payload));
          if (self->received.size() == self->expected) self->all_in.set_value();
        },
        "command not found");
  }
};

// The window and app handles are null. The commands given to make_dispatcher here ignore their
// AppHandle.
shell::Invoke call(std::string name, shell::Reply reply) {
  return shell::Invoke{std::move(name), "{}", shell::Window(nullptr, nullptr), shell::AppHandle(nullptr),
                       std::move(reply)};
}

TEST(Dispatcher, TakesOnlyTheExactCommandName) {
  const std::pair<const char*, bool> cases[] = {
      {"retry_connection", true},   {"Retry_connection", false}, {"RETRY_CONNECTION", false},
      {"retry_connection ", false}, {" retry_connection", false}, {"retry_connectio", false},
      {"retry_connectionx", false}, {"retry", false},             {"", false},
  };
  int commands_run = 0;
  auto dispatcher = lumora::make_dispatcher([&](shell::AppHandle) -> asio::awaitable<bool> {
    ++commands_run;
    co_return true;
  });
  for (const auto& [name, taken] : cases) {
    auto answers = std::make_shared<Answers>(1);
    EXPECT_EQ(dispatcher(call(name, answers->reply())), taken) << '"' << name << '"';
    // Rejected calls are replied to as well, so every case waits for its single reply before
    // reading it.
    ASSERT_EQ(answers->all_in.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // A call not taken is rejected to the page; a taken one gets the answer.
    std::lock_guard guard(answers->lock);
    // .first is the resolved flag of the reply.
    EXPECT_EQ(answers->received[0].first, taken) << '"' << name << '"';
  }
  // The 17 characters include a trailing NUL. The name matches only when compared by its full
  // length, not up to the first NUL.
  const std::string with_nul("retry_connection\0", 17);
  auto answers = std::make_shared<Answers>(1);
  EXPECT_FALSE(dispatcher(call(with_nul, answers->reply())));
  // Only the one exact name in the cases ran the command; the NUL-suffixed name did not.
  EXPECT_EQ(commands_run, 1);
}

TEST(Dispatcher, AnswersEveryCallOfAQuickSuccessionOnItsOwnTask) {
  constexpr int kCalls = 50;
  auto answers = std::make_shared<Answers>(kCalls);
  std::atomic<int> running = 0, most_at_once = 0;
  auto dispatcher = lumora::make_dispatcher([&](shell::AppHandle) -> asio::awaitable<bool> {
    const int now = ++running;
    // This is a lock-free maximum. On failure compare_exchange_weak reloads seen, and the loop
    // ends once seen is at least now.
    for (int seen = most_at_once; now > seen && !most_at_once.compare_exchange_weak(seen, now);) {
    }
    asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(100));
    co_await timer.async_wait(asio::use_awaitable);
    --running;
    co_return false;
  });
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kCalls; ++i) {
    ASSERT_TRUE(dispatcher(call("retry_connection", answers->reply())));
  }
  // The dispatcher hands each call over without waiting for it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  ASSERT_EQ(answers->all_in.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  std::lock_guard guard(answers->lock);
  for (const auto& [resolved, payload] : answers->received) {
    EXPECT_TRUE(resolved);
    // A taken call resolves, and the command's false result reaches the page as the text "false".
    EXPECT_EQ(payload, "false");
  }
  EXPECT_GT(most_at_once, 1) << "calls were run one after another";
}

}  // namespace
