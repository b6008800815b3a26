#pragma once
// A busy count held up for as long as one run of a check lasts, whichever
// way it ends; the owner is held weakly, so a gone owner is adjusted no more.

#include <QPointer>

namespace velkor::settings::ai {

template <class Owner>
class BusyCount {
  public:
    BusyCount(QPointer<Owner> owner, void (Owner::*adjust)(int)) : owner_(owner), adjust_(adjust) {
        if (owner_) (owner_->*adjust_)(1);
    }
    BusyCount(const BusyCount&) = delete;
    BusyCount& operator=(const BusyCount&) = delete;
    ~BusyCount() {
        if (owner_) (owner_->*adjust_)(-1);
    }

  private:
    QPointer<Owner> owner_;
    void (Owner::*adjust_)(int);
};

}  // namespace velkor::settings::ai
