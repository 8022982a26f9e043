#include "transfer.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/use_awaitable.hpp>

#include "shell/fatal.h"

namespace lumora::probe {
namespace {

// How long a transfer thread sleeps when nothing is due; new work and
// cancellations wake it at once.
constexpr int kIdleWaitMs = 60'000;

// The caller's side of one transfer, type-erased because the completion
// handler's type depends on how the caller awaits.
class Completion {
 public:
  virtual ~Completion() = default;
  // Called once, on the transfer thread; the handler runs on its own
  // executor, never on the transfer thread.
  virtual void complete(CURLcode result) = 0;
};

template <typename Handler>
class HandlerCompletion final : public Completion {
 public:
  explicit HandlerCompletion(Handler handler)
      : work_(asio::prefer(asio::get_associated_executor(handler),
                           asio::execution::outstanding_work.tracked)),
        handler_(std::move(handler)) {}

  void complete(CURLcode result) override {
    asio::post(work_, [handler = std::move(handler_), result]() mutable {
      asio::get_associated_cancellation_slot(handler).clear();
      std::move(handler)(result);
    });
  }

 private:
  // Keeps the caller's executor from running out of work while the
  // transfer is away on a transfer thread.
  std::decay_t<decltype(asio::prefer(std::declval<asio::associated_executor_t<Handler>>(),
                                     asio::execution::outstanding_work.tracked))>
      work_;
  Handler handler_;
};

struct Transfer {
  std::uint64_t id = 0;
  EasyHandle easy;
  std::shared_ptr<void> keep_alive;
  std::unique_ptr<Completion> completion;
  // Set by a cancellation that may arrive before the transfer is started.
  std::shared_ptr<std::atomic<bool>> cancelled;
};

// One transfer thread and its multi handle. Everything but the inbox is
// touched by that thread alone.
class Driver {
 public:
  Driver() : multi_(curl_multi_init()) {
    if (multi_ == nullptr) shell::fatal("cannot create a libcurl multi handle");
    // Detached and never destroyed: the process ends without waiting for
    // transfers in flight, like the runtime's own workers.
    std::thread([this] { loop(); }).detach();
  }

  void submit(std::unique_ptr<Transfer> transfer) {
    {
      std::lock_guard lock(mutex_);
      incoming_.push_back(std::move(transfer));
    }
    curl_multi_wakeup(multi_);
  }

  void cancel(std::uint64_t id) {
    {
      std::lock_guard lock(mutex_);
      cancels_.push_back(id);
    }
    curl_multi_wakeup(multi_);
  }

 private:
  void loop() {
    std::vector<std::unique_ptr<Transfer>> incoming;
    std::vector<std::uint64_t> cancels;
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        incoming.swap(incoming_);
        cancels.swap(cancels_);
      }
      for (auto& transfer : incoming) start(std::move(transfer));
      incoming.clear();
      for (const std::uint64_t id : cancels) finish(id, CURLE_ABORTED_BY_CALLBACK);
      cancels.clear();

      int running = 0;
      curl_multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        // The message dies with the handle's removal; take what is needed first.
        const CURLcode result = message->data.result;
        Transfer* transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        if (transfer != nullptr) finish(transfer->id, result);
      }
      curl_multi_poll(multi_, nullptr, 0, kIdleWaitMs, nullptr);
    }
  }

  void start(std::unique_ptr<Transfer> transfer) {
    if (transfer->cancelled->load()) return complete(std::move(transfer), CURLE_ABORTED_BY_CALLBACK);
    curl_easy_setopt(transfer->easy.get(), CURLOPT_PRIVATE, transfer.get());
    if (curl_multi_add_handle(multi_, transfer->easy.get()) != CURLM_OK) {
      return complete(std::move(transfer), CURLE_FAILED_INIT);
    }
    const std::uint64_t id = transfer->id;
    active_.emplace(id, std::move(transfer));
  }

  // Ends transfer `id` if it is still running; a cancellation that comes
  // after the end finds nothing.
  void finish(std::uint64_t id, CURLcode result) {
    auto node = active_.extract(id);
    if (node.empty()) return;
    // With CURLOPT_QUICK_EXIT this does not wait for a resolver thread that
    // is stuck in a lookup; the thread is left to end on its own.
    curl_multi_remove_handle(multi_, node.mapped()->easy.get());
    complete(std::move(node.mapped()), result);
  }

  static void complete(std::unique_ptr<Transfer> transfer, CURLcode result) {
    auto completion = std::move(transfer->completion);
    transfer.reset();  // the handle and what its callbacks use, before the caller resumes
    completion->complete(result);
  }

  CURLM* const multi_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Transfer>> incoming_;  // guarded by mutex_
  std::vector<std::uint64_t> cancels_;               // guarded by mutex_
  std::unordered_map<std::uint64_t, std::unique_ptr<Transfer>> active_;
};

void global_setup() {
  static const bool done = [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) shell::fatal("cannot initialise libcurl");
    // Each probe in flight holds a socket, and a name lookup holds two more;
    // the default soft limit of 1024 descriptors would cap how many probes
    // can run at once far below what the program needs.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
      limit.rlim_cur = limit.rlim_max;
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    return true;
  }();
  (void)done;
}

Driver& next_driver() {
  static const std::size_t count =
      std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
  static Driver* const drivers = [] {
    global_setup();
    return new Driver[count];
  }();
  static std::atomic<std::size_t> turn{0};
  return drivers[turn.fetch_add(1, std::memory_order_relaxed) % count];
}

std::uint64_t next_id() {
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

struct CancelTransfer {
  Driver* driver;
  std::uint64_t id;
  std::shared_ptr<std::atomic<bool>> cancelled;

  void operator()(asio::cancellation_type type) const {
    if (type == asio::cancellation_type::none) return;
    cancelled->store(true);
    driver->cancel(id);
  }
};

}  // namespace

EasyHandle new_easy_handle() {
  global_setup();
  return EasyHandle(curl_easy_init());
}

asio::awaitable<CURLcode> run_transfer(EasyHandle easy, std::shared_ptr<void> keep_alive) {
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(CURLcode)>(
      [](auto handler, EasyHandle easy, std::shared_ptr<void> keep_alive) {
        Driver& driver = next_driver();
        auto transfer = std::make_unique<Transfer>();
        transfer->id = next_id();
        transfer->easy = std::move(easy);
        transfer->keep_alive = std::move(keep_alive);
        transfer->cancelled = std::make_shared<std::atomic<bool>>(false);
        // The slot is armed before the hand-over: once the transfer thread
        // has it, the handler may run (and the slot be reused) at any moment.
        auto slot = asio::get_associated_cancellation_slot(handler);
        if (slot.is_connected()) {
          slot.template emplace<CancelTransfer>(&driver, transfer->id, transfer->cancelled);
        }
        transfer->completion =
            std::make_unique<HandlerCompletion<decltype(handler)>>(std::move(handler));
        driver.submit(std::move(transfer));
      },
      asio::use_awaitable, std::move(easy), std::move(keep_alive));
}

}  // namespace lumora::probe
