#pragma once
// A fan-out channel: one sender (and its copies), any number of subscribers, each receiving
// its own copy of every value sent after it subscribed. A subscriber that dropped its
// receiving end is removed by the first send after it went away.
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "fenro_core/sync.h"
#include "fenro_runtime/channel.h"

namespace fenro::broadcast {

template <class T>
class Sender {
 public:
  Sender() : state_(std::make_shared<PoisonMutex<std::vector<channel::Sender<T>>>>()) {
    state_->lock()->reserve(4);
  }

  // A new subscriber: the receiving end of an unbounded channel.
  channel::Receiver<T> subscribe() {
    auto [tx, rx] = channel::unbounded<T>();
    state_->lock()->push_back(std::move(tx));
    return std::move(rx);
  }

  // Hands a copy to every live subscriber, in subscription order; the number reached.
  // Never waits.
  std::size_t send(T value) {
    auto list = state_->lock();
    std::size_t count = 0;
    for (auto it = list->begin(); it != list->end();) {
      T copy = value;
      if (it->try_send(std::move(copy)) == channel::SendStatus::Ok) {
        ++count;
        ++it;
      } else {
        it = list->erase(it);
      }
    }
    return count;
  }

  std::size_t subscriber_count() { return state_->lock()->size(); }

 private:
  std::shared_ptr<PoisonMutex<std::vector<channel::Sender<T>>>> state_;
};

}  // namespace fenro::broadcast
