// What a folder about to be shared holds that nobody means to publish, over a real tree with
// a home folder of its own.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sharing/PrivateFolders.h"
#include "support/AsAnotherUser.h"
#include "support/TempDir.h"

namespace orvane {

void PrintTo(const PrivateFinding& finding, std::ostream* out) {
    *out << "{" << finding.path << ", " << finding.why << "}";
}

namespace {

namespace fs = std::filesystem;

class PrivateFolders : public ::testing::Test {
  protected:
    void SetUp() override {
        // Open to every user: the unreadable case runs as another one.
        fs::permissions(root.Path(), fs::perms::owner_all | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
        for (const char* folder :
             {"home/ann/.ssh", "home/ann/.gnupg/private-keys-v1.d", "home/ann/public_html",
              "one/.ssh", "two/backup/.ssh", "three/a/b/.ssh", "gnupg/.gnupg",
              "pass/.password-store", "aws/.aws", "kube/.kube", "firefox/.mozilla/firefox",
              "chrome/.config/google-chrome", "chromium/.config/chromium", "ordinary/css",
              "ordinary/img", "locked/secret/.ssh", "locked/open/.aws",
              "onlylocked/secret/.gnupg"}) {
            fs::create_directories(root / folder);
        }
        root.Write("netrc/.netrc", "machine example.org login ann password x\n");
        root.Write("gitcred/.git-credentials", "https://ann:x@example.org\n");
        root.Write("keys/id_ed25519", "-----BEGIN OPENSSH PRIVATE KEY-----\n");
        root.Write("keys/id_ed25519.pub", "ssh-ed25519 AAAA ann@desk\n");
        root.Write("publickeys/id_rsa.pub", "ssh-rsa AAAA ann@desk\n");
        root.Write("ordinary/index.html", "<p>hello</p>\n");
        root.Write("ordinary/css/site.css", "p {}\n");
        root.Write("ordinary/img/identity.png", "png");
        root.Write("ordinary/img/id_card.txt", "not a key\n");
        fs::create_directory_symlink(root / "home/ann", root / "linktohome");
        fs::permissions(root / "locked/secret", fs::perms::none);
        fs::permissions(root / "onlylocked/secret", fs::perms::none);
    }

    void TearDown() override {
        fs::permissions(root / "locked/secret", fs::perms::owner_all);
        fs::permissions(root / "onlylocked/secret", fs::perms::owner_all);
    }

    std::string At(const std::string& relative) const { return (root / relative).string(); }
    std::string Home() const { return At("home/ann"); }

    test::TempDir root;
};

TEST_F(PrivateFolders, FindsWhatIsPrivateWithinTwoLevels) {
    struct Row {
        const char* name;
        std::string folder;
        std::vector<PrivateFinding> expected;
    };
    const Row rows[] = {
        {"the home folder: its keys first, then the folder itself",
         At("home/ann"),
         {{At("home/ann/.gnupg"), "holds encryption keys"},
          {At("home/ann/.ssh"), "holds private keys"},
          {At("home/ann"), "is your home folder"}}},
        {"the home folder written with a slash at its end",
         At("home/ann/"),
         {{At("home/ann/.gnupg"), "holds encryption keys"},
          {At("home/ann/.ssh"), "holds private keys"},
          {At("home/ann"), "is your home folder"}}},
        {"a link to the home folder",
         At("linktohome"),
         {{At("linktohome/.gnupg"), "holds encryption keys"},
          {At("linktohome/.ssh"), "holds private keys"},
          {At("linktohome"), "is your home folder"}}},
        {"the folder above home",
         At("home"),
         {{At("home/ann/.gnupg"), "holds encryption keys"},
          {At("home/ann/.ssh"), "holds private keys"},
          {At("home"), "holds your home folder"}}},
        {"a folder inside a key folder",
         At("home/ann/.gnupg/private-keys-v1.d"),
         {{At("home/ann/.gnupg"), "holds encryption keys"}}},
        {"a folder inside home that holds nothing private", At("home/ann/public_html"), {}},
        {".ssh one level down", At("one"), {{At("one/.ssh"), "holds private keys"}}},
        {".ssh two levels down", At("two"), {{At("two/backup/.ssh"), "holds private keys"}}},
        {".ssh three levels down is past the search", At("three"), {}},
        {".gnupg", At("gnupg"), {{At("gnupg/.gnupg"), "holds encryption keys"}}},
        {".password-store", At("pass"), {{At("pass/.password-store"), "holds passwords"}}},
        {".netrc", At("netrc"), {{At("netrc/.netrc"), "holds passwords"}}},
        {".git-credentials", At("gitcred"), {{At("gitcred/.git-credentials"), "holds passwords"}}},
        {".aws", At("aws"), {{At("aws/.aws"), "holds cloud credentials"}}},
        {".kube", At("kube"), {{At("kube/.kube"), "holds cluster credentials"}}},
        {"Firefox's profiles",
         At("firefox"),
         {{At("firefox/.mozilla"), "holds a browser profile"}}},
        {"Chrome's profile under .config",
         At("chrome"),
         {{At("chrome/.config/google-chrome"), "holds a browser profile"}}},
        {".config itself",
         At("chromium/.config"),
         {{At("chromium/.config/chromium"), "holds a browser profile"}}},
        {"an SSH key file beside its public half",
         At("keys"),
         {{At("keys/id_ed25519"), "is a private key"}}},
        {"public keys alone", At("publickeys"), {}},
        {"only ordinary files and folders", At("ordinary"), {}},
        {"a folder that does not exist", At("missing"), {}},
        {"the whole file system", "/", {{"/", "is the whole file system"}}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(FindPrivateFiles(row.folder, Home()), row.expected) << row.name;
    }
}

TEST_F(PrivateFolders, TheSystemsConfigurationFolder) {
    std::vector<PrivateFinding> findings = FindPrivateFiles("/etc", Home());
    ASSERT_FALSE(findings.empty());
    EXPECT_EQ(findings.back(), (PrivateFinding{"/etc", "holds the system's configuration"}));
}

TEST_F(PrivateFolders, WithoutAHomeOnlyTheFoldersThemselvesCount) {
    EXPECT_EQ(FindPrivateFiles(At("home"), ""),
              (std::vector<PrivateFinding>{{At("home/ann/.gnupg"), "holds encryption keys"},
                                           {At("home/ann/.ssh"), "holds private keys"}}));
    EXPECT_TRUE(FindPrivateFiles(At("home/ann/public_html"), "").empty());
}

// Root reads every folder, so the unreadable ones are searched by another user.
TEST_F(PrivateFolders, AnUnreadableFolderIsNoFindingAndHidesNothingElse) {
    const std::string home = Home();
    const std::string locked = At("locked");
    const std::string onlyLocked = At("onlylocked");
    const std::string openAws = At("locked/open/.aws");
    int result = test::RunAsAnotherUser([&] {
        if (!FindPrivateFiles(onlyLocked, home).empty()) return 1;
        if (!FindPrivateFiles(onlyLocked + "/secret", home).empty()) return 2;
        std::vector<PrivateFinding> found = FindPrivateFiles(locked, home);
        if (found != std::vector<PrivateFinding>{{openAws, "holds cloud credentials"}}) return 3;
        return 0;
    });
    EXPECT_EQ(result, 0) << "1: a finding in onlylocked, 2: in onlylocked/secret, "
                            "3: not exactly locked/open/.aws in locked";
}

TEST(PrivateFilesWarning, OneSentenceForTheFirstFinding) {
    struct Row {
        std::vector<PrivateFinding> findings;
        const char* expected;
    };
    const Row rows[] = {
        {{{"/home/ann/.ssh", "holds private keys"}, {"/home/ann", "is your home folder"}},
         "/home/ann/.ssh holds private keys; everyone on your network could download them"},
        {{{"/home/ann", "is your home folder"}},
         "/home/ann is your home folder; everyone on your network could download everything "
         "in it"},
        {{{"/home", "holds your home folder"}},
         "/home holds your home folder; everyone on your network could download everything in "
         "it"},
        {{{"/", "is the whole file system"}},
         "/ is the whole file system; everyone on your network could download everything in it"},
        {{{"/srv/keys/id_ed25519", "is a private key"}},
         "/srv/keys/id_ed25519 is a private key; everyone on your network could download it"},
        {{{"/srv/x/.mozilla", "holds a browser profile"}},
         "/srv/x/.mozilla holds a browser profile; everyone on your network could download its "
         "saved passwords and cookies"},
        {{}, ""},
    };
    for (const Row& row : rows) EXPECT_EQ(PrivateFilesWarning(row.findings), row.expected);
}

}  // namespace
}  // namespace orvane
