#include "../src/FileMoves.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>
#include <iterator>
#include <thread>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

using namespace quil;

namespace {

#if defined(__x86_64__)
// Runs `work` on a thread of its own whose fstat calls fail with `error`: on
// a sound file system fstat of an open file never fails, so a filter of that
// one thread stands in for the failing share.
int withFstatFailing(int error, const std::function<int()> &work)
{
    int result = -1;
    std::thread thread([&] {
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fstat, 3, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_newfstatat, 2, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_statx, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (unsigned(error) & SECCOMP_RET_DATA)),
        };
        sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
        // Both apply to this thread only, and end with it.
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0
            || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
            result = -errno;
            return;
        }
        result = work();
    });
    thread.join();
    return result;
}
#endif

TEST(FileMoves, ACopyWhoseStatFailsReportsThatFailure)
{
#if defined(__x86_64__)
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("a.jpg"));
    const QString to = dir.filePath(QStringLiteral("b.jpg"));
    QFile file(from);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("photo");
    file.close();

    const int result = withFstatFailing(EIO, [&] { return copyFileExclusive(from, to); });
    if (result < 0)
        GTEST_SKIP() << "no seccomp filter here: " << std::strerror(-result);
    EXPECT_EQ(result, EIO) << "reported: " << std::strerror(result);
    EXPECT_FALSE(QFile::exists(to)) << "nothing is created when the source can't be looked at";
    EXPECT_EQ(copyFileExclusive(from, to), 0) << "the same copy without the filter";
#else
    GTEST_SKIP() << "the filter names x86_64 system calls";
#endif
}

} // namespace
