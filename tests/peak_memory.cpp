// peak_memory OUT PROGRAM [ARG...]: runs PROGRAM and writes its peak resident memory, in
// KB, into the file OUT; exits with PROGRAM's status (128 + the signal when one ended it).
//
// A process's peak counts the memory it shared with its parent when it was forked, so a
// program forked from a large test process seems large. Started from this small process,
// which is built without the sanitizers, its peak is its own.

#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: peak_memory OUT PROGRAM [ARG...]\n");
        return 125;
    }
    const pid_t child = fork();
    if (child < 0) return 126;
    if (child == 0) {
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return 126;
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr || std::fprintf(out, "%ld\n", usage.ru_maxrss) < 0 || std::fclose(out) != 0) return 126;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
