/*
 * Tests the two invite-link parsers. parse_invite_argument takes a link from the command line and
 * gives an optional normalised link. parse_invite_link takes pasted text and gives the link or an
 * error message. Case tables pin what each accepts and refuses. looks_like_invite_argument only
 * checks for the scheme and a colon, in any case.
 */
#include "client/src/startup/invite_link.h"

#include <gtest/gtest.h>

#include <string>

namespace qm::client {
namespace {

// The argument form lowercases the scheme and collapses a doubled slash, but refuses a trailing
// slash, another case of the host, any query, fragment, port, user info or percent escape. It
// allows a code of 256 characters but not 257.
TEST(InviteArgument, AcceptsAndNormalisesLinksGivenOnTheCommandLine) {
  struct Case {
    std::string argument;
    std::optional<std::string> link;
  };
  const std::string code256(256, 'a');
  const Case cases[] = {
      {"quillmoor://invite/abc_DEF-1", "quillmoor://invite/abc_DEF-1"},
      {"QUILLMOOR://invite/abc", "quillmoor://invite/abc"},
      {"quillmoor://invite//abc", "quillmoor://invite/abc"},
      {"quillmoor://invite/" + code256, "quillmoor://invite/" + code256},
      {"quillmoor://INVITE/abc", std::nullopt},
      {"quillmoor://invite/abc/", std::nullopt},
      {"quillmoor://invite/" + code256 + "a", std::nullopt},
      {"quillmoor://invite/", std::nullopt},
      {"quillmoor://invite/abc?x=1", std::nullopt},
      {"quillmoor://invite/abc#top", std::nullopt},
      {"quillmoor://invite:80/abc", std::nullopt},
      {"quillmoor://user@invite/abc", std::nullopt},
      {"quillmoor://:secret@invite/abc", std::nullopt},
      {"quillmoor://invite/a%20b", std::nullopt},
      {"quillmoor:invite/abc", std::nullopt},
      {"quillmoorx://invite/abc", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_invite_argument(c.argument), c.link) << c.argument;
  }
}

// Any case of the scheme followed by a colon counts, even with no slashes; the bare word or a
// leading option dash does not.
TEST(InviteArgument, IsRecognisedByItsSchemeInAnyCase) {
  EXPECT_TRUE(looks_like_invite_argument("quillmoor:anything"));
  EXPECT_TRUE(looks_like_invite_argument("QuillMoor://invite/x"));
  EXPECT_FALSE(looks_like_invite_argument("quillmoor"));
  EXPECT_FALSE(looks_like_invite_argument("--quillmoor:"));
}

// Pasted text is trimmed and may end in one slash, but a doubled slash, a tab or multibyte text
// inside the code, another scheme or a query all give the same not-a-link message. A 19-byte
// prefix plus 2030 characters is 2049 bytes, over the length cap.
TEST(PastedInviteLink, GivesTheLinkOrTheMessageForWhatIsWrong) {
  const std::string not_a_link = "В буфере нет ссылки Quillmoor. Скопируй приглашение у друга.";
  struct Case {
    std::string text;
    std::string expected;  // the link on success, else the message
    bool ok;
  };
  const Case cases[] = {
      {"  quillmoor://invite/abc \n", "quillmoor://invite/abc", true},
      {"quillmoor://invite/abc/", "quillmoor://invite/abc", true},
      {"quillmoor://invite//abc", not_a_link, false},
      {" \t\n", "Буфер обмена пуст. Скопируй ссылку приглашения у друга.", false},
      {"quillmoor://invite/" + std::string(2030, 'a'),
       "Ссылка слишком длинная. Скопируй приглашение Quillmoor.", false},
      {"quillmoor://invite/a\tb", not_a_link, false},
      {"quillmoor://invite/a\xC2\x85z", not_a_link, false},
      {"https://invite/abc", not_a_link, false},
      {"quillmoor://invite/abc?x", not_a_link, false},
      {"просто текст", not_a_link, false},
  };
  for (const auto& c : cases) {
    auto result = parse_invite_link(c.text);
    ASSERT_EQ(result.has_value(), c.ok) << c.text;
    // Compares the link on success and the message on failure, so one table covers both outcomes.
    EXPECT_EQ(c.ok ? *result : result.error(), c.expected) << c.text;
  }
}

TEST(PastedInviteLink, CountsTheLengthLimitAfterTrimming) {
  const std::string prefix = "quillmoor://invite/";
  // The prefix is 19 bytes, so 2029 more characters make exactly 2048 bytes; two spaces on each
  // side only pass because trimming comes first.
  const std::string at_limit = prefix + std::string(2048 - prefix.size(), 'a');
  // Too long for a code, but the length check itself lets 2048 bytes through.
  EXPECT_EQ(parse_invite_link("  " + at_limit + "  ").error(),
            "В буфере нет ссылки Quillmoor. Скопируй приглашение у друга.");
  EXPECT_EQ(parse_invite_link(at_limit + "a").error(),
            "Ссылка слишком длинная. Скопируй приглашение Quillmoor.");
}

}  // namespace
}  // namespace qm::client
