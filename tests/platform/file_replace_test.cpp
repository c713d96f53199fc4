// Whole-file replacement: the new contents appear only complete, the old file's mode and
// symbolic link survive, and a failure leaves the old file and no temporary behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/file_replace.h"

namespace zbrv::platform {
namespace {

namespace fs = std::filesystem;

class ReplaceFileTest : public ::testing::Test {
protected:
    void SetUp() override {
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

}  // namespace
}  // namespace zbrv::platform
