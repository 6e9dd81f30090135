// SPDX-License-Identifier: MIT
// Where lunt-tones writes: what -o names is written, never replaced unless it is a regular file;
// every failure to write, to a file or to standard output, is exit status 1 with one line, the
// old file intact and no temporary file left.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "libsndfile_wav.hpp"
#include "render.hpp"
#include "shell_command.hpp"

namespace lunt {
namespace {

namespace fs = std::filesystem;
using test::Outcome;

using test::ReadFile;

bool IsRoot() {
  return ::geteuid() == 0;
}

class OutputPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    dir =
        fs::path(LUNT_TEST_SCRATCH) /
        ("output-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    wav = test::LibsndfileWavImage(RenderKey(4, Key{Key::Kind::kFunction, 8}));  // "БЛК"
  }
  void TearDown() override { fs::remove_all(dir); }

  Outcome Render(const std::string& output) const {
    return test::Run({LUNT_TONES, "render", "lunt", "БЛК", "-o", output});
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  static void ExpectFailure(const Outcome& r, int status, const std::string& says) {
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(test::Lines(r.err), 1) << r.err;
    EXPECT_EQ(r.err.rfind("lunt-tones: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
  }

  fs::path dir;
  std::vector<std::uint8_t> wav;
};

TEST_F(OutputPaths, RegularFileIsReplacedKeepingItsModeAndOwner) {
  const fs::path file = dir / "keep.wav";
  { std::ofstream(file) << "old"; }
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  const bool chowned = IsRoot() && ::chown(file.c_str(), 65534, 65534) == 0;
  const Outcome r = Render(file);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(file), wav);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  if (chowned) {
    EXPECT_EQ(st.st_uid, 65534u);
  }
  EXPECT_EQ(Entries(), std::vector<std::string>{"keep.wav"});
}

TEST_F(OutputPaths, SymlinkStaysASymlinkAndItsTargetGetsTheData) {
  fs::create_directories(dir / "real");
  { std::ofstream(dir / "real" / "target.wav") << "old"; }
  fs::create_symlink("real/target.wav", dir / "link.wav");
  ASSERT_EQ(Render(dir / "link.wav").status, 0);
  EXPECT_TRUE(fs::is_symlink(dir / "link.wav"));
  EXPECT_EQ(fs::read_symlink(dir / "link.wav"), "real/target.wav");
  EXPECT_EQ(ReadFile(dir / "real" / "target.wav"), wav);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"link.wav", "real"}));
}

TEST_F(OutputPaths, FifoIsWrittenIntoForItsReader) {
  const fs::path fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto reader = std::async(std::launch::async, [&] { return ReadFile(fifo); });
  const Outcome r = Render(fifo);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(reader.get(), wav);
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(OutputPaths, NameAtTheFileSystemLimitWorks) {
  const std::string name = std::string(251, 'n') + ".wav";  // 255 bytes
  const Outcome r = Render(dir / name);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / name), wav);
  EXPECT_EQ(Entries(), std::vector<std::string>{name});
}

// Devices keep being devices: the null device takes the data, the full device refuses it.
TEST_F(OutputPaths, CharacterDevicesAreWrittenIntoNotReplaced) {
  if (!IsRoot()) GTEST_SKIP() << "making device nodes needs root";
  struct Case {
    const char* name;
    unsigned minor;  // of the memory devices, major 1
    int status;
    const char* says;
  };
  for (const Case& c : {Case{"null", 3, 0, ""}, Case{"full", 7, 1, "No space left on device"}}) {
    SCOPED_TRACE(c.name);
    const fs::path node = dir / c.name;
    ASSERT_EQ(::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, c.minor)), 0);
    const Outcome r = Render(node);
    if (c.status == 0) {
      EXPECT_EQ(r.status, 0) << r.err;
    } else {
      ExpectFailure(r, c.status, c.says);
    }
    EXPECT_TRUE(fs::is_character_file(node));
  }
  EXPECT_EQ(Entries(), (std::vector<std::string>{"full", "null"}));
}

TEST_F(OutputPaths, SocketPathFailsAsOutput) {
  // A socket's address holds at most 108 bytes: the socket lives in a short folder of its own,
  // wherever the build tree is.
  std::string folder = (fs::temp_directory_path() / "lunt-sock-XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  const fs::path path = fs::path(folder) / "sock";
  sockaddr_un addr{};
  ASSERT_LT(path.string().size(), sizeof addr.sun_path);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ExpectFailure(Render(path), 1, "cannot write");
  ::close(fd);
  EXPECT_TRUE(fs::is_socket(path));
  fs::remove_all(folder);
}

TEST_F(OutputPaths, EmptyNameIsBadInput) {
  ExpectFailure(Render(""), 2, "empty");
  EXPECT_TRUE(Entries().empty());
}

// A full and a read-only file system, each in a private mount namespace: exit 1, the old file
// intact, nothing left beside it. Each also with /proc hidden, as in a bare chroot, where the new
// file is written under a temporary name of its own instead of without a name.
TEST_F(OutputPaths, FullAndReadOnlyFileSystemsFailAndKeepTheOldFile) {
  // Root mounts in a mount namespace of its own; anyone else in a user namespace as well, where
  // the system allows them.
  const std::string unshare = IsRoot() ? "unshare -m" : "unshare -rm";
  if (test::RunShell(unshare + " true").status != 0) {
    GTEST_SKIP() << "'" << unshare << "' is not permitted here: no private mount for the full and "
                 << "read-only file systems (WritesRefusedWithoutAMount... covers the failure)";
  }
  struct FileSystem {
    const char* what;
    const char* mount;
    const char* says;
  };
  struct Proc {
    const char* what;
    const char* mount;
  };
  const std::vector<Proc> procs = {
      {"with /proc", ""},
#ifndef __SANITIZE_ADDRESS__  // the sanitizers' own runtime needs /proc
      {"without /proc", " && mount -t tmpfs tmpfs /proc"},
#endif
  };
  for (const FileSystem& fsys :
       {FileSystem{"full",
                   "mount -t tmpfs -o size=12k tmpfs \"$d\" && printf precious >\"$d/keep.wav\"",
                   "No space left on device"},
        FileSystem{"read-only",
                   "mount -t tmpfs tmpfs \"$d\" && printf precious >\"$d/keep.wav\" && "
                   "mount -o remount,bind,ro \"$d\"",
                   "Read-only file system"}}) {
    for (const Proc& proc : procs) {
      SCOPED_TRACE(std::string(fsys.what) + ", " + proc.what);
      const std::string script =
          std::string("d=") + test::ShellQuote(dir.string()) + "; " + fsys.mount + proc.mount +
          " && { " + test::CommandLine({LUNT_TONES, "render", "lunt", "БЛК", "-o"}) +
          " \"$d/keep.wav\"; echo \"status $?\" >&3; cat \"$d/keep.wav\" >&3; echo >&3; "
          "ls -A \"$d\" >&3; }";
      const Outcome r = test::RunShell(unshare + " sh -c " + test::ShellQuote(script), "3>&1");
      EXPECT_EQ(r.out, "status 1\nprecious\nkeep.wav\n");
      EXPECT_EQ(test::Lines(r.err), 1) << r.err;
      EXPECT_NE(r.err.find(fsys.says), std::string::npos) << r.err;
    }
  }
}

// The same failures where no private mount can be had: a file size limit stops the write
// half-way (as a full disk does), and a folder that may not be written refuses the file (as a
// read-only one does). Run as root, the command runs as nobody, whom the folder's mode binds.
TEST_F(OutputPaths, WritesRefusedWithoutAMountFailAndKeepTheOldFile) {
  const std::string as_nobody =
      IsRoot() ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  const std::string render =
      test::CommandLine({LUNT_TONES, "render", "lunt", "БЛК", "-o", (dir / "keep.wav").string()});
  struct Case {
    const char* what;
    std::string command;
    fs::perms folder;
    const char* says;
  };
  for (const Case& c : {Case{"file size limit", "trap '' XFSZ; ulimit -f 8; " + render,
                             static_cast<fs::perms>(0755), "File too large"},
                        Case{"folder without write permission", as_nobody + render,
                             static_cast<fs::perms>(0555), "Permission denied"}}) {
    SCOPED_TRACE(c.what);
    { std::ofstream(dir / "keep.wav") << "precious"; }
    fs::permissions(dir / "keep.wav", static_cast<fs::perms>(0644));
    fs::permissions(dir, c.folder);
    const Outcome r = test::RunShell(c.command);
    fs::permissions(dir, static_cast<fs::perms>(0755));
    ExpectFailure(r, 1, c.says);
    const std::vector<std::uint8_t> old = ReadFile(dir / "keep.wav");
    EXPECT_EQ(std::string(old.begin(), old.end()), "precious");
    EXPECT_EQ(Entries(), std::vector<std::string>{"keep.wav"});
  }
}

// Standard output that cannot take what a command writes: full, or closed.
TEST(StandardOutput, EveryCommandFailsWhenItsOutputIsLost) {
  // A recording with one call in it, for decode to report.
  const fs::path call = fs::path(LUNT_TEST_SCRATCH) / "stdout-call.raw";
  ASSERT_EQ(test::Run({LUNT_TONES, "render", "sip2", "key:1", "--raw", "-o", call.string()}).status,
            0);
  const std::vector<std::vector<std::string>> commands = {
      {"list"},
      {"list", "sip2"},
      {"list", "--json"},
      {"--help"},
      {"render", "--help"},
      {"--version"},
      {"render", "4", "code:1", "--raw"},
      {"render", "4", "code:1", "-o", "-"},
      {"devices"},
      {"devices", "--capture"},
      {"decode", "--raw", call.string()},
      {"decode", "--raw", "--json", call.string()},
      {"decode", "--help"},
  };
  for (const char* redirect : {">/dev/full", ">&-"}) {
    for (const auto& args : commands) {
      std::vector<std::string> words = {LUNT_TONES};
      words.insert(words.end(), args.begin(), args.end());
      SCOPED_TRACE(test::CommandLine(words) + " " + redirect);
      const Outcome r = test::Run(words, redirect);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(test::Lines(r.err), 1) << r.err;
      EXPECT_NE(r.err.find("cannot write to standard output"), std::string::npos) << r.err;
    }
  }
  fs::remove(call);
}

}  // namespace
}  // namespace lunt
