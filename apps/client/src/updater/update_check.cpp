/*
 * Checks the update server for a release and downloads a verified installer.
 * check_and_download_update turns the address into an https origin, builds a client on the public
 * roots plus an optional pinned certificate, and takes the updates-folder lock on the blocking
 * pool. It then fetches manifest.json and manifest.sig under size caps, verifies them, records the
 * manifest in the history, downloads the installer unless a matching one is already there, and
 * saves the manifest and signature as pending. File work runs through run_blocking, and network
 * reads stay in the coroutine. The coroutine and each job share the locked folder through a
 * shared_ptr, and every failure becomes one CheckFailed text.
 */
#include "client/src/updater/update_check.h"

#include <algorithm>
#include <exception>
#include <type_traits>
#include <utility>

#include "client/src/updater/update_base_url.h"
#include "client/src/updater/update_history.h"
#include "client/src/updater/update_signature.h"
#include "http/errc.h"
#include "identity/sha256.h"
#include "readers/hex.h"
#include "readers/url.h"

namespace qm::client::updater {
namespace {

namespace fs = std::filesystem;
using identity::ReleaseManifest;
using Bytes = std::vector<std::uint8_t>;

// Each of these is a complete status-line sentence, returned as it is in CheckFailed or
// UpdateResult.
constexpr char kUnreachable[] =
    "Не удалось проверить обновления: сервер недоступен. Попробуйте позже";
constexpr char kSecureConnectionFailed[] = "Ошибка защищённого соединения с сервером обновлений";
constexpr char kUnexpectedAnswer[] = "Сервер обновлений вернул неожиданный ответ";
constexpr char kAnswerTooLarge[] = "Ответ сервера обновлений превышает допустимый размер";
constexpr char kClientFailed[] = "Не удалось создать защищённое подключение";
constexpr char kLockJobFailed[] = "Не удалось открыть папку обновлений";
constexpr char kHistoryJobFailed[] = "Не удалось проверить историю обновлений";
constexpr char kPendingJobFailed[] = "Не удалось сохранить подтверждение обновления";
constexpr char kWrongInstaller[] = "Сервер вернул неверный установщик или размер";
constexpr char kCannotCreateDownload[] = "Не удалось создать файл загрузки";
constexpr char kOverSignedSize[] = "Сервер превысил подписанный размер установщика";
constexpr char kCannotWrite[] = "Не удалось записать установщик; проверьте свободное место";
constexpr char kDamaged[] = "Загрузка повреждена или подменена; установщик не будет запущен";
constexpr char kCannotSaveInstaller[] = "Не удалось сохранить установщик";
constexpr char kCannotPrepareInstaller[] = "Не удалось подготовить установщик";

// The read size for the manifest and the signature. It also caps the first reserve in
// fetch_update_file.
constexpr std::size_t kSmallReadBytes = 4096;
// Each chunk costs a deadline race and a round trip to the blocking pool; 1 MiB keeps those to
// a few hundred for the largest installer, and the one buffer stays far below the memory budget.
constexpr std::size_t kDownloadChunkBytes = 1024 * 1024;

CheckOutcome failed(std::string text) { return CheckFailed{std::move(text)}; }

// Runs a job on the blocking pool; nullopt when it did not run to its end. A job that shares the
// updates folder lets go of it before it reports, so the lock is free once a failed check ends.
template <class F>
boost::asio::awaitable<std::optional<std::invoke_result_t<F&>>> run_blocking(
    const runtime::RuntimeHandle& runtime, F job) {
  // The job's captures go before its result is handed over, not after.
  auto run_once = [job = std::optional<F>(std::move(job))]() mutable {
    // Runs on a pool thread. The result is a value, so any reference into the captures would
    // dangle once they are reset.
    auto result = (*job)();
    // A job that captures `updates` may hold the last reference to the locked folder, so the lock
    // can be freed here, before the coroutine resumes.
    job.reset();
    return result;
  };
  try {
    auto awaited = runtime.spawn_blocking(std::move(run_once));
    co_return co_await std::move(awaited);
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

// Only 'A' to 'Z' change, and other bytes pass through; for example "AB12" becomes "ab12". The
// manifest's digest is lowered this way before the comparison.
std::string ascii_lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return text;
}

// The pinned certificate is parsed only when one is configured. A parse error is returned, and the
// caller reports kClientFailed.
boost::system::result<std::shared_ptr<http::Client>> make_update_client(
    const UpdaterEnvironment& environment, const std::string& origin) {
  http::TrustConfig trust{environment.roots, environment.pinned_origin, nullptr};
  if (!environment.pinned_certificate_pem.empty()) {
    auto pinned = http::TrustAnchors::from_pem(environment.pinned_certificate_pem);
    if (!pinned) return pinned.error();
    trust.pinned_certificate = std::move(*pinned);
  }
  return http::Client::create(origin, trust, *environment.clock, environment.limits);
}

using Opened = boost::system::result<http::StreamedReply, std::string>;

// Only a transport failure becomes text here. A reply with any status passes through, and each
// caller judges the status itself.
boost::asio::awaitable<Opened> open_request(const http::Client& client, http::Request request) {
  auto opening = client.open(std::move(request));
  http::StreamOutcome outcome = co_await std::move(opening);
  if (!outcome)
    co_return Opened(boost::system::in_place_error, transport_failure_text(outcome.error().error));
  co_return Opened(boost::system::in_place_value, std::move(*outcome));
}

// Holds only references to objects in the frame of check_and_download_update, which co_awaits the
// download, so they outlive it.
struct Download {
  const UpdaterEnvironment& environment;
  std::shared_ptr<const UpdatesFolder> updates;
  const http::Client& client;
  const ReleaseManifest& manifest;
};

// The installer body into Quillmoor-Setup.part, checked chunk by chunk against the signed size
// and at its end against the signed digest, made durable and moved onto the installer's name.
// The file and the buffer are shared with the write jobs, which finish even when the check is
// abandoned meanwhile.
boost::asio::awaitable<UpdateResult<fs::path>> download_installer(Download d) {
  using Result = UpdateResult<fs::path>;
  // Uses installer_timeout rather than the shorter per-request limit, because the body is large.
  auto opening = open_request(d.client, {.method = http::Method::get,
                                         .url = d.manifest.installer_url,
                                         .timeout = d.environment.installer_timeout});
  Opened reply = co_await std::move(opening);
  if (!reply) co_return Result(boost::system::in_place_error, reply.error());
  // A missing Content-Length is allowed. The loop then enforces the signed size byte by byte.
  if (reply->status() != 200 ||
      (reply->content_length() && *reply->content_length() != d.manifest.size_bytes)) {
    co_return update_error<fs::path>(kWrongInstaller);
  }
  if (auto checked = check_update_folder(*d.updates, kInstallerDownloadFile); !checked) {
    co_return Result(boost::system::in_place_error, checked.error());
  }
  auto creating = run_blocking(
      d.environment.runtime, [updates = d.updates] { return create_installer_download(*updates); });
  auto created = co_await std::move(creating);
  // The outer check means the job did not finish; the inner one means the file could not be
  // created.
  if (!created || !*created) co_return update_error<fs::path>(kCannotCreateDownload);
  auto file = std::make_shared<platform::File>(std::move(**created));

  // Hashing a chunk takes milliseconds: it runs on the blocking pool with the write, not on a
  // runtime thread.
  auto hash = std::make_shared<identity::Sha256>();
  // Never exceeds manifest.size_bytes, because of the check before each addition.
  std::uint64_t count = 0;
  auto buffer = std::make_shared<Bytes>(kDownloadChunkBytes);
  for (;;) {
    auto reading = reply->read_some(*buffer);
    auto got = co_await std::move(reading);
    if (!got) co_return update_error<fs::path>(transport_failure_text(got.error()));
    if (*got == 0) break;
    // The check compares with the bytes still allowed rather than count + got, so it cannot wrap.
    // For example, with 10 MiB signed, 9.5 MiB counted and 1 MiB read, 0.5 MiB remain and the
    // download fails.
    if (*got > d.manifest.size_bytes - count) co_return update_error<fs::path>(kOverSignedSize);
    count += *got;
    // The next read_some reuses the buffer only after this write has been awaited, so a chunk is
    // never overwritten while it is hashed and written.
    auto writing = run_blocking(d.environment.runtime, [file, buffer, hash, size = *got] {
      const std::span chunk = std::span(*buffer).first(size);
      hash->update(chunk);
      return file->write_all(chunk);
    });
    auto written = co_await std::move(writing);
    // The result is an error_code, so any non-zero value is a failed write.
    if (!written || *written) co_return update_error<fs::path>(kCannotWrite);
  }
  // A body cut short still ends with a zero read, so a short count is caught here, next to the
  // digest.
  if (count != d.manifest.size_bytes ||
      readers::to_hex(hash->finish()) != ascii_lower(d.manifest.sha256)) {
    co_return update_error<fs::path>(kDamaged);
  }
  // Writes go straight to the system, so there is no buffer of ours to flush first.
  auto syncing = run_blocking(d.environment.runtime, [file] {
    // close runs even when sync fails. The sync error is reported first.
    platform::error_code error = file->sync();
    platform::error_code closed = file->close();
    return error ? error : closed;
  });
  auto synced = co_await std::move(syncing);
  if (!synced || *synced) co_return update_error<fs::path>(kCannotSaveInstaller);

  if (auto checked = check_update_folder(*d.updates, kInstallerFile); !checked) {
    co_return Result(boost::system::in_place_error, checked.error());
  }
#if !QUILLMOOR_DISTRIBUTION_BUILD
  // A test hook, compiled out of distribution builds, that runs after the download is durable and
  // before the rename.
  if (d.environment.before_installer_moved) d.environment.before_installer_moved();
#endif
  auto renaming = run_blocking(
      d.environment.runtime, [updates = d.updates] { return rename_installer_download(*updates); });
  auto renamed = co_await std::move(renaming);
  if (!renamed || *renamed) co_return update_error<fs::path>(kCannotPrepareInstaller);
  // The path is returned only after the rename, so a caller never sees the partial download's
  // name.
  co_return Result(boost::system::in_place_value, d.updates->path() / kInstallerFile);
}

}  // namespace

// A time-out or a failed connect counts as unreachable; every other transport error counts as a
// secure-connection failure.
std::string transport_failure_text(const boost::system::error_code& error) {
  if (error == http::errc::timed_out || error == http::errc::connect_failed) return kUnreachable;
  return kSecureConnectionFailed;
}

UpdaterEnvironment built_in_updater_environment(runtime::RuntimeHandle runtime) {
  // Outlives the runtime: a check may still be finishing while the runtime stops.
  static const runtime::SteadyClock clock;
  UpdaterEnvironment environment(std::move(runtime));
  environment.clock = &clock;
  environment.roots = http::public_roots();
  environment.pinned_certificate_pem = kDefaultServerCertificate;
  // The pinned certificate is bound to the origin of the default server URL, and only when that
  // URL parses.
  if (auto default_server = readers::parse_url(kDefaultServerUrl)) {
    environment.pinned_origin = default_server->origin();
  }
  environment.limits.connect_timeout = std::chrono::seconds(10);
  environment.limits.total_timeout = std::chrono::seconds(30);
  environment.limits.https_only = true;
  environment.limits.user_agent = std::string("Quillmoor/") + kVersion;
  // Wrapped so that tests can replace the check while the signature and the host check stay behind
  // one call.
  environment.verify = [](std::span<const std::uint8_t> manifest,
                          std::span<const std::uint8_t> signature,
                          const std::optional<std::string>& expected_host) {
    return verify_update_signature(manifest, signature, expected_host);
  };
  return environment;
}

// The status is checked before any body byte is read; for the manifest, 204 and 404 are handled
// earlier by the caller.
boost::asio::awaitable<UpdateResult<Bytes>> fetch_update_file(http::StreamedReply reply,
                                                              std::size_t cap_bytes) {
  if (reply.status() != 200) co_return update_error<Bytes>(kUnexpectedAnswer);
  // A declared length over the cap fails before reading, and an undeclared one is caught by the
  // loop below.
  if (reply.content_length() && *reply.content_length() > cap_bytes) {
    co_return update_error<Bytes>(kAnswerTooLarge);
  }
  Bytes body;
  // For the 256-byte signature cap, this reserves 256 bytes rather than 4096.
  body.reserve(std::min(cap_bytes, kSmallReadBytes));
  std::vector<std::uint8_t> chunk(kSmallReadBytes);
  for (;;) {
    auto reading = reply.read_some(chunk);
    auto got = co_await std::move(reading);
    if (!got) co_return update_error<Bytes>(transport_failure_text(got.error()));
    // A zero-byte read is the end of the body.
    if (*got == 0) co_return body;
    // This uses the same subtraction as the installer loop. With a 256-byte cap, 200 bytes held
    // and 100 more read, the answer is too large.
    if (*got > cap_bytes - body.size()) co_return update_error<Bytes>(kAnswerTooLarge);
    body.insert(body.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*got));
  }
}

boost::asio::awaitable<CheckOutcome> check_and_download_update(UpdaterEnvironment environment,
                                                               fs::path data_folder,
                                                               std::string server_address) {
  // The address is checked before any network or disk work, so a bad address needs neither a
  // client nor the lock.
  const auto base = update_base_url(server_address);
  if (!base) co_return failed(base.error());
  auto client = make_update_client(environment, base->origin);
  if (!client) co_return failed(kClientFailed);

  auto locking = run_blocking(environment.runtime, [folder = data_folder / kUpdatesFolderName] {
    return lock_updates(folder);
  });
  auto locked = co_await std::move(locking);
  // The lock job did not finish; the next line handles a lock the job refused.
  if (!locked) co_return failed(kLockJobFailed);
  if (!*locked) co_return failed(locked->error());
  // Shared with the blocking jobs: the lock lasts until the last of them has finished.
  const auto updates = std::make_shared<const UpdatesFolder>(std::move(**locked));

  // Both files sit under the same release path of the checked origin.
  const std::string release = base->origin + kUpdatePath;
  auto manifest_opening = open_request(**client, {http::Method::get, release + "/manifest.json"});
  Opened manifest_reply = co_await std::move(manifest_opening);
  if (!manifest_reply) co_return failed(manifest_reply.error());
  // These statuses mean no release is published. The check ends without reading a body or writing
  // the history.
  if (manifest_reply->status() == 204 || manifest_reply->status() == 404) co_return NoUpdate{};
  auto manifest_reading = fetch_update_file(std::move(*manifest_reply), kManifestCapBytes);
  auto manifest_bytes = co_await std::move(manifest_reading);
  if (!manifest_bytes) co_return failed(manifest_bytes.error());

  auto signature_opening = open_request(**client, {http::Method::get, release + "/manifest.sig"});
  Opened signature_reply = co_await std::move(signature_opening);
  if (!signature_reply) co_return failed(signature_reply.error());
  auto signature_reading = fetch_update_file(std::move(*signature_reply), kSignatureCapBytes);
  auto signature_bytes = co_await std::move(signature_reading);
  if (!signature_bytes) co_return failed(signature_bytes.error());

  // The host is passed so the check can tie the manifest's installer URL to this server.
  auto verified = environment.verify(*manifest_bytes, *signature_bytes, base->host);
  if (!verified) co_return failed(verified.error());
  const ReleaseManifest& manifest = *verified;
  // The digest covers the exact bytes received. The history keeps it, so a different manifest
  // under the same sequence is refused later.
  const std::string digest = readers::to_hex(identity::Sha256::of(*manifest_bytes));

  // The manifest and the digest are copied into the job, so they stay valid even if this coroutine
  // is abandoned.
  auto preparing =
      run_blocking(environment.runtime, [updates, manifest, digest, origin = base->origin] {
        return prepare_update_history(*updates, manifest, digest, origin);
      });
  auto prepared = co_await std::move(preparing);
  if (!prepared) co_return failed(kHistoryJobFailed);
  if (!*prepared) co_return failed(prepared->error());
  // At this point the history already records this manifest, even though nothing is installed.
  if (!(*prepared)->newer) co_return NoUpdate{};

  fs::path installer;
  // An installer already in the folder that prepare_update_history accepted is used again without
  // a download.
  if ((*prepared)->installer) {
    installer = *(*prepared)->installer;
  } else {
    auto downloading = download_installer({environment, updates, **client, manifest});
    auto downloaded = co_await std::move(downloading);
    if (!downloaded) co_return failed(downloaded.error());
    installer = std::move(*downloaded);
  }

  // The manifest and signature are saved last, so pending files exist only next to a verified
  // installer.
  auto saving = run_blocking(environment.runtime, [updates, manifest_bytes = *manifest_bytes,
                                                   signature_bytes = *signature_bytes] {
    return save_pending_update(*updates, manifest_bytes, signature_bytes);
  });
  auto saved = co_await std::move(saving);
  if (!saved) co_return failed(kPendingJobFailed);
  if (!*saved) co_return failed(saved->error());
  co_return DownloadedUpdate{std::move(installer), manifest.version};
}

}  // namespace qm::client::updater
