// Where each scope's attributes file is, as olvex asks git, with a stand-in git on PATH that
// answers like an older or a newer git would.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "olvex/config_scope.hpp"
#include "olvex/errors.hpp"

namespace olvex::front {
namespace {

// Each test writes a small shell script named git into a temporary directory at the front of PATH,
// then checks which path attributes_path derives from its answers. SetUp saves the environment
// variables that the tests change and TearDown restores them, so the tests do not affect each
// other. The system directories stay on PATH behind the script.
class ScopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/olvex-scope-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        dir_ = dir;
        for (const char* name : {"PATH", "HOME", "XDG_CONFIG_HOME"}) {
            const char* v = std::getenv(name);
            // An unset variable is kept apart from an empty one, so that it can be unset again and
            // not set to "".
            saved_.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
        }
        ::setenv("PATH", (dir_ + ":/usr/bin:/bin").c_str(), 1);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }

    // A git whose answers are the shell `body`, run with git's arguments.
    void fake_git(const std::string& body) {
        // A later call in the same test overwrites the script, so the new answers replace the old
        // ones.
        const std::string path = dir_ + "/git";
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        ::chmod(path.c_str(), 0755);
    }

    std::string dir_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(ScopeTest, SystemFileFromGitItselfOrFromItsPrefix) {
    struct Case {
        const char* git;
        const char* expected;
    };
    // The first git answers "var" directly. The others refuse it with status 129, and the path
    // comes from the exec path: /usr/lib/git-core has the prefix /usr, which maps to /etc, while
    // /opt/git/libexec/git-core/ gives /opt/git and so /opt/git/etc. The trailing slash makes no
    // difference.
    for (const Case& c : {
             Case{R"(test "$1" = var && echo /opt/etc/gitattributes)", "/opt/etc/gitattributes"},
             Case{R"(test "$1" = var && exit 129; test "$1" = --exec-path && echo /usr/lib/git-core)", "/etc/gitattributes"},
             Case{R"(test "$1" = var && exit 129; echo /opt/git/libexec/git-core/)", "/opt/git/etc/gitattributes"},
         }) {
        fake_git(c.git);
        EXPECT_EQ(attributes_path(Scope::System), c.expected) << c.git;
    }
}

TEST_F(ScopeTest, UserFileFromConfigThenXdgThenHome) {
    // The configured path contains spaces and must come back whole, without the line feed that
    // echo adds.
    fake_git(R"(echo "/home/u/attrs from config")");
    EXPECT_EQ(attributes_path(Scope::User), "/home/u/attrs from config");

    fake_git("exit 1");  // core.attributesFile unset
    ::setenv("XDG_CONFIG_HOME", "/x", 1);
    ::setenv("HOME", "/h", 1);
    EXPECT_EQ(attributes_path(Scope::User), "/x/git/attributes");
    ::setenv("XDG_CONFIG_HOME", "", 1);
    // An empty XDG_CONFIG_HOME counts as unset, so the path falls back to HOME.
    EXPECT_EQ(attributes_path(Scope::User), "/h/.config/git/attributes");
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("HOME");
    EXPECT_THROW(attributes_path(Scope::User), SystemError);

    fake_git("echo 'fatal: bad config line 1' >&2; exit 128");
    EXPECT_THROW(attributes_path(Scope::User), SystemError);
}

TEST_F(ScopeTest, RepositoryFileAtTheTopOfTheWorkTree) {
    // The script answers only when its first argument is rev-parse; the file name is then added to
    // the printed directory.
    fake_git(R"(test "$1" = rev-parse && echo /work/tree)");
    EXPECT_EQ(attributes_path(Scope::Repository), "/work/tree/.gitattributes");
    fake_git("echo 'fatal: not a git repository' >&2; exit 128");
    EXPECT_THROW(attributes_path(Scope::Repository), SystemError);
}

}  // namespace
}  // namespace olvex::front
