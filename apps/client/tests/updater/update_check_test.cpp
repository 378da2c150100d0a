#include "client/src/updater/update_check.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "http/testing/test_server.h"
#include "platform/testing/temp_folder.h"
#include "update_test_support.h"

namespace qm::client::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using http::testing::ReceivedRequest;
using http::testing::TestReply;
using platform::testing::read_text;
using platform::testing::TempFolder;
using testing::bytes_of;
using testing::ReleaseFields;

constexpr char kUnreachable[] =
    "Не удалось проверить обновления: сервер недоступен. Попробуйте позже";
constexpr char kUnexpected[] = "Сервер обновлений вернул неожиданный ответ";
constexpr char kTooLarge[] = "Ответ сервера обновлений превышает допустимый размер";
constexpr char kNoUpdate[] = "no update";
const std::string kRelease = std::string(kUpdatePath) + "/";
const std::string kInstallerPath = kRelease + "Quillmoor-Setup.run";

// What a check ended with, as one text.
std::string summary(const CheckOutcome& outcome) {
  if (const auto* failure = std::get_if<CheckFailed>(&outcome)) return failure->text;
  if (std::holds_alternative<NoUpdate>(outcome)) return kNoUpdate;
  return "downloaded " + std::get<DownloadedUpdate>(outcome).version;
}

class UpdateCheck : public ::testing::Test {
 protected:
  UpdateCheck() { publish(installer_); }

  void publish(const std::string& installer, const ReleaseFields& fields = {}) {
    release_ = testing::sign_release(bytes_of(installer), fields);
    set_reply("manifest.json", {.body = release_.manifest});
    set_reply("manifest.sig", {.body = release_.signature});
    set_reply("Quillmoor-Setup.run", {.body = installer});
  }
  void set_reply(const std::string& name, TestReply reply) {
    std::lock_guard lock(mutex_);
    replies_[kRelease + name] = std::move(reply);
  }
  [[nodiscard]] std::size_t count(const std::string& target) const {
    std::size_t n = 0;
    for (const auto& request : server_.requests()) n += request.target == target;
    return n;
  }

  UpdaterEnvironment environment(const runtime::Clock& clock) {
    return testing::test_environment(runtime_.handle(), certificate_, server_.port(), &clock);
  }
  CheckOutcome check(UpdaterEnvironment environment) {
    auto task = runtime_.spawn(
        check_and_download_update(std::move(environment), data_.path(), "https://localhost"));
    // A guard against a hang, not a measurement.
    EXPECT_TRUE(task.wait_for(60s));
    return task.join_event().poll().value().value();
  }
  CheckOutcome check() { return check(environment(clock_)); }

  [[nodiscard]] bool lock_is_free() const { return lock_updates(updates_).has_value(); }

  std::string installer_ = "#!installer bytes of the release";
  testing::SignedRelease release_;
  http::testing::TestCertificate certificate_ = http::testing::make_test_certificate();
  std::mutex mutex_;
  std::map<std::string, TestReply> replies_;
  http::testing::TestServer server_{[this](const ReceivedRequest& request) {
                                      std::lock_guard lock(mutex_);
                                      auto found = replies_.find(request.target);
                                      return found == replies_.end() ? TestReply{.status = 404}
                                                                     : found->second;
                                    },
                                    certificate_};
  runtime::SteadyClock clock_;
  runtime::Runtime runtime_ = runtime::Runtime::create().value();
  TempFolder data_;
  fs::path updates_ = data_ / "updates";
};

TEST_F(UpdateCheck, DownloadsAndKeepsTheVerifiedReleaseAndOffersItAgainWithoutDownload) {
  ASSERT_EQ(summary(check()), "downloaded 0.2.8");
  EXPECT_EQ(read_text(updates_ / "Quillmoor-Setup.run"), installer_);
  struct stat status {};
  ASSERT_EQ(::stat((updates_ / "Quillmoor-Setup.run").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0700U);
  EXPECT_FALSE(fs::exists(updates_ / "Quillmoor-Setup.part"));
  EXPECT_EQ(read_text(updates_ / "pending-manifest.json"), release_.manifest);
  EXPECT_EQ(read_text(updates_ / "pending-signature.hex"), release_.signature);
  EXPECT_NE(read_text(updates_ / "history.json").find("\"origin\":\"https://localhost\""),
            std::string::npos);
  for (const auto& request : server_.requests()) {
    EXPECT_EQ(request.user_agent, "Quillmoor/0.2.7") << request.target;
    EXPECT_FALSE(request.accept_encoding) << request.target;
  }

  // The matching installer is offered again without another download.
  fs::remove(updates_ / "pending-manifest.json");
  auto again = check();
  ASSERT_TRUE(std::holds_alternative<DownloadedUpdate>(again)) << summary(again);
  EXPECT_EQ(std::get<DownloadedUpdate>(again).installer, updates_ / "Quillmoor-Setup.run");
  EXPECT_EQ(count(kInstallerPath), 1U);
  EXPECT_EQ(read_text(updates_ / "pending-manifest.json"), release_.manifest);
  EXPECT_TRUE(lock_is_free());
}

TEST_F(UpdateCheck, ManifestAndSignatureAnswers) {
  struct Case {
    const char* name;
    unsigned status;
    const char* expected;
  };
  const Case cases[] = {
      {"manifest.json", 204, kNoUpdate},   {"manifest.json", 404, kNoUpdate},
      {"manifest.json", 500, kUnexpected}, {"manifest.json", 302, kUnexpected},
      {"manifest.sig", 404, kUnexpected},  {"manifest.sig", 204, kUnexpected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << " " << c.status);
    publish(installer_);
    set_reply(c.name, {.status = c.status, .headers = {{"Location", "/elsewhere"}}});
    EXPECT_EQ(summary(check()), c.expected);
    // Nothing was recorded, and nothing else was asked for.
    EXPECT_FALSE(fs::exists(updates_ / "history.json"));
    EXPECT_EQ(count(kInstallerPath), 0U);
    EXPECT_TRUE(lock_is_free());
  }
}

TEST_F(UpdateCheck, SmallAnswersAreCappedWhetherDeclaredOrNot) {
  auto client = http::Client::create("https://localhost", {}, clock_, environment(clock_).limits);
  struct Case {
    std::size_t cap;
    std::size_t bytes;
    bool chunked;
  };
  for (const Case& c : {Case{16384, 16384, false}, Case{16384, 16385, false},
                        Case{16384, 16384, true}, Case{16384, 16385, true}, Case{256, 256, false},
                        Case{256, 257, false}, Case{256, 256, true}, Case{256, 257, true}}) {
    SCOPED_TRACE(::testing::Message() << c.bytes << " of " << c.cap << " chunked " << c.chunked);
    set_reply("answer", {.body = std::string(c.bytes, 'a'), .chunked = c.chunked});
    auto env = environment(clock_);
    auto update_client =
        http::Client::create("https://localhost", {env.roots}, clock_, env.limits).value();
    auto task = runtime_.spawn([](std::shared_ptr<http::Client> client, std::size_t cap)
                                   -> boost::asio::awaitable<
                                       UpdateResult<std::vector<std::uint8_t>>> {
      auto opening = client->open({http::Method::get, "https://localhost" + kRelease + "answer"});
      auto opened = co_await std::move(opening);
      auto fetching = fetch_update_file(std::move(*opened), cap);
      co_return co_await std::move(fetching);
    }(update_client, c.cap));
    ASSERT_TRUE(task.wait_for(60s));
    auto body = task.join_event().poll().value().value();
    if (c.bytes <= c.cap) {
      ASSERT_TRUE(body) << body.error();
      EXPECT_EQ(body->size(), c.bytes);
    } else {
      ASSERT_FALSE(body);
      EXPECT_EQ(body.error(), kTooLarge);
    }
  }
  static_cast<void>(client);
}

TEST_F(UpdateCheck, InstallerAnswersThatAreRefused) {
  struct Case {
    const char* what;
    TestReply reply;
    const char* expected;
    bool part_created;
  };
  const std::string longer = installer_ + "x";
  const std::string shorter = installer_.substr(1);
  std::string changed = installer_;
  changed[3] ^= 1;
  const Case cases[] = {
      {"declared one byte more",
       {.body = longer},
       "Сервер вернул неверный установщик или размер",
       false},
      {"status 500",
       {.status = 500, .body = installer_},
       "Сервер вернул неверный установщик или размер",
       false},
      {"chunked one byte more",
       {.body = longer, .chunked = true},
       "Сервер превысил подписанный размер установщика",
       true},
      {"chunked one byte less",
       {.body = shorter, .chunked = true},
       "Загрузка повреждена или подменена; установщик не будет запущен",
       true},
      {"other bytes",
       {.body = changed},
       "Загрузка повреждена или подменена; установщик не будет запущен",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(updates_);
    set_reply("Quillmoor-Setup.run", c.reply);
    EXPECT_EQ(summary(check()), c.expected);
    EXPECT_EQ(fs::exists(updates_ / "Quillmoor-Setup.part"), c.part_created);
    EXPECT_FALSE(fs::exists(updates_ / "Quillmoor-Setup.run"));
    EXPECT_FALSE(fs::exists(updates_ / "pending-manifest.json"));
    EXPECT_TRUE(fs::exists(updates_ / "history.json"));
    EXPECT_TRUE(lock_is_free());
  }
}

// Files of this process stop growing at `bytes`, as on a full disk: a write past it fails
// (EFBIG) instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    saved_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limited{bytes, saved_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, saved_handler_);
  }

 private:
  rlimit saved_{};
  sighandler_t saved_handler_ = SIG_DFL;
};

// Failures half-way: an answer that breaks off once the connection stands, a disk that takes no
// more of the download, a finished download that cannot be moved onto the installer's name.
TEST_F(UpdateCheck, FailuresHalfWayEndInTheirOwnTexts) {
  constexpr char kBrokenOff[] = "Ошибка защищённого соединения с сервером обновлений";
  const std::string large_installer(256 * 1024, 'i');
  std::optional<FileSizeLimit> limit;
  struct Case {
    const char* what;
    std::function<void(UpdaterEnvironment&)> arrange;
    const char* expected;
  };
  const Case cases[] = {
      {"the manifest breaks off",
       [&](UpdaterEnvironment&) {
         set_reply("manifest.json", {.body = release_.manifest, .break_off = true});
       },
       kBrokenOff},
      {"the installer breaks off",
       [&](UpdaterEnvironment&) {
         set_reply("Quillmoor-Setup.run", {.body = installer_, .break_off = true});
       },
       kBrokenOff},
      {"the disk takes no more",
       [&](UpdaterEnvironment&) {
         publish(large_installer);
         limit.emplace(64 * 1024);
       },
       "Не удалось записать установщик; проверьте свободное место"},
      {"the installer's name is taken",
       [&](UpdaterEnvironment& environment) {
         environment.before_installer_moved = [&] {
           fs::create_directories(updates_ / "Quillmoor-Setup.run" / "in-the-way");
         };
       },
       "Не удалось подготовить установщик"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(updates_);
    publish(installer_);
    auto env = environment(clock_);
    c.arrange(env);
    EXPECT_EQ(summary(check(std::move(env))), c.expected);
    limit.reset();
    EXPECT_FALSE(fs::is_regular_file(updates_ / "Quillmoor-Setup.run"));
    EXPECT_FALSE(fs::exists(updates_ / "pending-manifest.json"));
    EXPECT_TRUE(lock_is_free());
  }
}

TEST_F(UpdateCheck, ReleasesThatNeedNoDownload) {
  publish(installer_, {.version = "0.2.7"});
  EXPECT_EQ(summary(check()), kNoUpdate);
  EXPECT_NE(read_text(updates_ / "history.json").find("\"version\":\"0.2.7\""), std::string::npos);
  EXPECT_EQ(count(kInstallerPath), 0U);

  // An upper-case digest in the manifest matches.
  std::string upper = readers::to_hex(identity::Sha256::of(bytes_of(installer_)));
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  publish(installer_, {.sequence = 2, .sha256 = upper});
  EXPECT_EQ(summary(check()), "downloaded 0.2.8");
}

TEST_F(UpdateCheck, AnInstallerDownloadEndsAtItsOwnTimeOut) {
  set_reply("Quillmoor-Setup.run", {.never_answer = true});
  runtime::ManualClock clock;
  auto env = environment(clock);
  env.installer_timeout = 5s;  // 300 s in the program
  auto task =
      runtime_.spawn(check_and_download_update(std::move(env), data_.path(), "https://localhost"));
  server_.wait_for_requests(3);
  clock.advance(5s);
  ASSERT_TRUE(task.wait_for(60s));
  EXPECT_EQ(summary(task.join_event().poll().value().value()), kUnreachable);
  EXPECT_TRUE(lock_is_free());
}

TEST_F(UpdateCheck, TheBuiltInCertificateIsTrustedForTheDefaultServersOriginOnly) {
  for (const auto& [pinned_origin, expected] :
       {std::pair{"https://localhost", "downloaded 0.2.8"},
        std::pair{"https://chat.quillmoor.invalid", kUnreachable}}) {
    SCOPED_TRACE(pinned_origin);
    fs::remove_all(updates_);
    auto env = environment(clock_);
    env.roots = http::public_roots();
    env.pinned_certificate_pem = certificate_.certificate;
    env.pinned_origin = pinned_origin;
    EXPECT_EQ(summary(check(std::move(env))), expected);
  }
}

}  // namespace
}  // namespace qm::client::updater
