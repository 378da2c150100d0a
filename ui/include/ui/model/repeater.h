#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/model/borrow.h"
#include "ui/model/component.h"
#include "ui/model/list_model.h"
#include "ui/property/node.h"
#include "ui/property/property.h"

namespace qm::ui {

// The base of a component repeated once per model row. The repeater sets `index` and
// `data` before the row's `init` runs; both are ordinary properties, so an unchanged value
// notifies nobody.
template <class Derived, class RowData>
class RowComponent : public ComponentOf<Derived> {
 public:
  using Data = RowData;
  using ComponentOf<Derived>::ComponentOf;

  Property<int> index;
  Property<Data> data;

  std::size_t row_index() const override { return static_cast<std::size_t>(index.get_untracked()); }
};

enum class RepeaterForm : std::uint8_t {
  // One instance per model row.
  Plain,
  // Instances only for the rows in the visible part of the viewport.
  ListView,
};

// Shows one instance of `Row` per row of `model` (or of its visible window). Rows are
// reused: a changed row keeps its instance and is only given its new data; a clean row is
// left alone. A different model object discards every row.
template <class Row>
class Repeater final : public DynamicPart, private ListModelObserver {
 public:
  using Data = typename Row::Data;
  using Model = ListModel<Data>;

  Property<std::shared_ptr<Model>> model;
  // List view only: scroll position and visible length along the list, and the estimated
  // length of one row, in logical pixels.
  Property<float> viewport_offset;
  Property<float> viewport_length;
  Property<float> row_length{1.0F};

  explicit Repeater(RepeaterForm form = RepeaterForm::Plain) : form_(form) {}
  Repeater(const Repeater&) = delete;
  Repeater& operator=(const Repeater&) = delete;
  ~Repeater() {
    if (current_) {
      current_->remove_observer(*this);
    }
  }

  // The instance showing model row `row`, if one exists; tracked.
  [[nodiscard]] std::shared_ptr<Row> row_instance(std::size_t row) const {
    marker_.track();
    BorrowFlag::Shared borrow(borrow_);
    if (row < offset_ || row - offset_ >= entries_.size()) {
      return nullptr;
    }
    return entries_[row - offset_].instance;
  }

  InstanceRange instance_range() const override {
    marker_.track();
    BorrowFlag::Shared borrow(borrow_);
    return InstanceRange{offset_, offset_ + entries_.size()};
  }

  ComponentWeak instance_at(std::size_t row) const override {
    BorrowFlag::Shared borrow(borrow_);
    if (row < offset_ || row - offset_ >= entries_.size()) {
      return {};
    }
    return entries_[row - offset_].instance;
  }

  // Answers the slot number (not the model row) in which the visitor stopped.
  VisitResult visit(TraversalOrder order, ItemVisitor visitor) override {
    marker_.track();
    if (form_ == RepeaterForm::ListView) {
      (void)viewport_offset.get();
      (void)viewport_length.get();
    }
    std::size_t count = 0;
    {
      BorrowFlag::Shared borrow(borrow_);
      count = entries_.size();
    }
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t slot = order == TraversalOrder::Ascending ? i : count - 1 - i;
      std::shared_ptr<Row> strong;
      {
        BorrowFlag::Shared borrow(borrow_);
        if (slot < entries_.size()) {
          strong = entries_[slot].instance;
        }
      }
      if (!strong) {
        continue;
      }
      if (!strong->walk_children(-1, order, visitor).is_continue()) {
        return VisitResult::stop(slot);
      }
    }
    return VisitResult::continue_walk();
  }

  bool update(Component& host, std::uint32_t node_index) override {
    bool changed = false;
    bool instances_changed = std::exchange(rows_dropped_, false);
    std::shared_ptr<Model> next = model.get();
    if (next != current_) {
      if (current_) {
        current_->remove_observer(*this);
      }
      instances_changed = discard_entries() || instances_changed;
      current_ = std::move(next);
      if (current_) {
        current_->add_observer(*this);
      }
    }
    const std::size_t rows = current_ ? current_->row_count() : 0;
    const auto [first, end] = window(rows);
    instances_changed = place(first, end) || instances_changed;
    for (std::size_t slot = 0; slot < entries_.size(); ++slot) {
      bool dirty = false;
      std::shared_ptr<Row> clean;
      {
        BorrowFlag::Shared borrow(borrow_);
        dirty = entries_[slot].dirty;
        clean = entries_[slot].instance;
      }
      if (dirty) {
        const Step step = run_step(host, node_index, slot, offset_ + slot);
        instances_changed = step.created || instances_changed;
        changed = step.changed_below || changed;
      } else if (clean) {
        changed = clean->update_dynamic_nodes() || changed;
      }
    }
    if (instances_changed) {
      marker_.mark();
    }
    return changed || instances_changed;
  }

  void release_instances() override {
    std::vector<Entry> dropped;
    {
      BorrowFlag::Exclusive borrow(borrow_);
      dropped.swap(entries_);
      offset_ = 0;
    }
    marker_.mark();
    for (Entry& entry : dropped) {
      entry.instance.reset();
    }
  }

  // Brings slot `slot` up to date with model row `model_row`; true when it built the
  // instance. A clean slot is left alone.
  bool sync_row(Component& host, std::uint32_t node_index, std::size_t slot,
                std::size_t model_row) {
    const Step step = run_step(host, node_index, slot, model_row);
    if (step.created) {
      marker_.mark();
    }
    return step.created;
  }

 private:
  struct Entry {
    bool dirty = true;
    std::shared_ptr<Row> instance;
  };
  struct Step {
    bool created = false;
    bool changed_below = false;
  };

  Step run_step(Component& host, std::uint32_t node_index, std::size_t slot,
                std::size_t model_row) {
    std::shared_ptr<Row> instance;
    bool created = false;
    {
      BorrowFlag::Exclusive borrow(borrow_);
      if (slot >= entries_.size()) {
        fatal("index out of bounds: the len is " + std::to_string(entries_.size()) +
              " but the index is " + std::to_string(slot));
      }
      Entry& entry = entries_[slot];
      if (!entry.dirty) {
        return {};
      }
      if (!entry.instance) {
        entry.instance = make_child<Row>(host, node_index);
        created = true;
      }
      std::optional<Data> data = current_ ? current_->row_data(model_row) : std::nullopt;
      entry.instance->index.set(static_cast<int>(model_row));
      entry.instance->data.set(data ? std::move(*data) : Data{});
      entry.dirty = false;
      instance = entry.instance;
    }
    if (created) {
      UntrackedScope untracked;
      instance->init();
    }
    return Step{created, instance->update_dynamic_nodes()};
  }

  struct Window {
    std::size_t first;
    std::size_t end;
  };

  Window window(std::size_t rows) const {
    if (form_ == RepeaterForm::Plain) {
      return {0, rows};
    }
    const float length = row_length.get() > 0 ? row_length.get() : 1.0F;
    const float top = std::max(viewport_offset.get(), 0.0F);
    const float bottom = top + std::max(viewport_length.get(), 0.0F);
    const auto first = std::min(rows, static_cast<std::size_t>(std::floor(top / length)));
    const auto end = std::clamp(static_cast<std::size_t>(std::ceil(bottom / length)), first, rows);
    return {first, end};
  }

  // Reshapes the entries to rows [first, end), keeping the entries of rows that stay.
  bool place(std::size_t first, std::size_t end) {
    if (first == offset_ && end - first == entries_.size()) {
      return false;
    }
    std::vector<Entry> previous(end - first);
    bool removed = false;
    {
      BorrowFlag::Exclusive borrow(borrow_);
      for (std::size_t i = 0; i < entries_.size(); ++i) {
        const std::size_t row = offset_ + i;
        if (row >= first && row < end) {
          previous[row - first] = std::move(entries_[i]);
        } else {
          removed = removed || entries_[i].instance != nullptr;
        }
      }
      entries_.swap(previous);
      offset_ = first;
    }
    return removed;  // `previous` now holds the rows that left; they go here, unborrowed
  }

  bool discard_entries() {
    std::vector<Entry> dropped;
    {
      BorrowFlag::Exclusive borrow(borrow_);
      dropped.swap(entries_);
      offset_ = 0;
    }
    return std::any_of(dropped.begin(), dropped.end(),
                       [](const Entry& e) { return e.instance != nullptr; });
  }

  void row_changed(std::size_t row) override {
    BorrowFlag::Exclusive borrow(borrow_);
    if (row >= offset_ && row - offset_ < entries_.size()) {
      entries_[row - offset_].dirty = true;
    }
  }

  void rows_inserted(std::size_t row, std::size_t count) override {
    {
      BorrowFlag::Exclusive borrow(borrow_);
      if (row < offset_) {
        offset_ += count;
        mark_dirty_from(0);
      } else if (const std::size_t at = row - offset_; at <= entries_.size()) {
        entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), count, Entry{});
        // The rows after the insertion moved: their row index changed.
        mark_dirty_from(at + count);
      } else {
        return;  // past a list view's window
      }
    }
    marker_.mark();
  }

  void rows_removed(std::size_t row, std::size_t count) override {
    std::vector<Entry> dropped;
    {
      BorrowFlag::Exclusive borrow(borrow_);
      const std::size_t end = row + count;
      const std::size_t low = std::max(row, offset_);
      const std::size_t high = std::min(end, offset_ + entries_.size());
      if (low < high) {
        const auto from = entries_.begin() + static_cast<std::ptrdiff_t>(low - offset_);
        const auto to = entries_.begin() + static_cast<std::ptrdiff_t>(high - offset_);
        std::move(from, to, std::back_inserter(dropped));
        entries_.erase(from, to);
      }
      if (row < offset_) {
        offset_ -= std::min(end, offset_) - row;
      }
      mark_dirty_from(row > offset_ ? row - offset_ : 0);
    }
    note_dropped(dropped);
  }

  void model_reset() override {
    std::vector<Entry> dropped;
    {
      BorrowFlag::Exclusive borrow(borrow_);
      dropped.swap(entries_);
      offset_ = 0;
    }
    note_dropped(dropped);
  }

  // The instance range moved; dropped instances also make the next update report a change.
  void note_dropped(const std::vector<Entry>& dropped) {
    if (std::any_of(dropped.begin(), dropped.end(),
                    [](const Entry& e) { return e.instance != nullptr; })) {
      rows_dropped_ = true;
    }
    marker_.mark();
  }

  void mark_dirty_from(std::size_t slot) {
    for (std::size_t i = slot; i < entries_.size(); ++i) {
      entries_[i].dirty = true;
    }
  }

  RepeaterForm form_;
  std::vector<Entry> entries_;
  std::size_t offset_ = 0;
  std::shared_ptr<Model> current_;
  bool rows_dropped_ = false;
  mutable ChangeMarker marker_;
  mutable BorrowFlag borrow_;
};

}  // namespace qm::ui
