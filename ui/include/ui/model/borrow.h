#pragma once

#include "ui/fatal.h"

namespace qm::ui {

// A single-thread guard over a dynamic part's instance slots: readers share it, the update
// that changes the slots takes it alone. A conflict is a re-entrant call and fatal.
class BorrowFlag {
 public:
  class Shared {
   public:
    explicit Shared(BorrowFlag& flag) : flag_(flag) {
      if (flag_.state_ < 0) {
        fatal("already mutably borrowed");
      }
      ++flag_.state_;
    }
    ~Shared() { --flag_.state_; }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

   private:
    BorrowFlag& flag_;
  };

  class Exclusive {
   public:
    explicit Exclusive(BorrowFlag& flag) : flag_(flag) {
      if (flag_.state_ != 0) {
        fatal("already borrowed");
      }
      flag_.state_ = -1;
    }
    ~Exclusive() { flag_.state_ = 0; }
    Exclusive(const Exclusive&) = delete;
    Exclusive& operator=(const Exclusive&) = delete;

   private:
    BorrowFlag& flag_;
  };

 private:
  int state_ = 0;  // > 0: shared readers; -1: taken exclusively
};

}  // namespace qm::ui
