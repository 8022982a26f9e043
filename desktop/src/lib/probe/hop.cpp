#include "hop.h"

#include <curl/curl.h>

#include <memory>
#include <string_view>
#include <utility>

#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/use_awaitable.hpp>

#include "io_thread.h"
#include "settings.h"

namespace lumora::probe {
namespace {

// The caller's side of one hop, type-erased because the completion
// handler's type depends on how the caller awaits.
class Completion {
 public:
  virtual ~Completion() = default;
  // Called once, on the I/O thread; the handler runs on its own executor.
  virtual void complete(HopResult result) = 0;
};

template <typename Handler>
class HandlerCompletion final : public Completion {
 public:
  explicit HandlerCompletion(Handler handler)
      : work_(asio::prefer(asio::get_associated_executor(handler),
                           asio::execution::outstanding_work.tracked)),
        handler_(std::move(handler)) {}

  void complete(HopResult result) override {
    asio::post(work_, [handler = std::move(handler_), result = std::move(result)]() mutable {
      asio::get_associated_cancellation_slot(handler).clear();
      std::move(handler)(std::move(result));
    });
  }

 private:
  // Keeps the caller's executor from running out of work while the hop is
  // away on the I/O thread.
  std::decay_t<decltype(asio::prefer(std::declval<asio::associated_executor_t<Handler>>(),
                                     asio::execution::outstanding_work.tracked))>
      work_;
  Handler handler_;
};

struct EasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

// One hop's transfer on the I/O thread, from the easy handle's set-up to
// the first final head; it lives there, owned by the thread's callbacks,
// and ends exactly once: at that head, at curl's end of the transfer
// (an error or the deadline), or at the caller's cancellation.
class Hop : public std::enable_shared_from_this<Hop> {
 public:
  Hop(HopRequest request, std::unique_ptr<Completion> completion)
      : request_(std::move(request)), completion_(std::move(completion)) {}

  void start() {
    if (!completion_) return;  // cancelled before it started
    easy_.reset(curl_easy_init());
    if (!easy_ || apply_settings(easy_.get(), request_, settings_) != CURLE_OK ||
        curl_easy_setopt(easy_.get(), CURLOPT_HEADERFUNCTION, on_header) != CURLE_OK ||
        curl_easy_setopt(easy_.get(), CURLOPT_HEADERDATA, this) != CURLE_OK ||
        curl_easy_setopt(easy_.get(), CURLOPT_WRITEFUNCTION, on_body) != CURLE_OK) {
      return finish();
    }
    // The thread's callback holds the hop until the transfer ends.
    auto self = shared_from_this();
    if (!start_transfer(easy_.get(), [self](CURLcode) { self->finish(); })) return finish();
    running_ = true;
  }

  // The caller gave up: the transfer ends now, and so does its connection.
  void cancel() {
    if (!completion_) return;
    if (running_) end_transfer(easy_.get());
    finish();
  }

 private:
  // Sees each line of each response head as it arrives (a proxy's CONNECT
  // reply is kept away, see settings.cpp), and decides at the blank line
  // that ends the first final head.
  static std::size_t on_header(char* bytes, std::size_t size, std::size_t count, void* data) {
    auto* hop = static_cast<Hop*>(data);
    const std::string_view line(bytes, size * count);
    hop->head_bytes_ += line.size();
    if (hop->head_bytes_ > kMaxHeadBytes) return 0;  // refused, not read without end
    if (line != "\r\n" && line != "\n") return line.size();
    long status = 0;
    curl_easy_getinfo(hop->easy_.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) {  // an interim head: the answer is still to come
      hop->head_bytes_ = 0;
      return line.size();
    }
    hop->answer_ = HopResult{true, status, std::nullopt};
    curl_header* location = nullptr;
    if (curl_easy_header(hop->easy_.get(), "Location", 0, CURLH_HEADER, -1, &location) == CURLHE_OK) {
      hop->answer_.location = location->value;
    }
    // Ends the transfer here: the verdict needs nothing after the head,
    // and a body may be slow or endless.
    return 0;
  }

  static std::size_t on_body(char*, std::size_t, std::size_t, void*) { return 0; }

  // Runs once, on the I/O thread, with the hop out of the multi handle.
  void finish() {
    if (!completion_) return;
    running_ = false;
    // Closed now, so that the peer sees the end at once.
    easy_.reset();
    std::move(completion_)->complete(std::move(answer_));
  }

  HopRequest request_;
  std::unique_ptr<Completion> completion_;  // null once the hop has ended
  HopSettings settings_;                    // what curl points into; outlives easy_'s use
  std::unique_ptr<CURL, EasyCleanup> easy_;
  bool running_ = false;  // in the multi handle
  std::size_t head_bytes_ = 0;
  HopResult answer_;
};

// The cancellation slot's handler: any thread may cancel; the hop ends on
// the I/O thread, if it has not ended by then.
struct CancelHop {
  std::weak_ptr<Hop> hop;
  void operator()(asio::cancellation_type type) const {
    if (type == asio::cancellation_type::none) return;
    post_to_io_thread([hop = hop] {
      if (const auto alive = hop.lock()) alive->cancel();
    });
  }
};

}  // namespace

asio::awaitable<HopResult> run_hop(HopRequest request) {
  if (!request.roots || request.timeout.count() <= 0) co_return HopResult{};
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(HopResult)>(
      [](auto handler, HopRequest request) {
        auto slot = asio::get_associated_cancellation_slot(handler);
        auto completion = std::make_unique<HandlerCompletion<decltype(handler)>>(std::move(handler));
        auto hop = std::make_shared<Hop>(std::move(request), std::move(completion));
        // The slot is armed before the hand-over: once the I/O thread has
        // the hop, the handler may run (and the slot be reused) at any moment.
        if (slot.is_connected()) slot.template emplace<CancelHop>(CancelHop{hop});
        post_to_io_thread([hop = std::move(hop)] { hop->start(); });
      },
      asio::use_awaitable, std::move(request));
}

}  // namespace lumora::probe
