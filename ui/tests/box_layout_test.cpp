#include "ui/layout/box_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expect_fatal.h"
#include "ui/layout/placed_box.h"
#include "ui/layout/text_limits.h"

namespace qm::ui {
namespace {

constexpr SizeLimits kText60{.min = 10, .preferred = 60, .stretch = 0};
constexpr SizeLimits kSpacer{};

struct SolveCase {
  std::string name;
  BoxRequest request;
  std::vector<SizeLimits> cells;
  std::vector<BoxCell> expected;
};

class SolveBox : public ::testing::TestWithParam<SolveCase> {};

TEST_P(SolveBox, PlacesCells) {
  SolveCase c = GetParam();
  c.request.cells = c.cells;
  const BoxLayout result = solve_box(c.request);
  ASSERT_EQ(result.cell_count(), c.expected.size());
  for (std::size_t i = 0; i < c.expected.size(); ++i) {
    EXPECT_NEAR(result.cell(i).position, c.expected[i].position, 1e-3) << "cell " << i;
    EXPECT_NEAR(result.cell(i).size, c.expected[i].size, 1e-3) << "cell " << i;
  }
  // A cell the box has no answer for sits at 0 with no size.
  EXPECT_EQ(result.cell(c.expected.size()), (BoxCell{0, 0}));
}

// A property holding a layout tells its readers nothing changed only when every cell is
// placed alike.
TEST(SolveBox, EqualOnlyWhenEveryCellIsAlike) {
  const std::vector<SizeLimits> cells{fixed_limits(20), kSpacer};
  const BoxRequest request{.length = 100, .cells = cells};
  EXPECT_EQ(solve_box(request), solve_box(request));
  BoxRequest wider = request;
  wider.length = 101;
  EXPECT_NE(solve_box(request), solve_box(wider));
  EXPECT_NE(solve_box(request), BoxLayout{});
}

INSTANTIATE_TEST_SUITE_P(
    Table, SolveBox,
    ::testing::Values(
        // Preferred widths fit: kept, and the group is centred between the paddings.
        SolveCase{"fit_and_centre",
                  {.length = 200,
                   .spacing = 8,
                   .padding_start = 12,
                   .padding_end = 12,
                   .alignment = BoxAlignment::Centre},
                  {fixed_limits(20), kText60},
                  {{56, 20}, {84, 60}}},
        // Too narrow: the text narrows towards its minimum, the fixed icon keeps 20.
        SolveCase{"no_fit_squeezes",
                  {.length = 80,
                   .spacing = 8,
                   .padding_start = 12,
                   .padding_end = 12,
                   .alignment = BoxAlignment::Centre},
                  {fixed_limits(20), kText60},
                  {{12, 20}, {40, 28}}},
        // Below every minimum: cells stay at their minimum and run past the end.
        SolveCase{"overflow_keeps_minimum",
                  {.length = 150},
                  {fixed_limits(100), SizeLimits{.min = 100, .preferred = 120}},
                  {{0, 100}, {100, 100}}},
        // A centred group that overflows runs past both ends alike: a 20-px icon between
        // paddings of 9 in a 34-px button sits at 7, in a 28-px one at 4.
        SolveCase{"overflow_centres",
                  {.length = 34,
                   .spacing = 8,
                   .padding_start = 9,
                   .padding_end = 9,
                   .alignment = BoxAlignment::Centre},
                  {fixed_limits(20)},
                  {{7, 20}}},
        SolveCase{"overflow_centres_after_squeezing",
                  {.length = 28,
                   .spacing = 8,
                   .padding_start = 9,
                   .padding_end = 9,
                   .alignment = BoxAlignment::Centre},
                  {fixed_limits(20), kText60},
                  {{-5, 20}, {23, 10}}},
        SolveCase{
            "overflow_at_the_end_runs_past_the_start",
            {.length = 30, .padding_start = 9, .padding_end = 9, .alignment = BoxAlignment::End},
            {fixed_limits(20)},
            {{1, 20}}},
        // A spacer takes what the fixed cells leave.
        SolveCase{"stretch_spacer",
                  {.length = 300, .spacing = 14, .padding_start = 20, .padding_end = 18},
                  {fixed_limits(48), kSpacer, fixed_limits(42)},
                  {{20, 48}, {82, 144}, {240, 42}}},
        // Surplus follows stretch; a cell capped at its maximum passes the rest on.
        SolveCase{"stretch_weights_and_max",
                  {.length = 200},
                  {SizeLimits{.max = 50, .stretch = 1}, SizeLimits{.stretch = 2}},
                  {{0, 50}, {50, 150}}},
        SolveCase{"stretch_weights",
                  {.length = 300},
                  {SizeLimits{.stretch = 1}, SizeLimits{.stretch = 2}},
                  {{0, 100}, {100, 200}}},
        // Nothing stretches: the cells that can still grow share the surplus equally.
        SolveCase{"zero_stretch_text_fills",
                  {.length = 400, .spacing = 10, .padding_start = 20, .padding_end = 10},
                  {SizeLimits{.min = 10, .preferred = 100, .stretch = 0}, fixed_limits(28)},
                  {{20, 332}, {362, 28}}},
        // Percent limits are relative to the box's length.
        SolveCase{"percent_limits",
                  {.length = 200},
                  {SizeLimits{.min_percent = 50}, SizeLimits{.max_percent = 10}},
                  {{0, 180}, {180, 20}}},
        SolveCase{"start",
                  {.length = 400, .spacing = 5, .alignment = BoxAlignment::Start},
                  {fixed_limits(38), fixed_limits(38), fixed_limits(38)},
                  {{0, 38}, {43, 38}, {86, 38}}},
        SolveCase{"end",
                  {.length = 100, .spacing = 4, .padding_end = 6, .alignment = BoxAlignment::End},
                  {fixed_limits(20), SizeLimits{.preferred = 30}},
                  {{40, 20}, {64, 30}}},
        SolveCase{"minimum_beats_maximum",
                  {.length = 100},
                  {SizeLimits{.max = 10, .min = 30}},
                  {{0, 30}}},
        SolveCase{"no_cells", {.length = 100}, {}, {}}),
    [](const auto& info) { return info.param.name; });

// A row whose middle button is hidden: the present cells share the row as if the hidden one
// never was, and its place reads empty rather than a neighbour's cell.
TEST(SolveBoxInPlaces, SpreadsPresentCellsIntoTheirPlaces) {
  PlacedCells row;
  row.add(0, fixed_limits(20));
  row.add(2, kSpacer);
  row.add(3, fixed_limits(30));
  const BoxRequest request{.length = 100, .spacing = 5, .padding_start = 10, .cells = row.cells};
  const BoxLayout placed = solve_box_in_places(request, row.places, 4);
  const BoxLayout solved = solve_box(request);
  ASSERT_EQ(placed.cell_count(), 4U);
  EXPECT_EQ(placed.cell(0), solved.cell(0));
  EXPECT_EQ(placed.cell(1), (BoxCell{0, 0}));
  EXPECT_EQ(placed.cell(2), solved.cell(1));
  EXPECT_EQ(placed.cell(3), solved.cell(2));
  EXPECT_EQ(placed.cell(3).position, 100 - 30);

  EXPECT_EQ(solve_box_in_places(BoxRequest{.length = 100}, {}, 2),
            BoxLayout(std::vector<BoxCell>(2)));
  EXPECT_FATAL((void)solve_box_in_places(request, std::vector<std::size_t>{0, 1}, 4),
               "a placed box with a place count unlike its cell count");
  EXPECT_FATAL((void)solve_box_in_places(request, std::vector<std::size_t>{0, 1, 4}, 4),
               "a placed box cell outside its places");
}

TEST(BoxLimits, AlongTheAxisAddsCellsSpacingAndPadding) {
  const std::vector<SizeLimits> cells{fixed_limits(20), kText60};
  const SizeLimits centred = box_limits(cells, 8, 12, 12, BoxAlignment::Centre);
  EXPECT_FLOAT_EQ(centred.min, 20 + 10 + 8 + 24);
  EXPECT_FLOAT_EQ(centred.preferred, 20 + 60 + 8 + 24);
  EXPECT_EQ(centred.max, kMaxLength);  // a placed group accepts any length
  EXPECT_FLOAT_EQ(centred.stretch, 1);

  const std::vector<SizeLimits> bounded{fixed_limits(20), SizeLimits{.max = 30, .stretch = 0}};
  const SizeLimits stretched = box_limits(bounded, 5, 1, 2, BoxAlignment::Stretch);
  EXPECT_FLOAT_EQ(stretched.max, 20 + 30 + 5 + 3);
  EXPECT_FLOAT_EQ(stretched.min, 20 + 5 + 3);

  const SizeLimits open =
      box_limits(std::vector<SizeLimits>{kSpacer, kSpacer}, 5, 0, 0, BoxAlignment::Stretch);
  EXPECT_EQ(open.max, kMaxLength);  // no overflow to infinity
}

TEST(BoxLimits, AcrossTheAxisCombinesCells) {
  const std::vector<SizeLimits> cells{fixed_limits(38), SizeLimits{.min = 50, .preferred = 60}};
  const SizeLimits cross = box_cross_limits(cells, 12, 12);
  EXPECT_FLOAT_EQ(cross.min, 50 + 24);
  EXPECT_FLOAT_EQ(cross.max, 50 + 24);  // the fixed 38 cannot bound the taller cell
  EXPECT_FLOAT_EQ(cross.preferred, 50 + 24);

  const SizeLimits empty = box_cross_limits({}, 8, 9);
  EXPECT_FLOAT_EQ(empty.min, 17);
  EXPECT_EQ(empty.max, kMaxLength);
}

TEST(NormaliseLimits, ClampsEveryField) {
  const SizeLimits raw{.max = std::numeric_limits<float>::infinity(),
                       .max_percent = 250,
                       .min = -4,
                       .min_percent = -1,
                       .preferred = std::numeric_limits<float>::quiet_NaN(),
                       .stretch = 3};
  EXPECT_EQ(normalise_limits(raw), (SizeLimits{.max = kMaxLength,
                                               .max_percent = 100,
                                               .min = 0,
                                               .min_percent = 0,
                                               .preferred = 0,
                                               .stretch = 1}));
  EXPECT_EQ(normalise_limits(kUnconstrainedLimits), kUnconstrainedLimits);
}

TEST(TextLimits, FollowWrapAndElide) {
  const FixedAdvanceMeasurer measurer(7, 15);  // "…" is one code point: 7 wide
  const TextStyle plain{};
  const TextStyle eliding{.overflow = TextOverflow::Elide};
  const TextStyle wrapping{.wrap = TextWrap::WordWrap};
  const std::string text = "hello wide world";  // 16 code points, 112 wide

  const SizeLimits p = text_limits(measurer, plain, text, Orientation::Horizontal, -1, 0);
  EXPECT_EQ(p, (SizeLimits{.min = 112, .preferred = 112, .stretch = 0}));

  const SizeLimits e = text_limits(measurer, eliding, text, Orientation::Horizontal, -1, 0);
  EXPECT_FLOAT_EQ(e.min, 7);
  EXPECT_FLOAT_EQ(e.preferred, 112);
  EXPECT_FLOAT_EQ(text_limits(measurer, eliding, "", Orientation::Horizontal, -1, 0).min, 0);

  const SizeLimits w = text_limits(measurer, wrapping, text, Orientation::Horizontal, -1, 0);
  EXPECT_FLOAT_EQ(w.min, 35);  // the longest word
  EXPECT_FLOAT_EQ(
      text_limits(measurer, plain, "ab\nabcd", Orientation::Horizontal, -1, 0).preferred, 28);

  // Vertically: one line per hard break, or the lines wrapped at the width limit.
  EXPECT_FLOAT_EQ(text_limits(measurer, plain, "a\nb", Orientation::Vertical, -1, 0).min, 30);
  EXPECT_FLOAT_EQ(text_limits(measurer, wrapping, text, Orientation::Vertical, 200, 0).min, 15);
  EXPECT_FLOAT_EQ(text_limits(measurer, wrapping, text, Orientation::Vertical, 80, 0).min, 30);
  EXPECT_FLOAT_EQ(text_limits(measurer, wrapping, text, Orientation::Vertical, -1, 40).min, 45);
  const SizeLimits v = text_limits(measurer, wrapping, text, Orientation::Vertical, 40, 0);
  EXPECT_EQ(v.max, kMaxLength);
  EXPECT_EQ(v.stretch, 0);
}

}  // namespace
}  // namespace qm::ui
