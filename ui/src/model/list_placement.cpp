#include "ui/model/list_placement.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <numeric>

namespace qm::ui {
namespace {

// Offsets are kept in single precision: far down a long list they are a few hundredths of a
// pixel apart.
constexpr double kPositionTolerance = 0.5;

// A contiguous run of measured rows: `first` starts at `position`.
class Run {
 public:
  Run(FunctionRef<double(std::size_t)> measure, std::size_t rows)
      : measure_(measure), rows_(rows) {}

  void start(std::size_t index, double position) {
    first_ = index;
    position_ = position;
    lengths_.assign(1, length_of(index));
  }
  // Starts with the last row ending at `end`.
  void start_ending_at(std::size_t index, double end) {
    first_ = index;
    lengths_.assign(1, length_of(index));
    position_ = end - lengths_.front();
  }

  [[nodiscard]] std::size_t first() const { return first_; }
  [[nodiscard]] std::size_t last() const { return first_ + lengths_.size() - 1; }
  [[nodiscard]] double position() const { return position_; }
  [[nodiscard]] double end() const {
    return position_ + std::accumulate(lengths_.begin(), lengths_.end(), 0.0);
  }
  [[nodiscard]] const std::deque<double>& lengths() const { return lengths_; }

  void move_by(double distance) { position_ += distance; }

  // Grows the run until it covers [top, bottom) with the overscan rows beyond both ends.
  void cover(double top, double bottom) {
    double end_position = end();
    while (last() + 1 < rows_ &&
           (end_position <= bottom || rows_past(bottom) < kListOverscanRows)) {
      const double length = length_of(last() + 1);
      lengths_.push_back(length);
      end_position += length;
    }
    while (first_ > 0 && (position_ > top || rows_before(top) < kListOverscanRows)) {
      --first_;
      const double length = length_of(first_);
      lengths_.push_front(length);
      position_ -= length;
    }
  }

  // Drops the rows beyond the overscan at both ends; at least one row stays.
  void trim(double top, double bottom) {
    while (lengths_.size() > 1 && rows_before(top) > kListOverscanRows) {
      position_ += lengths_.front();
      lengths_.pop_front();
      ++first_;
    }
    while (lengths_.size() > 1 && rows_past(bottom) > kListOverscanRows) {
      lengths_.pop_back();
    }
  }

 private:
  double length_of(std::size_t index) const {
    const double length = measure_(index);
    return std::isfinite(length) ? std::max(length, kMinListRowLength) : kMinListRowLength;
  }

  // Rows that end at or above `top`.
  std::size_t rows_before(double top) const {
    std::size_t count = 0;
    double y = position_;
    for (const double length : lengths_) {
      y += length;
      if (y > top) {
        break;
      }
      ++count;
    }
    return count;
  }
  // Rows that start at or below `bottom`.
  std::size_t rows_past(double bottom) const {
    std::size_t count = 0;
    double y = end();
    for (auto it = lengths_.rbegin(); it != lengths_.rend(); ++it) {
      y -= *it;
      if (y < bottom) {
        break;
      }
      ++count;
    }
    return count;
  }

  FunctionRef<double(std::size_t)> measure_;
  std::size_t rows_;
  std::size_t first_ = 0;
  double position_ = 0;
  std::deque<double> lengths_;
};

bool near(std::span<const PlacedRow> previous, double top, double bottom, double visible) {
  if (previous.empty()) {
    return false;
  }
  // Rows are at least the minimum length, so the span ends no sooner than this.
  const double start = previous.front().position;
  const double end = previous.back().position + kMinListRowLength;
  const double reach = std::max(visible, kMinListRowLength);
  return top < end + reach && bottom > start - reach;
}

}  // namespace

ListPlacement place_list(const ListPlacementInput& input,
                         FunctionRef<double(std::size_t)> measure) {
  const std::size_t rows = input.row_count;
  if (rows == 0) {
    return {};
  }
  const double visible = std::max(input.visible_length, 0.0);
  double top = std::isfinite(input.offset) ? std::max(-input.offset, 0.0) : 0.0;
  const auto bottom = [&] { return top + visible; };

  Run run(measure, rows);
  if (input.show_end) {
    run.start_ending_at(rows - 1, bottom());
  } else if (near(input.previous, top, bottom(), visible)) {
    // The row whose top edge is the first one in view keeps its place; the rest stack
    // around it with their current lengths.
    const auto anchor = std::find_if(input.previous.begin(), input.previous.end(),
                                     [top](const PlacedRow& row) { return row.position >= top; });
    const PlacedRow& row = anchor != input.previous.end() ? *anchor : input.previous.back();
    run.start(row.index, row.position);
  } else {
    double estimate = input.estimate;
    if (estimate <= 0) {
      run.start(0, 0);
      estimate = run.lengths().front();
    }
    // A row the estimate puts at the top, give or take the viewport's rounding, is the
    // row at the top.
    const auto index = static_cast<std::size_t>(
        std::min(std::floor((top + kPositionTolerance) / estimate), static_cast<double>(rows - 1)));
    run.start(index, static_cast<double>(index) * estimate);
  }
  run.cover(top, bottom());

  // No gap under the last row while the view is scrolled: the rows move down by the gap.
  if (run.last() + 1 == rows && run.end() < bottom()) {
    run.move_by(bottom() - run.end());
    run.cover(top, bottom());
  }
  // No gap above the first row either: content shorter than the view starts at its top.
  if (run.first() == 0 && run.position() > top) {
    run.move_by(top - run.position());
    run.cover(top, bottom());
  }
  run.trim(top, bottom());

  ListPlacement placement;
  placement.first = run.first();
  const std::deque<double>& lengths = run.lengths();
  placement.estimate =
      std::accumulate(lengths.begin(), lengths.end(), 0.0) / static_cast<double>(lengths.size());
  // The first row moves to its estimated offset and the view with it, so the scroll
  // position agrees with the estimate and nothing moves on screen. Whole pixels keep far
  // positions exact in the viewport's single precision, so the next placement finds the
  // rows where this one left them.
  const double start = std::round(static_cast<double>(run.first()) * placement.estimate);
  top += start - run.position();
  placement.positions.reserve(lengths.size());
  double y = start;
  for (const double length : lengths) {
    placement.positions.push_back(y);
    y += length;
  }
  placement.offset = top > 0 ? -top : 0.0;
  // The rows not placed count at the estimate; once the last row is placed the content
  // ends exactly where it does.
  placement.content_length = y + static_cast<double>(rows - 1 - run.last()) * placement.estimate;
  return placement;
}

}  // namespace qm::ui
