// The folder written under a hidden name and committed in one step, and the
// removal of what it replaces.

#include "output_folder.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "handles.h"
#include "test_support.h"

namespace {

// Fills folder with count files, each holding its own name.
void MakeFiles(const std::string& folder, int count) {
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  for (int i = 0; i < count; ++i) {
    std::string name = "f" + std::to_string(i);
    WriteFile(folder + "/" + name, name);
  }
}

#ifdef __linux__
// Another user of a shared folder, swapping the subfolder being emptied for
// a link to files outside the tree: those files stay, as the removal goes
// on through the descriptor of the folder it opened and never follows the
// link that now bears its name.
TEST(RemoveTreeTest, NeverFollowsALinkSwappedInDuringRemoval) {
  const int kFiles = 20000;
  TempDir dir;
  std::string tree = dir / "old", sub = dir / "old/sub";
  std::string outside = dir / "outside";
  ASSERT_EQ(mkdir(tree.c_str(), 0755), 0);
  MakeFiles(sub, kFiles);
  MakeFiles(outside, kFiles);
  std::string link = dir / "link";
  ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);

  // The helper swaps on a signal, as soon as the removal is under way.
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  sigset_t saved;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &usr1, &saved), 0);
  pid_t helper = fork();
  ASSERT_GE(helper, 0);
  if (helper == 0) {
    int signal_number;
    sigwait(&usr1, &signal_number);
    // In one step, so that nothing sees the name missing in between.
    bool swapped = renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, sub.c_str(),
                             RENAME_EXCHANGE) == 0;
    _exit(swapped ? 0 : 1);
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  // The first file removed from the subfolder sets it off.
  UniqueFd watch(inotify_init1(IN_CLOEXEC));
  ASSERT_TRUE(watch);
  ASSERT_GE(inotify_add_watch(watch.get(), sub.c_str(), IN_DELETE), 0);
  std::thread watcher([&] {
    char event[sizeof(inotify_event) + NAME_MAX + 1];
    pollfd ready = {watch.get(), POLLIN, 0};
    if (poll(&ready, 1, 10000) == 1 &&
        read(watch.get(), event, sizeof(event)) > 0) {
      kill(helper, SIGUSR1);
    }
  });
  UniqueFd parent(open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
  RemoveTree(parent.get(), "old");
  kill(helper, SIGUSR1);  // Should nothing have set it off.
  watcher.join();
  int status;
  ASSERT_EQ(waitpid(helper, &status, 0), helper);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the helper did not swap the folder for a link";
  EXPECT_EQ(ListDirectory(outside).size(), static_cast<size_t>(kFiles));
}
#endif

// Two runs that find no target both end with their own folder committed in
// turn, the later one replacing the earlier.
TEST(OutputFolderTest, CommitReplacesAFolderThatAppearedSince) {
  TempDir dir;
  std::string target = dir / "App.iconset";
  std::unique_ptr<OutputFolder> first = OutputFolder::Create(target);
  std::unique_ptr<OutputFolder> second = OutputFolder::Create(target);
  ASSERT_TRUE(first && second);
  for (OutputFolder* folder : {first.get(), second.get()}) {
    UniqueFd file(folder->CreateFile(folder == first.get() ? "one" : "two"));
    ASSERT_TRUE(file);
  }
  ASSERT_TRUE(first->Commit(true));
  ASSERT_TRUE(second->Commit(true));
  EXPECT_EQ(ListDirectory(target), std::vector<std::string>{"two"});
  EXPECT_EQ(ListDirectory(dir.path()), std::vector<std::string>{"App.iconset"});
}

}  // namespace
