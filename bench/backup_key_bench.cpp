#include <benchmark/benchmark.h>

#include <array>

#include "identity/backup.h"

namespace {

// One backup key derivation at the production cost. Export and import each run exactly one on
// the blocking pool, so this is the wait a user sees behind the backup buttons.
void BM_DeriveBackupKey(benchmark::State& state) {
  const std::array<std::uint8_t, qm::identity::kBackupSaltBytes> salt{};
  for (auto _ : state) {
    auto key = qm::identity::derive_backup_key("correct horse battery staple", salt);
    benchmark::DoNotOptimize(key);
  }
}
BENCHMARK(BM_DeriveBackupKey)->Unit(benchmark::kMillisecond);

}  // namespace
