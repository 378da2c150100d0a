#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "ui/property/node.h"

namespace qm::ui {

// Told of every change of a model's rows, in model row numbers.
class ListModelObserver {
 public:
  virtual void row_changed(std::size_t row) = 0;
  virtual void rows_inserted(std::size_t row, std::size_t count) = 0;
  virtual void rows_removed(std::size_t row, std::size_t count) = 0;
  virtual void model_reset() = 0;

 protected:
  ~ListModelObserver() = default;
};

// A shared list of rows. Reading `row_count` inside a binding depends on insertions and
// removals only; reading `row_data` also on changed rows. UI thread only.
template <class Data>
class ListModel {
 public:
  using value_type = Data;

  ListModel() = default;
  ListModel(const ListModel&) = delete;
  ListModel& operator=(const ListModel&) = delete;
  virtual ~ListModel() = default;

  [[nodiscard]] std::size_t row_count() const {
    count_marker_.track();
    return count_rows();
  }
  // Nothing for a row the model does not have.
  [[nodiscard]] std::optional<Data> row_data(std::size_t row) const {
    count_marker_.track();
    data_marker_.track();
    return data_at(row);
  }

  void add_observer(ListModelObserver& observer) { observers_.push_back(&observer); }
  void remove_observer(ListModelObserver& observer) { std::erase(observers_, &observer); }

 protected:
  [[nodiscard]] virtual std::size_t count_rows() const = 0;
  [[nodiscard]] virtual std::optional<Data> data_at(std::size_t row) const = 0;

  void notify_row_changed(std::size_t row) {
    data_marker_.mark();
    for (ListModelObserver* o : snapshot()) {
      o->row_changed(row);
    }
  }
  void notify_rows_inserted(std::size_t row, std::size_t count) {
    count_marker_.mark();
    for (ListModelObserver* o : snapshot()) {
      o->rows_inserted(row, count);
    }
  }
  void notify_rows_removed(std::size_t row, std::size_t count) {
    count_marker_.mark();
    for (ListModelObserver* o : snapshot()) {
      o->rows_removed(row, count);
    }
  }
  void notify_reset() {
    count_marker_.mark();
    data_marker_.mark();
    for (ListModelObserver* o : snapshot()) {
      o->model_reset();
    }
  }

 private:
  // Observers may come and go while they are told.
  std::vector<ListModelObserver*> snapshot() const { return observers_; }

  mutable ChangeMarker count_marker_;
  mutable ChangeMarker data_marker_;
  std::vector<ListModelObserver*> observers_;
};

// Rows kept in a vector.
template <class Data>
class VectorModel final : public ListModel<Data> {
 public:
  VectorModel() = default;
  explicit VectorModel(std::vector<Data> rows) : rows_(std::move(rows)) {}

  void set_row_data(std::size_t row, Data data) {
    if (row >= rows_.size()) {
      return;
    }
    rows_[row] = std::move(data);
    this->notify_row_changed(row);
  }
  void push_back(Data data) { insert(rows_.size(), std::move(data)); }
  void insert(std::size_t row, Data data) {
    row = std::min(row, rows_.size());
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(row), std::move(data));
    this->notify_rows_inserted(row, 1);
  }
  void erase(std::size_t row) {
    if (row >= rows_.size()) {
      return;
    }
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
    this->notify_rows_removed(row, 1);
  }
  void set_rows(std::vector<Data> rows) {
    rows_ = std::move(rows);
    this->notify_reset();
  }
  // Takes `rows` in place of the rows held, telling observers only of what differs row by row,
  // so that a list showing the model keeps the instances of the rows that stayed.
  void assign(std::vector<Data> rows) requires std::equality_comparable<Data> {
    const std::size_t kept = std::min(rows.size(), rows_.size());
    for (std::size_t row = 0; row < kept; ++row) {
      if (!(rows_[row] == rows[row])) {
        rows_[row] = std::move(rows[row]);
        this->notify_row_changed(row);
      }
    }
    if (rows.size() < rows_.size()) {
      const std::size_t removed = rows_.size() - kept;
      rows_.resize(kept);
      this->notify_rows_removed(kept, removed);
    } else if (rows.size() > kept) {
      rows_.insert(rows_.end(),
                   std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(kept)),
                   std::make_move_iterator(rows.end()));
      this->notify_rows_inserted(kept, rows.size() - kept);
    }
  }

 private:
  std::size_t count_rows() const override { return rows_.size(); }
  std::optional<Data> data_at(std::size_t row) const override {
    if (row >= rows_.size()) {
      return std::nullopt;
    }
    return rows_[row];
  }

  std::vector<Data> rows_;
};

// `count` rows where row i holds i.
class CountModel final : public ListModel<int> {
 public:
  explicit CountModel(std::size_t count) : count_(count) {}

 private:
  std::size_t count_rows() const override { return count_; }
  std::optional<int> data_at(std::size_t row) const override {
    if (row >= count_) {
      return std::nullopt;
    }
    return static_cast<int>(row);
  }

  std::size_t count_;
};

}  // namespace qm::ui
