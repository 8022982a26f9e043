#include "io_thread.h"

#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "shell/fatal.h"

namespace lumora::probe {
namespace {

class IoThread {
 public:
  IoThread() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) shell::fatal("libcurl cannot be initialised");
    multi_ = curl_multi_init();
    if (multi_ == nullptr) shell::fatal("libcurl cannot make a multi handle");
    // Detached and never stopped: the process ends without waiting for
    // probes in flight, like the runtime's own workers.
    std::thread([this] { run(); }).detach();
  }

  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      posted_.push_back(std::move(task));
    }
    curl_multi_wakeup(multi_);
  }

  bool start(CURL* easy, std::function<void(CURLcode)> on_done) {
    if (curl_multi_add_handle(multi_, easy) != CURLM_OK) return false;
    transfers_.emplace(easy, std::move(on_done));
    return true;
  }

  void end(CURL* easy) {
    if (transfers_.erase(easy) > 0) curl_multi_remove_handle(multi_, easy);
  }

 private:
  void run() {
    for (;;) {
      run_posted();
      int running = 0;
      curl_multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* easy = message->easy_handle;
        const CURLcode result = message->data.result;
        const auto it = transfers_.find(easy);
        if (it == transfers_.end()) continue;
        auto on_done = std::move(it->second);
        end(easy);
        on_done(result);
      }
      // Wakes at network progress, at curl's own next timeout (a deadline,
      // a connect attempt) or when a task is posted, whichever is first.
      curl_multi_poll(multi_, nullptr, 0, kLongestWaitMs, nullptr);
    }
  }

  void run_posted() {
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      tasks.swap(posted_);
    }
    for (auto& task : tasks) task();
  }

  static constexpr int kLongestWaitMs = 60'000;

  CURLM* multi_ = nullptr;
  std::mutex mutex_;
  std::deque<std::function<void()>> posted_;  // guarded by mutex_
  // The I/O thread's own: the transfers in the multi handle.
  std::unordered_map<CURL*, std::function<void(CURLcode)>> transfers_;
};

IoThread& io_thread() {
  // Never destroyed, like the thread itself.
  static IoThread* const instance = new IoThread;
  return *instance;
}

}  // namespace

void post_to_io_thread(std::function<void()> task) { io_thread().post(std::move(task)); }

bool start_transfer(CURL* easy, std::function<void(CURLcode)> on_done) {
  return io_thread().start(easy, std::move(on_done));
}

void end_transfer(CURL* easy) { io_thread().end(easy); }

}  // namespace lumora::probe
