// A converter ended by a signal (Ctrl-C, kill, a closed terminal) while it writes: the
// half-written fax file goes with it, and the process ends with the signal. A signal the
// process was started to ignore (nohup) stays ignored.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support.h"

extern char** environ;

namespace {

// telk2 converting a FIFO that has sent one line and then waits: the fax file is open
// and unfinished until the FIFO's writer closes it.
struct WaitingRun {
    TempDir dir;
    pid_t pid = -1;
    int writer = -1;

    // Starts the run; `ignored` is a signal it starts with ignored (0: none).
    explicit WaitingRun(int ignored = 0)
    {
        EXPECT_EQ(mkfifo((dir / "in.txt").c_str(), 0600), 0);
        // Read and write: the open does not wait for a reader, and the FIFO stays open.
        writer = open((dir / "in.txt").c_str(), O_RDWR | O_CLOEXEC);
        EXPECT_GE(writer, 0);
        EXPECT_EQ(write(writer, "Dear Sir,\n", 10), 10);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int s : {SIGINT, SIGTERM, SIGHUP})
            if (s != ignored) sigaddset(&defaults, s);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        if (ignored != 0) std::signal(ignored, SIG_IGN);
        const std::string program = telk2_path(), in = dir / "in.txt", out = dir / "out.fax";
        std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("/Q"), const_cast<char*>("--"),
                                   const_cast<char*>(in.c_str()), const_cast<char*>(out.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ), 0);
        if (ignored != 0) std::signal(ignored, SIG_DFL);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }

    ~WaitingRun()
    {
        if (writer >= 0) close(writer);
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    // Waits until the run has made its fax file and opened the FIFO.
    bool reading() const
    {
        const std::string fifo = dir / "in.txt";
        for (int i = 0; i < 1000; ++i) {
            if (file_exists_at(dir / "out.fax"))
                for (int fd = 3; fd < 16; ++fd) {
                    char target[4096];
                    const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
                    const ssize_t length = readlink(link.c_str(), target, sizeof target);
                    if (length > 0 && std::string(target, static_cast<std::size_t>(length)) == fifo) return true;
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Waits for the run to end; its wait status.
    int end()
    {
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        pid = -1;
        return status;
    }
};

TEST(InterruptedRun, TheUnfinishedFaxFileGoesAndTheProcessEndsWithTheSignal)
{
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal_number));
        WaitingRun run;
        ASSERT_TRUE(run.reading());
        ASSERT_EQ(kill(run.pid, signal_number), 0);
        const int status = run.end();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
        EXPECT_FALSE(file_exists_at(run.dir / "out.fax")) << "a half fax file was left";
    }
}

TEST(InterruptedRun, ASignalIgnoredFromTheStartStaysIgnored)
{
    WaitingRun run(SIGHUP);
    ASSERT_TRUE(run.reading());
    ASSERT_EQ(kill(run.pid, SIGHUP), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    close(run.writer);
    run.writer = -1;
    const int status = run.end();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(file_exists_at(run.dir / "out.fax"));
}

TEST(InterruptedRun, AFinishedFaxFileStaysWhateverComesAfter)
{
    WaitingRun run;
    ASSERT_TRUE(run.reading());
    close(run.writer);
    run.writer = -1;
    const int status = run.end();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_GT(read_file(run.dir / "out.fax").size(), 18u);
}

}  // namespace
