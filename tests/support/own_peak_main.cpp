// own_peak REPORT PROGRAM [ARGUMENTS...]: runs the program in a process of
// its own, writes that process's peak resident size in KiB to the file
// REPORT, and exits as the program did. The program's output, environment and
// exit status pass through unchanged.
//
// A process's peak starts at what it had resident when it forked, and execve
// keeps it, so a test process many MiB large cannot measure a child by its
// own wait4: every child reads at least the test's size. Forked from this
// small program instead, the child's peak is its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: own_peak REPORT PROGRAM [ARGUMENTS...]\n");
        return 127;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        std::fprintf(stderr, "own_peak: cannot fork: %s\n", std::strerror(errno));
        return 127;
    }
    if (pid == 0) {
        execv(argv[2], argv + 2);
        std::fprintf(stderr, "own_peak: cannot run %s: %s\n", argv[2], std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    pid_t waited;
    while ((waited = wait4(pid, &status, 0, &usage)) < 0 && errno == EINTR) {
    }
    if (waited != pid) {
        std::fprintf(stderr, "own_peak: cannot wait for %s: %s\n", argv[2], std::strerror(errno));
        return 127;
    }
    // No report at all, rather than a wrong one, when it cannot be written.
    FILE* report = std::fopen(argv[1], "w");
    const bool written = report && std::fprintf(report, "%ld\n", usage.ru_maxrss) > 0;
    if ((report && std::fclose(report) != 0) || !written) {
        std::fprintf(stderr, "own_peak: cannot write %s\n", argv[1]);
        std::remove(argv[1]);
        return 127;
    }
    if (WIFSIGNALED(status)) {
        // Dies of the same signal, so the caller sees what the program did.
        std::signal(WTERMSIG(status), SIG_DFL);
        std::raise(WTERMSIG(status));
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}
