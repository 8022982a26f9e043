/*
 * A Reply wraps a sender so that each request gets at most one answer. resolve_json and reject
 * clear the sender as they call it. A reply that is destroyed or assigned over while unanswered
 * sends its stored failure message.
 */
#include "shell/ipc.h"

namespace shell {

Reply::Reply(Sender send, std::string unanswered_message)
    : send_(std::move(send)), unanswered_message_(std::move(unanswered_message)) {}

Reply::Reply(Reply&& other) noexcept
    : send_(std::exchange(other.send_, nullptr)),
      unanswered_message_(std::move(other.unanswered_message_)) {}

Reply& Reply::operator=(Reply&& other) noexcept {
  if (this != &other) {
    // The reply being overwritten still owes an answer, so it is rejected first.
    if (send_) send_(false, unanswered_message_);
    send_ = std::exchange(other.send_, nullptr);
    unanswered_message_ = std::move(other.unanswered_message_);
  }
  return *this;
}

Reply::~Reply() {
  if (send_) send_(false, unanswered_message_);
}

void Reply::resolve_json(std::string json) {
  if (auto send = std::exchange(send_, nullptr)) send(true, std::move(json));
}

void Reply::reject(std::string message) {
  if (auto send = std::exchange(send_, nullptr)) send(false, std::move(message));
}

}  // namespace shell
