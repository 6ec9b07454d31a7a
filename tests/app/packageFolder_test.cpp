// The folder of the update package: only a folder that no one but the user can write is used, whether it is
// the runtime folder, the user's cache folder or a new temporary one, and the open sequence downloads into
// nothing else.
#include "app/packageFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appTestSupport.h"

using apptest::cAppHarness;
using apptest::cSamples;

namespace {

const uid_t kOtherUser = 65534;  // nobody: a user other than the one running the tests

void makeFolder(const std::string& path, mode_t mode) {
    mkdir(path.c_str(), 0700);
    chmod(path.c_str(), mode);
}

mode_t modeOf(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// A folder of the test's own holding the environment the choice reads: runtime/ (not named by
// XDG_RUNTIME_DIR unless a case sets it), cache/ as XDG_CACHE_HOME and tmp/ as TMPDIR.
class cFolderSetting {
public:
    cTempFolder root;
    std::string cache = root.file("cache"), tmp = root.file("tmp");
    std::string update = cache + "/kivo/update";
    cScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", nullptr};
    cScopedEnv cacheEnv{"XDG_CACHE_HOME", cache.c_str()};
    cScopedEnv tmpEnv{"TMPDIR", tmp.c_str()};

    cFolderSetting() {
        makeFolder(cache, 0700);
        makeFolder(tmp, 0700);
    }
    void setRuntime(const char* value) { setenv("XDG_RUNTIME_DIR", value, 1); }
    // The folders that packageFolder made in tmp/.
    std::vector<std::string> temporaryFolders() const {
        std::vector<std::string> made;
        for (const auto& entry : std::filesystem::directory_iterator(tmp)) made.push_back(entry.path());
        return made;
    }
};

struct cPlant {
    const char* what;
    std::function<void(cFolderSetting&)> plant;
};

// The runtime folder cases: each sets XDG_RUNTIME_DIR to something that only the user may not write, or to
// no folder at all.
std::vector<cPlant> unusableRuntimeFolders() {
    std::vector<cPlant> plants = {
        {"unset", [](cFolderSetting&) {}},
        {"empty", [](cFolderSetting& s) { s.setRuntime(""); }},
        {"relative", [](cFolderSetting& s) {
             makeFolder(s.root.file("run"), 0700);
             s.setRuntime("run");
         }},
        {"missing", [](cFolderSetting& s) { s.setRuntime(s.root.file("missing").c_str()); }},
        {"a file", [](cFolderSetting& s) {
             apptest::writeFile(s.root.file("run"), "");
             s.setRuntime(s.root.file("run").c_str());
         }},
        {"mode 0777", [](cFolderSetting& s) {
             makeFolder(s.root.file("run"), 0777);
             s.setRuntime(s.root.file("run").c_str());
         }},
        {"group-writable", [](cFolderSetting& s) {
             makeFolder(s.root.file("run"), 0770);
             s.setRuntime(s.root.file("run").c_str());
         }},
        {"writable by others", [](cFolderSetting& s) {
             makeFolder(s.root.file("run"), 0702);
             s.setRuntime(s.root.file("run").c_str());
         }},
        {"a link to a private folder", [](cFolderSetting& s) {
             makeFolder(s.root.file("real"), 0700);
             std::filesystem::create_directory_symlink(s.root.file("real"), s.root.file("run"));
             s.setRuntime(s.root.file("run").c_str());
         }},
    };
    if (geteuid() == 0) {
        plants.push_back({"another user's", [](cFolderSetting& s) {
                              makeFolder(s.root.file("run"), 0700);
                              ASSERT_EQ(chown(s.root.file("run").c_str(), kOtherUser, kOtherUser), 0);
                              s.setRuntime(s.root.file("run").c_str());
                          }});
    }
    return plants;
}

// Folders planted at the cache folder's name for the package.
std::vector<cPlant> plantedCacheFolders() {
    std::vector<cPlant> plants = {
        {"mode 0777", [](cFolderSetting& s) {
             makeFolder(s.cache + "/kivo", 0700);
             makeFolder(s.update, 0777);
         }},
        {"mode 0755, not exactly 0700", [](cFolderSetting& s) {
             makeFolder(s.cache + "/kivo", 0700);
             makeFolder(s.update, 0755);
         }},
        {"a link to a private folder", [](cFolderSetting& s) {
             makeFolder(s.cache + "/kivo", 0700);
             makeFolder(s.root.file("real"), 0700);
             std::filesystem::create_directory_symlink(s.root.file("real"), s.update);
         }},
        {"a file", [](cFolderSetting& s) {
             makeFolder(s.cache + "/kivo", 0700);
             apptest::writeFile(s.update, "");
         }},
        // Whoever can write the folder above can swap the private one for their own.
        {"below a folder that everyone can write", [](cFolderSetting& s) {
             makeFolder(s.cache + "/kivo", 0777);
             makeFolder(s.update, 0700);
         }},
    };
    if (geteuid() == 0) {
        plants.push_back({"another user's", [](cFolderSetting& s) {
                              makeFolder(s.cache + "/kivo", 0700);
                              makeFolder(s.update, 0700);
                              ASSERT_EQ(chown(s.update.c_str(), kOtherUser, kOtherUser), 0);
                          }});
    }
    return plants;
}

TEST(PackageFolder, APrivateRuntimeFolderIsUsedAsItIs) {
    cFolderSetting s;
    makeFolder(s.root.file("run"), 0700);
    s.setRuntime(s.root.file("run").c_str());
    EXPECT_EQ(packageFolder(), s.root.file("run"));
    // Read-only for the others is still private.
    chmod(s.root.file("run").c_str(), 0755);
    EXPECT_EQ(packageFolder(), s.root.file("run"));
    EXPECT_FALSE(std::filesystem::exists(s.cache + "/kivo"));
}

TEST(PackageFolder, WithoutAPrivateRuntimeFolderTheCacheFolderIsMadePrivate) {
    for (const cPlant& c : unusableRuntimeFolders()) {
        SCOPED_TRACE(c.what);
        cFolderSetting s;
        c.plant(s);
        EXPECT_EQ(packageFolder(), s.update);
        EXPECT_EQ(modeOf(s.cache + "/kivo"), 0700u);
        EXPECT_EQ(modeOf(s.update), 0700u);
        EXPECT_TRUE(s.temporaryFolders().empty());
    }
}

TEST(PackageFolder, APlantedCacheFolderIsNotUsedButANewTemporaryOne) {
    for (const cPlant& c : plantedCacheFolders()) {
        SCOPED_TRACE(c.what);
        cFolderSetting s;
        s.setRuntime(s.root.file("missing").c_str());
        c.plant(s);
        mode_t plantedMode = modeOf(s.update);
        std::string folder = packageFolder();
        std::vector<std::string> made = s.temporaryFolders();
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(folder, made[0]);
        EXPECT_EQ(std::filesystem::path(folder).filename().string().rfind("kivo-update-", 0), 0u) << folder;
        EXPECT_EQ(modeOf(folder), 0700u);
        // The planted folder is left as it was.
        EXPECT_EQ(modeOf(s.update), plantedMode);
        if (std::filesystem::exists(s.root.file("real"))) {
            EXPECT_TRUE(std::filesystem::is_empty(s.root.file("real")));
        }
    }
}

// When no folder can be had, there is none: the caller writes nothing.
TEST(PackageFolder, NoFolderWhenNeitherTheCacheNorTheTemporaryFolderIsPrivate) {
    for (mode_t tmpMode : {mode_t{0}, mode_t{0777}}) {  // no temporary folder; one that everyone can write
        SCOPED_TRACE(tmpMode);
        cFolderSetting s;
        makeFolder(s.cache + "/kivo", 0700);
        makeFolder(s.update, 0777);
        if (tmpMode == 0) {
            rmdir(s.tmp.c_str());
        } else {
            chmod(s.tmp.c_str(), tmpMode);
        }
        EXPECT_EQ(packageFolder(), "");
        if (tmpMode != 0) {
            EXPECT_TRUE(s.temporaryFolders().empty());
        }
        EXPECT_TRUE(std::filesystem::is_empty(s.update));
    }
}

TEST(PackageFolder, PrivateFoldersAreTheUsersOwnBelowFoldersNoOneElseCanChange) {
    cTempFolder root;
    makeFolder(root.file("own"), 0700);
    makeFolder(root.file("own/readable"), 0755);
    makeFolder(root.file("shared"), 0777);
    makeFolder(root.file("shared/inside"), 0700);
    makeFolder(root.file("sticky"), 01777);
    makeFolder(root.file("sticky/inside"), 0700);
    makeFolder(root.file("group"), 0770);
    std::filesystem::create_directory_symlink(root.file("own"), root.file("link"));
    apptest::writeFile(root.file("file"), "");
    struct {
        std::string path;
        std::string expected;  // the resolved folder, or empty when it is not private
    } cases[] = {
        {root.file("own"), root.file("own")},
        {root.file("own/readable"), root.file("own/readable")},
        {root.file("own/"), root.file("own")},
        {root.file("link/readable"), root.file("own/readable")},  // a link above is resolved
        {root.file("sticky/inside"), root.file("sticky/inside")},
        {root.file("link"), ""},
        {root.file("shared"), ""},
        {root.file("shared/inside"), ""},
        {root.file("group"), ""},
        {root.file("file"), ""},
        {root.file("missing"), ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(privateFolder(c.path), c.expected) << c.path;
    }
}

// The open sequence checks the folder it is given: one that is not private fails the download with its alert
// and nothing is written there.
TEST(PackageFolder, TheOpenSequenceDownloadsOnlyIntoAPrivateFolder) {
    cSamples samples;
    ASSERT_TRUE(samples.make("update"));
    apptest::writeFile(samples.dir.file("files/KIVO.pkg"), "installer package bytes");
    cTempFolder root;
    makeFolder(root.file("shared"), 0777);
    makeFolder(root.file("real"), 0700);
    std::filesystem::create_directory_symlink(root.file("real"), root.file("link"));
    for (const std::string& folder : {root.file("shared"), root.file("link"), std::string()}) {
        SCOPED_TRACE(folder);
        cAppHarness app;
        app.script.tempDirectory = folder;
        app.answerAlert(1000);
        app.answerAlert(1000);
        app.open(samples.pdf("update"));
        ASSERT_EQ(app.script.alerts.size(), 2u);
        EXPECT_EQ(app.script.alerts[1].messageText, "KIVO Quintar 更新失敗");
        EXPECT_TRUE(app.script.eventTexts("openFile").empty());
        EXPECT_EQ(app.status(), "執行狀態：檔案內容正確，驗章成功。");
    }
    EXPECT_TRUE(std::filesystem::is_empty(root.file("shared")));
    EXPECT_TRUE(std::filesystem::is_empty(root.file("real")));
}

// With the folder the application itself chooses, the complete download is handed on from there.
TEST(PackageFolder, ACompleteDownloadIsHandedOnFromTheChosenFolder) {
    cSamples samples;
    ASSERT_TRUE(samples.make("update"));
    apptest::writeFile(samples.dir.file("files/KIVO.pkg"), "installer package bytes");
    cFolderSetting s;
    cAppHarness app;
    app.script.tempDirectory = packageFolder();
    ASSERT_EQ(app.script.tempDirectory, s.update);
    app.answerAlert(1000);
    app.open(samples.pdf("update"));
    std::string package = s.update + "/KIVO.pkg";
    EXPECT_EQ(app.script.eventTexts("openFile"), std::vector<std::string>{package});
    EXPECT_EQ(readWholeFile(package), "installer package bytes");
    EXPECT_EQ(modeOf(package), 0600u);
    EXPECT_EQ(app.eventKinds(), "load,panel,alert,openFile,load,status");
}

}  // namespace
