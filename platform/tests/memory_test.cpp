/*
 * Checks populate_for_writing against fresh anonymous mappings, counting resident pages with
 * mincore. A writable range that touches every page must leave all of them resident without
 * changing bytes already written. A read-only mapping must give an error and leave no page
 * resident.
 */
#include "platform/memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace qm::platform {
namespace {

constexpr std::size_t kPages = 8;

// A private anonymous mapping of `kPages` pages, none of them touched yet.
class Mapping {
 public:
  // start_ holds MAP_FAILED if mmap fails, which each test checks before use.
  explicit Mapping(int protection)
      : page_(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE))),
        start_(static_cast<std::byte*>(
            ::mmap(nullptr, kPages * page_, protection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))) {}
  ~Mapping() { ::munmap(start_, kPages * page_); }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;

  [[nodiscard]] std::byte* start() const { return start_; }
  [[nodiscard]] std::size_t page() const { return page_; }
  // mincore marks each resident page by setting the low bit of its byte; the count is the number
  // of set bits over all kPages pages.
  [[nodiscard]] std::size_t resident_pages() const {
    std::vector<unsigned char> residency(kPages);
    EXPECT_EQ(::mincore(start_, kPages * page_, residency.data()), 0);
    std::size_t count = 0;
    for (unsigned char page : residency) count += page & 1u;
    return count;
  }

 private:
  std::size_t page_;
  std::byte* start_;
};

TEST(PopulateForWriting, BacksEveryPageAnUnalignedRangeTouchesAndKeepsWhatIsWritten) {
  Mapping mapping(PROT_READ | PROT_WRITE);
  ASSERT_NE(mapping.start(), MAP_FAILED);
  constexpr char kMarker[] = "written before";
  // Written before the call so the test can see that populating keeps existing content.
  std::memcpy(mapping.start() + 100, kMarker, sizeof kMarker);

  // From inside the first page to inside the last one.
  const std::span<const std::byte> range(mapping.start() + 100, (kPages - 1) * mapping.page());
  EXPECT_FALSE(populate_for_writing(range));

  EXPECT_EQ(mapping.resident_pages(), kPages);
  EXPECT_EQ(std::memcmp(mapping.start() + 100, kMarker, sizeof kMarker), 0);
}

TEST(PopulateForWriting, ReportsAReadOnlyRangeAndLeavesItUntouched) {
  Mapping mapping(PROT_READ);
  ASSERT_NE(mapping.start(), MAP_FAILED);
  // An error must come back for a read-only range, and no page may become resident.
  EXPECT_TRUE(populate_for_writing(std::span(mapping.start(), kPages * mapping.page())));
  EXPECT_EQ(mapping.resident_pages(), 0u);
}

}  // namespace
}  // namespace qm::platform
