#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/model/borrow.h"
#include "ui/model/component.h"
#include "ui/model/list_model.h"
#include "ui/model/list_placement.h"
#include "ui/property/node.h"
#include "ui/property/property.h"

namespace qm::ui {

// A model reporting more rows than this is shown as empty: its rows would exhaust memory
// (a plain repeater builds every one) or overflow the list view's float positions.
inline constexpr std::size_t kMaxRepeatedRows = 1'048'576;

namespace detail {
// Writes the refusal of a model of `rows` rows to standard error.
void report_too_many_rows(std::size_t rows);
}  // namespace detail

// The base of a component repeated once per model row. The repeater sets `index` and
// `data` before the row's `init` runs; both are ordinary properties, so an unchanged value
// notifies nobody. In a list view the row also has a length along the list and is told
// where along the content it starts.
template <class Derived, class RowData>
class RowComponent : public ComponentOf<Derived> {
 public:
  using Data = RowData;

  explicit RowComponent(ComponentLinks links) : ComponentOf<Derived>(std::move(links)) {
    // The row's own vertical limits at its current width: a row of wrapped text grows with
    // its lines. A fixed-length row may set a plain value instead.
    list_length.set_binding([this] {
      const SizeLimits limits = this->size_limits(Orientation::Vertical);
      return std::max(limits.min, limits.preferred);
    });
  }

  Property<int> index;
  Property<Data> data;
  // List view only: where the row starts along the content, written by the list view, and
  // the row's length along the list, read by it; logical pixels.
  Property<float> list_position;
  Property<float> list_length;

  std::size_t row_index() const override { return static_cast<std::size_t>(index.get_untracked()); }
};

// Shows one instance of `Row` per row of `model`, or, as a list view, only for the rows in
// and next to the visible part of a scrolling viewport. Rows are reused: a changed row keeps
// its instance and is only given its new data; a clean row is left alone. A different model
// object discards every row.
template <class Row>
class Repeater final : public DynamicPart, private ListModelObserver {
 public:
  using Data = typename Row::Data;
  using Model = ListModel<Data>;

  Property<std::shared_ptr<Model>> model;
  // Runs on every new row before its `init`, as a conditional's set-up does: the row's
  // links to what its host embeds.
  std::function<void(Row&)> row_setup;

  // One instance per model row.
  Repeater() = default;
  // A list view over `viewport`: rows stack along it at their measured lengths
  // (`RowComponent::list_length`) and are told their place (`list_position`); the average
  // of the placed rows stands for the rest. It reads the viewport's offset and height and
  // writes back its offset and content height (`viewport_y`, `viewport_height`), keeping
  // the visible rows still. Memory follows the instances, not the model. `viewport` is
  // borrowed: a member of the same host.
  explicit Repeater(FlickableItem& viewport) : viewport_(&viewport) {}
  Repeater(const Repeater&) = delete;
  Repeater& operator=(const Repeater&) = delete;
  ~Repeater() {
    if (current_) {
      current_->remove_observer(*this);
    }
  }

  // List view: at the next update that can measure, the last row is placed to end at the
  // bottom of the view (the view stays at the top while the content is shorter).
  void show_end() {
    show_end_ = true;
    marker_.mark();
  }

  // List view: whether the last placement showed the model's last row ending inside the
  // view (all of it, unless it is longer than the view).
  [[nodiscard]] bool end_shown() const { return end_shown_; }

  // List view: the average length of the placed rows; 0 before any was measured.
  [[nodiscard]] float row_length_estimate() const { return static_cast<float>(estimate_); }

  // What the repeater itself holds for its instances, in bytes; the instances are extra.
  [[nodiscard]] std::size_t bookkeeping_bytes() const {
    return entries_.capacity() * sizeof(Entry);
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
      estimate_ = 0;
      current_ = std::move(next);
      if (current_) {
        current_->add_observer(*this);
      }
    }
    const std::size_t rows = instantiable_rows(current_ ? current_->row_count() : 0);
    if (viewport_ != nullptr) {
      instances_changed = place_in_view(host, node_index, rows, changed) || instances_changed;
    } else {
      instances_changed = place(0, rows) || instances_changed;
      for (std::size_t slot = 0; slot < entries_.size(); ++slot) {
        const Step step = bring_up_to_date(host, node_index, slot, slot);
        instances_changed = step.created || instances_changed;
        changed = step.changed_below || changed;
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
    // List view: where the last placement put the row; not a number until it was placed.
    double position = std::numeric_limits<double>::quiet_NaN();
  };
  struct Step {
    bool created = false;
    bool changed_below = false;
  };

  // A dirty slot is rebound; a clean one only has its own dynamic parts brought in line.
  Step bring_up_to_date(Component& host, std::uint32_t node_index, std::size_t slot,
                        std::size_t model_row) {
    bool dirty = false;
    std::shared_ptr<Row> clean;
    {
      BorrowFlag::Shared borrow(borrow_);
      dirty = entries_[slot].dirty;
      clean = entries_[slot].instance;
    }
    if (dirty) {
      return run_step(host, node_index, slot, model_row);
    }
    return Step{false, clean && clean->update_dynamic_nodes()};
  }

  // A refused count is reported once, not at every refresh while the model stays that long.
  std::size_t instantiable_rows(std::size_t rows) {
    if (rows <= kMaxRepeatedRows) {
      refused_rows_ = 0;
      return rows;
    }
    if (rows != refused_rows_) {
      refused_rows_ = rows;
      detail::report_too_many_rows(rows);
    }
    return 0;
  }

  // Measures the rows the placement asks for, then keeps exactly the placed ones and tells
  // each its position.
  bool place_in_view(Component& host, std::uint32_t node_index, std::size_t rows,
                     bool& changed_below) {
    std::vector<PlacedRow> previous;
    {
      BorrowFlag::Shared borrow(borrow_);
      for (std::size_t slot = 0; slot < entries_.size(); ++slot) {
        if (!std::isnan(entries_[slot].position)) {
          previous.push_back(PlacedRow{offset_ + slot, entries_[slot].position});
        }
      }
    }
    const float visible = viewport_->height.get_untracked();
    const bool show_end = show_end_ && rows > 0 && visible > 0;
    std::vector<Entry> dropped;
    bool created = false;
    auto measure = [&](std::size_t row) -> double {
      const std::size_t slot = slot_for(row, dropped);
      const Step step = bring_up_to_date(host, node_index, slot, row);
      created = step.created || created;
      changed_below = step.changed_below || changed_below;
      std::shared_ptr<Row> instance;
      {
        BorrowFlag::Shared borrow(borrow_);
        instance = entries_[slot].instance;
      }
      return instance->list_length.get_untracked();
    };
    const ListPlacement placement =
        place_list(ListPlacementInput{.row_count = rows,
                                      .offset = viewport_->viewport_y.get_untracked(),
                                      .visible_length = visible,
                                      .estimate = estimate_,
                                      .previous = previous,
                                      .show_end = show_end},
                   measure);
    show_end_ = show_end_ && !show_end;
    estimate_ = placement.estimate;
    std::vector<std::shared_ptr<Row>> placed;
    {
      BorrowFlag::Exclusive borrow(borrow_);
      keep_rows(placement.first, placement.first + placement.positions.size(), dropped);
      for (std::size_t slot = 0; slot < entries_.size(); ++slot) {
        entries_[slot].position = placement.positions[slot];
        placed.push_back(entries_[slot].instance);
      }
    }
    for (std::size_t slot = 0; slot < placed.size(); ++slot) {
      placed[slot]->list_position.set(static_cast<float>(placement.positions[slot]));
    }
    viewport_->viewport_height.set(static_cast<float>(placement.content_length));
    viewport_->viewport_y.set(static_cast<float>(placement.offset));
    // Once the last row is placed the content ends where it does.
    end_shown_ = rows > 0 && placement.first + placement.positions.size() == rows &&
                 placement.content_length <= visible - placement.offset + kEndShownTolerance;
    return created || std::any_of(dropped.begin(), dropped.end(),
                                  [](const Entry& e) { return e.instance != nullptr; });
  }

  // The slot of model row `row`, made next to the rows held; a row elsewhere starts them
  // afresh. What leaves goes to `dropped`, to be released with no borrow held.
  std::size_t slot_for(std::size_t row, std::vector<Entry>& dropped) {
    BorrowFlag::Exclusive borrow(borrow_);
    if (!entries_.empty() && row >= offset_ && row - offset_ < entries_.size()) {
      return row - offset_;
    }
    if (!entries_.empty() && row + 1 == offset_) {
      entries_.insert(entries_.begin(), Entry{});
      offset_ = row;
      return 0;
    }
    if (!entries_.empty() && row == offset_ + entries_.size()) {
      entries_.emplace_back();
      return entries_.size() - 1;
    }
    std::move(entries_.begin(), entries_.end(), std::back_inserter(dropped));
    entries_.assign(1, Entry{});
    offset_ = row;
    return 0;
  }

  // Keeps the entries of rows [first, end), all of which are held; the caller holds the
  // borrow.
  void keep_rows(std::size_t first, std::size_t end, std::vector<Entry>& dropped) {
    if (first == end) {
      std::move(entries_.begin(), entries_.end(), std::back_inserter(dropped));
      entries_.clear();
      offset_ = 0;
      return;
    }
    const auto keep_from = entries_.begin() + static_cast<std::ptrdiff_t>(first - offset_);
    const auto keep_to = entries_.begin() + static_cast<std::ptrdiff_t>(end - offset_);
    std::move(keep_to, entries_.end(), std::back_inserter(dropped));
    entries_.erase(keep_to, entries_.end());
    std::move(entries_.begin(), keep_from, std::back_inserter(dropped));
    entries_.erase(entries_.begin(), keep_from);
    offset_ = first;
  }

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
      if (row_setup) {
        row_setup(*instance);
      }
      UntrackedScope untracked;
      instance->init();
    }
    return Step{created, instance->update_dynamic_nodes()};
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

  FlickableItem* viewport_ = nullptr;
  std::vector<Entry> entries_;
  std::size_t offset_ = 0;
  std::shared_ptr<Model> current_;
  bool rows_dropped_ = false;
  // The row count last refused as too many; 0 while the model's rows are shown.
  std::size_t refused_rows_ = 0;
  // Positions are whole pixels and the offset a float: an end this close counts as shown.
  static constexpr double kEndShownTolerance = 0.5;

  // List view: the average placed row length, a pending request to show the end, and whether
  // the last placement showed it.
  double estimate_ = 0;
  bool show_end_ = false;
  bool end_shown_ = false;
  mutable ChangeMarker marker_;
  mutable BorrowFlag borrow_;
};

}  // namespace qm::ui
