#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "readers/url.h"

namespace qm::readers {
namespace {

// Hosts of "https://{host}/" as a conforming implementation of the URL rules gives them
// (nullopt: the URL does not parse). Generated once; the test needs nothing but this table.
TEST(InternationalisedHost, ComesOutInItsAsciiForm) {
  struct Case {
    std::string host;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"пример.рф", "xn--e1afmkfd.xn--p1ai"},
      {"ПРИМЕР.РФ", "xn--e1afmkfd.xn--p1ai"},
      {"пример.рф.", "xn--e1afmkfd.xn--p1ai."},
      {"bücher.de", "xn--bcher-kva.de"},
      {"faß.de", "xn--fa-hia.de"},
      {"Ｅｘａｍｐｌｅ．ｃｏｍ", "example.com"},
      {"例え.テスト", "xn--r8jz45g.xn--zckzah"},
      {"日本語。ＪＰ", "xn--wgv71a119e.jp"},
      {"a\u00ADb.com", "ab.com"},
      {"xn--p1ai", "xn--p1ai"},
      {"XN--P1AI", "xn--p1ai"},
      {"xn--a", std::nullopt},
      {"xn--", std::nullopt},
      {"%D0%BF%D1%80%D0%B8%D0%BC%D0%B5%D1%80.%D1%80%D1%84", "xn--e1afmkfd.xn--p1ai"},
      {"%FF.com", std::nullopt},
      {"a\u200Db.com", std::nullopt},
      {"\u05D0a.com", std::nullopt},
      {"a\uFFFDb.com", std::nullopt},
      {"①.com", "1.com"},
      {"example.①", std::nullopt},
      {"０x7f.0.0.1", "127.0.0.1"},
      {"a＜b.com", std::nullopt},
      {"xn--pple-43d.com", "xn--pple-43d.com"},
      {"аpple.com", "xn--pple-43d.com"},
      {"a..пример", "a..xn--e1afmkfd"},
      {"ex%41mple.com", "example.com"},
      {"\u0301a.com", std::nullopt},
      {"a.b\u200Cc.com", std::nullopt},
      {"ß.com", "xn--zca.com"},
      {"ﬃ.com", "ffi.com"},
      {"xn--nxasmm1c.com", "xn--nxasmm1c.com"},
      {"ＡＢＣ.ＤＥ", "abc.de"},
      {"a.xn--p1ai", "a.xn--p1ai"},
      {"пример.xn--a", std::nullopt},
      {"a。b", "a.b"},
      {"ab--c.com", "ab--c.com"},
      {"xn--ab--c.com", std::nullopt},
      {"-a.com", "-a.com"},
      {"e\u0301xample.com", "xn--xample-9ua.com"},
      {"пример%00.evil", std::nullopt},
      {"%00", std::nullopt},
      {"xn--e1afmkfd.XN--P1AI", "xn--e1afmkfd.xn--p1ai"},
      {"a.b.c.пример", "a.b.c.xn--e1afmkfd"},
      {"Bücher.DE", "xn--bcher-kva.de"},
  };
  for (const Case& c : cases) {
    auto url = parse_url("https://" + c.host + "/");
    ASSERT_EQ(url.has_value(), c.expected.has_value()) << c.host;
    if (url) {
      EXPECT_EQ(url->host, c.expected) << c.host;
    }
  }
}

// Names the URL rules alone would take but IDNA2008's validity rules refuse: symbols, hyphens at
// a label's ends or in its third and fourth place, labels longer than 63 bytes. They are refused
// as invalid addresses, never turned into another name.
TEST(InternationalisedHost, NamesInvalidUnderIdna2008AreRefused) {
  const std::string hosts[] = {
      "💩.la",       "xn--ls8h.la", "ab--c.пример",
      "-пример.рф", "пример-.рф",  std::string(64, 'x') + ".пример",
  };
  for (const std::string& host : hosts) {
    EXPECT_FALSE(parse_url("https://" + host + "/")) << host;
  }
}

}  // namespace
}  // namespace qm::readers
