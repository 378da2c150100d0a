// The identity file reader on any file content, and on any content sealed with the user's key.
// An existing identity file is only ever read: whatever it holds, it stays as it was and nothing
// is created beside it. A file is accepted exactly when it unseals to a key of the right size,
// and then gives that key's identity.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "identity/identity_file.h"
#include "platform/data_protection.h"
#include "platform/files.h"
#include "property.h"
#include "scratch_folder.h"

namespace {

using namespace qm::identity;

const qm::platform::DataProtection& protection() {
  // One fixed key, so that sealed inputs replay alike on every machine.
  static const auto key = [] {
    static const qm::fuzz::ScratchFolder folder;
    const std::vector<std::uint8_t> bytes(32, 0x5A);
    QM_FUZZ_CHECK(!qm::platform::write_file_durably(folder.path() / "master.key", bytes,
                                                    folder.path() / "master.key.pending"));
    return qm::platform::DataProtection::with_key_file(folder.path() / "master.key").value();
  }();
  return key;
}

void check_file(std::span<const std::uint8_t> content) {
  const qm::fuzz::ScratchFolder folder;
  const auto path = folder.path() / kIdentityFileName;
  QM_FUZZ_CHECK(!qm::platform::write_file_durably(path, content, folder.path() / "written"));
  const auto names = folder.names();

  const auto identity = load_or_create_identity(path, protection());
  QM_FUZZ_CHECK(folder.names() == names);
  const auto after = qm::platform::read_file(path, std::size_t{1} << 24);
  QM_FUZZ_CHECK(after && std::ranges::equal(*after, content));

  const auto plain = dpapi_protect(content, Protect::no, protection());
  QM_FUZZ_CHECK(identity.has_value() == (plain && plain->size() == kSecretKeyBytes));
  if (identity) {
    QM_FUZZ_CHECK(std::ranges::equal(identity->secret_key(), plain->span()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  check_file(input);
  if (auto sealed = dpapi_protect(input, Protect::yes, protection())) check_file(sealed->span());
  return 0;
}
