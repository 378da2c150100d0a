#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/data_protection.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;
using qm::platform::DataProtection;

// A scratch folder for one benchmark, removed afterwards.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "qm-platform-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) {
      path_ = pattern;
    }
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  [[nodiscard]] const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The identity key is 32 bytes; it is sealed once per identity change and unsealed at start-up.
void BM_SealUnseal32(benchmark::State& state) {
  const ScratchFolder folder;
  auto protection = DataProtection::with_key_file(folder.path() / "master.key");
  if (!protection) {
    state.SkipWithError("no key");
    return;
  }
  const std::vector<std::uint8_t> key(32, 0x42);
  for (auto _ : state) {
    auto sealed = protection->seal(key);
    auto plain = protection->unseal(*sealed);
    benchmark::DoNotOptimize(plain->data());
  }
}
BENCHMARK(BM_SealUnseal32);

// The size class of profile.json; dominated by the two flushes to the disk.
void BM_DurableWrite1KiB(benchmark::State& state) {
  const ScratchFolder folder;
  const std::vector<std::uint8_t> content(1024, 'p');
  const fs::path target = folder.path() / "profile.json";
  const fs::path temp = folder.path() / "profile.json.pending";
  for (auto _ : state) {
    if (qm::platform::write_file_durably(target, content, temp)) {
      state.SkipWithError("write failed");
      return;
    }
  }
}
BENCHMARK(BM_DurableWrite1KiB)->Unit(benchmark::kMicrosecond);

}  // namespace
