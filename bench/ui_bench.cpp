/*
 * Micro-benchmarks of the UI core: binding updates through properties (one source with many
 * readers, and a long chain), the dynamic-node pass over a repeater of rows that stays unchanged,
 * and the box layout solver over 50 cells. Each benchmark builds its structure before the timed
 * loop, so only the write and reads, the pass, or the solve is timed.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/layout/box_layout.h"
#include "ui/model/conditional.h"
#include "ui/model/families.h"
#include "ui/model/repeater.h"
#include "ui/property/property.h"

namespace qm::ui {
namespace {

// One property read by 1,000 bindings: write it, then read every binding.
void BM_PropertyFanOut(benchmark::State& state) {
  Property<int> source{0};
  std::vector<std::unique_ptr<Property<int>>> readers;
  for (int i = 0; i < 1000; ++i) {
    auto reader = std::make_unique<Property<int>>();
    reader->set_binding([&source, i] { return source.get() + i; });
    (void)reader->get();
    readers.push_back(std::move(reader));
  }
  int value = 0;
  for (auto _ : state) {
    // Pre-increment gives every write a value different from the last one.
    source.set(++value);
    for (const auto& reader : readers) {
      benchmark::DoNotOptimize(reader->get());
    }
  }
}
BENCHMARK(BM_PropertyFanOut);

// 10,000 bindings, each reading the one before: write the head, then read the chain from
// its start (each read evaluates one link).
void BM_BindingChain(benchmark::State& state) {
  constexpr int kLength = 10'000;
  Property<int> head{0};
  std::vector<std::unique_ptr<Property<int>>> chain;
  chain.reserve(kLength);
  for (int i = 0; i < kLength; ++i) {
    auto link = std::make_unique<Property<int>>();
    // Each link captures a reference to the heap object its predecessor's unique_ptr owns, so a
    // growing vector never moves what the reference points to.
    const Property<int>& previous = i == 0 ? head : *chain.back();
    link->set_binding([&previous] { return previous.get() + 1; });
    chain.push_back(std::move(link));
  }
  int value = 0;
  for (auto _ : state) {
    head.set(++value);
    for (const auto& link : chain) {
      benchmark::DoNotOptimize(link->get());
    }
  }
}
BENCHMARK(BM_BindingChain);

class Caption final : public TextComponent<Caption> {
 public:
  using TextComponent::TextComponent;
};

// Four items and a conditional caption of one item: five items per row.
class BenchRow final : public RowComponent<BenchRow, int> {
 public:
  explicit BenchRow(ComponentLinks links) : RowComponent(std::move(links)) {
    // The caption is shown only for rows whose data is zero or more.
    caption.condition.set_binding([this] { return data.get() >= 0; });
  }
  EmptyItem root;
  RectangleItem background;
  TextItem label;
  TouchAreaItem touch;
  Conditional<Caption> caption;

  static NodeDecl declare_tree() {
    return item<&BenchRow::root>(item<&BenchRow::background>(), item<&BenchRow::label>(),
                                 item<&BenchRow::touch>(), dynamic<&BenchRow::caption>());
  }
  static constexpr auto dynamic_parts() { return DynamicParts<&BenchRow::caption>{}; }
};

class BenchList final : public ComponentOf<BenchList> {
 public:
  using ComponentOf::ComponentOf;
  EmptyItem root;
  Repeater<BenchRow> rows;
  static NodeDecl declare_tree() { return item<&BenchList::root>(dynamic<&BenchList::rows>()); }
  static constexpr auto dynamic_parts() { return DynamicParts<&BenchList::rows>{}; }
};

// A pass over a tree of 2,000 items (400 rows of five) in which nothing changed.
void BM_UpdateDynamicNodesUnchanged(benchmark::State& state) {
  const auto list = make_root<BenchList>(std::make_shared<TreeContext>());
  list->rows.model.set(std::make_shared<CountModel>(400));
  (void)list->update_dynamic_nodes();
  for (auto _ : state) {
    benchmark::DoNotOptimize(list->update_dynamic_nodes());
  }
}
BENCHMARK(BM_UpdateDynamicNodesUnchanged)->Unit(benchmark::kMicrosecond);

void BM_SolveBox50(benchmark::State& state) {
  std::vector<SizeLimits> cells;
  for (int i = 0; i < 50; ++i) {
    // Every fifth cell is fixed at 20; the others range from 10 to 80 + i, prefer 40 and stretch
    // by i % 3, so cell 7 gets max 87 and stretch 1.
    cells.push_back(i % 5 == 0 ? fixed_limits(20)
                               : SizeLimits{.max = 80.0F + static_cast<float>(i),
                                            .min = 10,
                                            .preferred = 40,
                                            .stretch = static_cast<float>(i % 3)});
  }
  // Cells share 3000 − 8 − 8 − 49 × 4 = 2788 px, far more than their maxima sum, so the maxima
  // limit the growth.
  const BoxRequest request{
      .length = 3000, .spacing = 4, .padding_start = 8, .padding_end = 8, .cells = cells};
  for (auto _ : state) {
    benchmark::DoNotOptimize(solve_box(request));
  }
}
BENCHMARK(BM_SolveBox50);

}  // namespace
}  // namespace qm::ui
