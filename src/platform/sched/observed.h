// A scheduler seen through: every tick of its clients passes `before` and `after` (either may be
// empty) around the client's own handler. A client uses it where it has to look at each tick of
// the timers it hands out (the main dialog shows its enabling after every step of a run, as it did
// when those steps were its window's timers); the tests' stand-ins feed the line just before a
// tick. Everything else goes to the scheduler underneath, so the order of the ticks stays its own.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "platform/sched/scheduler.h"

namespace sched {

class Observed final : public Scheduler {
 public:
  using Hook = std::function<void(int id)>;

  Observed(Scheduler& inner, Hook before, Hook after)
      : inner_(inner), before_(std::move(before)), after_(std::move(after)) {}
  ~Observed() override {
    for (auto& [client, proxy] : proxies_) inner_.Forget(*proxy);
  }
  Observed(const Observed&) = delete;
  Observed& operator=(const Observed&) = delete;

  void StartTimer(Client& client, int id, int periodMs) override {
    inner_.StartTimer(ProxyOf(client), id, periodMs);
  }
  void StopTimer(Client& client, int id) override { inner_.StopTimer(ProxyOf(client), id); }
  bool WatchReadable(Client& client, int id, int fd) override {
    return inner_.WatchReadable(ProxyOf(client), id, fd);
  }
  void UnwatchReadable(Client& client, int id) override {
    inner_.UnwatchReadable(ProxyOf(client), id);
  }
  // The stand-in stays: the client may be forgetting its timers from within its own tick.
  void Forget(Client& client) override {
    auto it = proxies_.find(&client);
    if (it != proxies_.end()) inner_.Forget(*it->second);
  }
  int64_t NowMs() const override { return inner_.NowMs(); }

  // What the scheduler underneath knows as `client` (its timers are that client's there).
  const Client& Underneath(const Client& client) { return ProxyOf(const_cast<Client&>(client)); }

 private:
  class Proxy final : public Client {
   public:
    Proxy(Observed& owner, Client& target) : owner_(owner), target_(target) {}
    void Tick(int id) override {
      if (owner_.before_) owner_.before_(id);
      target_.Tick(id);
      if (owner_.after_) owner_.after_(id);
    }

   private:
    Observed& owner_;
    Client& target_;
  };

  Client& ProxyOf(Client& client) {
    std::unique_ptr<Proxy>& proxy = proxies_[&client];
    if (!proxy) proxy = std::make_unique<Proxy>(*this, client);
    return *proxy;
  }

  Scheduler& inner_;
  Hook before_, after_;
  std::map<const Client*, std::unique_ptr<Proxy>> proxies_;
};

}  // namespace sched
