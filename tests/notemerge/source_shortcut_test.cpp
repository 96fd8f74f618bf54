// The source merges that skip git: wherever a shortcut gives a result, it is the one that the
// real `git merge-file` gives for the same texts; where it cannot be sure, it gives none.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "notebook_builder.hpp"
#include "source_merge.hpp"

namespace olvex::test {
namespace {

// Each table row holds the three texts of one merge and says whether a shortcut may answer it. The
// parameterised test asks source_merge_shortcut for an answer and, where there is one, runs the
// same texts through git and compares the lines, so git is the reference and not a result written
// by hand. The last test stands apart because it changes TMPDIR for the whole process and has to
// put it back.
struct Triple {
    const char* what;
    std::string current, base, incoming;
    bool shortcut;  // whether a shortcut applies
};

void PrintTo(const Triple& t, std::ostream* os) { *os << t.what; }

// The length has to be given: built from the bare literal, the string would end at the NUL byte
// and hold only "x = 1\n", six bytes instead of nine.
const std::string kNul("x = 1\n\0y\n", 9);
const std::string kNulOther("x = 2\n\0y\n", 9);

// Two patterns give true: incoming equals base, so current is the answer, or current equals base
// and the incoming text has no NUL byte. Equal changes on both sides still give false. The table
// copies kNul and kNulOther, so it must stay below them.
const Triple kTriples[] = {
    {"all three equal", "a\nb\nc\n", "a\nb\nc\n", "a\nb\nc\n", true},
    {"all three empty", "", "", "", true},
    {"incoming as the ancestor: the current text", "a\nB\nc\n", "a\nb\nc\n", "a\nb\nc\n", true},
    {"current as the ancestor: the incoming text", "a\nb\nc\n", "a\nb\nc\n", "a\nb\nC\n", true},
    {"current as the ancestor, incoming empty", "a\nb\n", "a\nb\n", "", true},
    {"current and ancestor empty, incoming new", "", "", "new\nlines", true},
    {"incoming as the ancestor, both empty", "only current\n", "", "", true},
    {"no final line feed on the taken side", "a\nb", "a\nb", "a\nB", true},
    {"a final line feed added", "a\nb", "a\nb", "a\nb\n", true},
    {"a final line feed removed", "a\nb\n", "a\nb\n", "a\nb", true},
    {"CRLF in the taken incoming text", "a\nb\n", "a\nb\n", "a\r\nb\r\nc\r\n", true},
    {"CRLF in the kept current text", "a\r\nb\r\n", "a\nb\n", "a\nb\n", true},
    {"lone CRs and CRLF against LF", "a\rb\r\n", "a\rb\r\n", "a\nb\n", true},
    {"only line endings differ", "a\r\nb\r\n", "a\nb\n", "a\nb\n", true},
    {"non-ASCII text", "\xc3\xa9t\xc3\xa9\n", "\xc3\xa9t\xc3\xa9\n", "\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x99\x82\n", true},
    {"a NUL byte, incoming as the ancestor: git refuses and keeps current", kNul, kNulOther, kNulOther, true},
    {"a NUL byte in the kept current text only", kNul, "x\n", "x\n", true},
    {"a NUL byte, current as the ancestor: git refuses, no shortcut", kNul, kNul, kNulOther, false},
    {"a NUL byte in the incoming text, current as the ancestor", "x\n", "x\n", kNul, false},
    {"both changed: git decides", "a\nB\nc\n", "a\nb\nc\n", "a\nb\nC\n", false},
    {"both changed the same line: a conflict", "x = 2\n", "x = 1\n", "x = 3\n", false},
    {"both made the same change", "x = 2\n", "x = 1\n", "x = 2\n", false},
};

class SourceShortcut : public testing::TestWithParam<Triple> {
protected:
    TempDir tmp;
    GitRunner g;
};

TEST_P(SourceShortcut, GivesWhatGitGives) {
    const Triple& t = GetParam();
    const SourceTexts texts{t.current, t.base, t.incoming, std::string("nb-current"), std::string("nb-incoming")};
    const auto shortcut = source_merge_shortcut(texts);
    // This has to be an assertion that stops the test, since the comparison below runs only when
    // there is a result.
    ASSERT_EQ(shortcut.has_value(), t.shortcut);
    if (shortcut) {
        EXPECT_EQ(*shortcut, run_source_merge(g, texts).lines);
    }
}

INSTANTIATE_TEST_SUITE_P(Triples, SourceShortcut, testing::ValuesIn(kTriples));

// The label replacement could only match where the result holds a temporary directory's
// path: such a text always goes through git.
TEST(SourceShortcutLabels, ATextHoldingTheTemporaryPrefixTakesTheRealWay) {
    TempDir tmp;
    // The value is copied into a string because the setenv call that follows may invalidate the
    // pointer from getenv.
    const std::string old = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    // Base and incoming are equal, so the shortcut would apply but for the path in the current
    // text.
    const std::string inside = "path = '" + (tmp.path() / "olvexmerge-").string() + "abcdef/current'\n";
    const SourceTexts texts{inside, "x\n", "x\n", std::string("nb-current"), std::string("nb-incoming")};
    EXPECT_FALSE(source_merge_shortcut(texts).has_value());
    // The directory name is the same but lies under another root: the full path prefix counts, not
    // "olvexmerge-" alone.
    const SourceTexts elsewhere{"path = '/elsewhere/olvexmerge-abcdef/current'\n", "x\n", "x\n", {}, {}};
    EXPECT_TRUE(source_merge_shortcut(elsewhere).has_value());
    if (old.empty()) {
        ::unsetenv("TMPDIR");
    } else {
        ::setenv("TMPDIR", old.c_str(), 1);
    }
}

}  // namespace
}  // namespace olvex::test
