// Planted races for scripts/tests/test_tsan_planted.sh, which builds this file with
// ThreadSanitizer and runs scripts/tsan.sh over it under three names:
// - qt_copy_race: a thread of ours writes bytes while the main thread has Qt copy them, once as
//   QByteArray(ptr, n) and once as QImage::copy of an image over those bytes (two reports);
// - child_report: the first race in a child process that changes to an unprivileged user first
//   (when run as root), as a test of file modes does; the parent takes the child's exit status as
//   its verdict, so the race is seen only through the child's report;
// - child_quiet: the same with the child's own output (and so the checker's errors) going nowhere,
//   and the parent taking no verdict from the child: the report is all there is of the race;
// - child_unfinished_line: a child that prints an unfinished line, then cannot open any file, so
//   that the checker's "Can't open file" follows the line's text (its parent takes no verdict);
// - child_outlives: a child that races after its parent has ended with the status 0;
// - no_race: the same copies after the writer has ended (no report).
#include <QByteArray>
#include <QImage>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr int kSide = 128;
unsigned char g_bytes[2][kSide * kSide];

// Writes `bytes` on a thread of its own while `copy` runs on this one, or after the thread ended
// when `race` is false.
template <class Copy>
bool WriteWhileCopying(unsigned char* bytes, bool race, Copy copy) {
    std::atomic<bool> started{false};
    std::thread writer([&] {
        started = true;
        for (int i = 0; i < kSide * kSide; ++i) bytes[i] = static_cast<unsigned char>(i);
    });
    if (!race) writer.join();
    while (!started) {
    }
    const bool ok = copy(bytes);
    if (race) writer.join();
    return ok;
}

bool Copies(bool race) {
    const bool array = WriteWhileCopying(g_bytes[0], race, [](unsigned char* bytes) {
        return QByteArray(reinterpret_cast<const char*>(bytes), kSide * kSide).size() ==
               kSide * kSide;
    });
    const bool image = WriteWhileCopying(g_bytes[1], race, [](unsigned char* bytes) {
        const QImage over(bytes, kSide, kSide, kSide, QImage::Format_Grayscale8);
        return over.copy().width() == kSide;
    });
    return array && image;
}

enum class Child { Reports, Quiet, UnfinishedLine, Outlives };

// The first race in a child process that changes to an unprivileged user first (when run as
// root), in the way `kind` names.
int ChildRace(Child kind) {
    const pid_t pid = ::fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(3);
        if (kind == Child::Quiet) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
        } else if (kind == Child::UnfinishedLine) {
            constexpr char kText[] = "waiting for the writer...";
            if (::write(2, kText, sizeof kText - 1) < 0) _exit(4);
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_NOFILE, &none);
        } else if (kind == Child::Outlives) {
            std::this_thread::sleep_for(std::chrono::seconds(2));
        }
        const auto copy = [](unsigned char* bytes) {
            return QByteArray(reinterpret_cast<const char*>(bytes), 16).size() == 16;
        };
        _exit(WriteWhileCopying(g_bytes[0], true, copy) ? 0 : 1);
    }
    if (kind == Child::Outlives) return 0;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return 1;
    if (kind != Child::Reports) return 0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

}  // namespace

int main(int, char** argv) {
    const std::string name = std::strrchr(argv[0], '/') ? std::strrchr(argv[0], '/') + 1 : argv[0];
    if (name == "child_report") return ChildRace(Child::Reports);
    if (name == "child_quiet") return ChildRace(Child::Quiet);
    if (name == "child_unfinished_line") return ChildRace(Child::UnfinishedLine);
    if (name == "child_outlives") return ChildRace(Child::Outlives);
    return Copies(name != "no_race") ? 0 : 1;
}
