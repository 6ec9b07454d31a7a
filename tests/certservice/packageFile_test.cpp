// Writing a download in place of the file at a path: a new file of its own, renamed only once whole.
#include "certservice/packageFile.h"

#include "tests/testSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// The names in folder, sorted.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Holds the process's file size limit at limit bytes with SIGXFSZ ignored, so that a write past it fails
// with EFBIG (a permission cannot make a write fail for root, who runs the tests in CI); restores both.
class cFileSizeLimit {
public:
    explicit cFileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &old_);
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &oldAction_);
        struct rlimit held = old_;
        held.rlim_cur = limit;
        set_ = setrlimit(RLIMIT_FSIZE, &held) == 0;
    }
    cFileSizeLimit(const cFileSizeLimit&) = delete;
    cFileSizeLimit& operator=(const cFileSizeLimit&) = delete;
    ~cFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        sigaction(SIGXFSZ, &oldAction_, nullptr);
    }
    bool set() const { return set_; }

private:
    struct rlimit old_ = {};
    struct sigaction oldAction_ = {};
    bool set_ = false;
};

TEST(packageFile, WritesTheWholeContentAsANewFileOfTheUsersOwn) {
    cTempFolder folder;
    std::string path = folder.file("KIVO.pkg");
    std::string binary("pkg\0\xFF\r\n", 7);
    std::string large(300000, 'x');
    for (size_t i = 0; i < large.size(); i++) large[i] = static_cast<char>(i * 7);
    // Each write replaces the one before; an empty download gives an empty file.
    for (const std::string& content : {binary, large, std::string()}) {
        SCOPED_TRACE(content.size());
        ASSERT_TRUE(writePackageFile(path.c_str(), content.data(), content.size()));
        EXPECT_EQ(readWholeFile(path), content);
        struct stat info;
        ASSERT_EQ(lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_EQ(namesIn(folder.path), std::vector<std::string>{"KIVO.pkg"});
    }
}

// A link planted at the path is replaced by the download, never written through.
TEST(packageFile, ALinkAtThePathIsReplacedNotFollowed) {
    cTempFolder folder;
    std::string path = folder.file("KIVO.pkg"), target = folder.file("target");
    writeFile(target, "someone else's file");
    std::filesystem::create_symlink(target, path);
    ASSERT_TRUE(writePackageFile(path.c_str(), "package", 7));
    EXPECT_EQ(readWholeFile(target), "someone else's file");
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_EQ(readWholeFile(path), "package");

    // A dangling link: the file it names is not created.
    std::string dangling = folder.file("dangling.pkg");
    std::filesystem::create_symlink(folder.file("never"), dangling);
    ASSERT_TRUE(writePackageFile(dangling.c_str(), "package", 7));
    EXPECT_FALSE(std::filesystem::exists(folder.file("never")));
    EXPECT_EQ(readWholeFile(dangling), "package");
}

// A write that fails part way leaves the earlier package byte for byte and removes its own new file, and only
// that: another copy's new file beside it stays.
TEST(packageFile, AFailedWriteLeavesTheEarlierPackageAndNoFileOfItsOwn) {
    cTempFolder folder;
    std::string path = folder.file("KIVO.pkg");
    std::string earlier("earlier package\0\x01", 17);
    writeFile(path, earlier);
    writeFile(folder.file("KIVO.pkg.other1"), "another copy's download under way");
    std::string large(256 * 1024, 'p');
    {
        cFileSizeLimit limit(4096);
        ASSERT_TRUE(limit.set());
        EXPECT_FALSE(writePackageFile(path.c_str(), large.data(), large.size()));
    }
    EXPECT_EQ(readWholeFile(path), earlier);
    EXPECT_EQ(readWholeFile(folder.file("KIVO.pkg.other1")), "another copy's download under way");
    EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"KIVO.pkg", "KIVO.pkg.other1"}));
}

TEST(packageFile, PathsThatCannotTakeTheFileFailAndLeaveNothing) {
    cTempFolder folder;
    std::filesystem::create_directory(folder.file("KIVO.pkg"));  // a folder stands at the path
    writeFile(folder.file("inside"), "x");
    for (const std::string& path : {folder.file("KIVO.pkg"), folder.file("missing/KIVO.pkg"), std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(writePackageFile(path.c_str(), "package", 7));
    }
    EXPECT_FALSE(writePackageFile(nullptr, "package", 7));
    EXPECT_FALSE(writePackageFile(folder.file("x").c_str(), nullptr, 7));
    EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"KIVO.pkg", "inside"}));
    EXPECT_TRUE(std::filesystem::is_empty(folder.file("KIVO.pkg")));
}

}  // namespace
