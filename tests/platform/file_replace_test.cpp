// Whole-file replacement: the new contents appear only complete, the old file's mode and
// symbolic link survive, and a failure leaves the old file and no temporary behind; files
// replaced together appear only once committed, each as it would alone.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/file_replace.h"

namespace zbrv::platform {
namespace {

namespace fs = std::filesystem;

// Works in a per-process directory under the temp path, removed with its contents in TearDown.
// Entries counts only top-level entries and is how the tests show no temporary file stayed behind.
class ReplaceFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps concurrent runs of this test from sharing a directory.
        dir_ = fs::temp_directory_path() / ("zbrv-replace-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::size_t Entries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }

    fs::path dir_;
};

const std::vector<uint8_t> kNew{'n', 'e', 'w'};

// Replacing through a symbolic link must write into the link's target and leave the link a link.
// The target's 0640 permission bits must survive, and the directory must end with only the two
// original entries.
TEST_F(ReplaceFileTest, KeepsTheModeAndReplacesBehindALink) {
    const fs::path target = dir_ / "config.tci";
    const fs::path link = dir_ / "link.tci";
    Write(target, "old contents");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    fs::create_symlink(target, link);

    std::string error;
    ASSERT_TRUE(ReplaceFile(link.string(), kNew, error)) << error;
    EXPECT_EQ(Read(target), "new");
    EXPECT_TRUE(fs::is_symlink(link));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Entries(), 2u);
}

// A failed replace must report a non-empty error and leave the directory's inside file untouched.
// The directory must remain the only entry, both here and after a replace into a missing folder.
TEST_F(ReplaceFileTest, FailureLeavesTheOldFileAndNoTemporary) {
    // A directory where the file should be: the rename fails after the write.
    const fs::path occupied = dir_ / "occupied.tci";
    fs::create_directory(occupied);
    Write(occupied / "inside", "kept");
    std::string error;
    EXPECT_FALSE(ReplaceFile(occupied.string(), kNew, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Read(occupied / "inside"), "kept");
    EXPECT_EQ(Entries(), 1u);

    EXPECT_FALSE(ReplaceFile((dir_ / "no-such-folder" / "x.tci").string(), kNew, error));
    EXPECT_EQ(Entries(), 1u);
}

// A staged file takes its name only at Commit. A missing folder fails already at Stage, and Commit
// returns a map from path to error holding only the occupied path, while every other file is
// replaced.
TEST_F(ReplaceFileTest, ABatchReplacesEveryFileOnlyOnCommitAndReportsEachFailure) {
    Write(dir_ / "a.tci", "old a");
    ASSERT_EQ(::chmod((dir_ / "a.tci").c_str(), 0600), 0);
    fs::create_directory(dir_ / "occupied.tci");
    std::string error;
    {
        FileReplaceBatch batch;
        ASSERT_TRUE(batch.Stage((dir_ / "a.tci").string(), kNew, error)) << error;
        for (int i = 0; i < 40; ++i) {
            const std::string name = "unit" + std::to_string(i) + ".tci";
            const std::string text = "unit " + std::to_string(i);
            ASSERT_TRUE(batch.Stage((dir_ / name).string(), std::vector<uint8_t>(text.begin(), text.end()), error))
                << error;
        }
        // Staging the occupied path succeeds; its failure shows only at Commit.
        ASSERT_TRUE(batch.Stage((dir_ / "occupied.tci").string(), kNew, error)) << error;
        EXPECT_FALSE(batch.Stage((dir_ / "no-such-folder" / "x.tci").string(), kNew, error));
        EXPECT_FALSE(error.empty());
        // Nothing has its name before the commit.
        EXPECT_EQ(Read(dir_ / "a.tci"), "old a");
        EXPECT_FALSE(fs::exists(dir_ / "unit0.tci"));

        const std::map<std::string, std::string> failures = batch.Commit();
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures.begin()->first, (dir_ / "occupied.tci").string());
        EXPECT_FALSE(failures.begin()->second.empty());
    }
    EXPECT_EQ(Read(dir_ / "a.tci"), "new");
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "a.tci").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(Read(dir_ / ("unit" + std::to_string(i) + ".tci")), "unit " + std::to_string(i));
    // 42 entries: a.tci, the 40 unit files and the occupied directory.
    EXPECT_EQ(Entries(), 42u);  // no temporary left

    // A batch given up before its commit leaves the old files and no temporary.
    {
        // Destroying a batch without calling Commit must leave a.tci as it was and leave no staged
        // temporary.
        FileReplaceBatch abandoned;
        ASSERT_TRUE(abandoned.Stage((dir_ / "a.tci").string(), std::vector<uint8_t>{'x'}, error)) << error;
    }
    EXPECT_EQ(Read(dir_ / "a.tci"), "new");
    EXPECT_EQ(Entries(), 42u);
}

}  // namespace
}  // namespace zbrv::platform
