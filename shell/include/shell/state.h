// Managed state: values registered by type while the application is being
// assembled, owned by the shell for the life of the process, and fetched by
// type from any thread. The registry itself is never changed after the
// application is built, so fetching takes no lock; a value that is shared
// between threads brings its own.
#pragma once

#include <any>
#include <memory>
#include <typeindex>
#include <unordered_map>

#include "shell/fatal.h"

namespace shell {

class StateRegistry {
 public:
  // A second value of the same type is a program fault: fatal.
  template <class T>
  void manage(std::shared_ptr<T> value) {
    auto [it, inserted] = values_.try_emplace(typeid(T), std::move(value));
    if (!inserted) fatal("state of this type is already managed");
  }

  // Fetching a type that was never registered is a program fault: fatal.
  template <class T>
  T& get() const {
    auto it = values_.find(typeid(T));
    if (it == values_.end()) fatal("state of this type is not managed");
    return *std::any_cast<const std::shared_ptr<T>&>(it->second);
  }

 private:
  std::unordered_map<std::type_index, std::any> values_;
};

}  // namespace shell
