// Out of memory in the middle of a cold evaluation: every request a first
// evaluation makes in a fresh thread (record, factorial cache, big-integer
// growth) is made to fail in turn, in a child process.  Each failure must end
// the child by abort with the one diagnostic line and nothing else; one
// request more to spare and the evaluation must come out right.
#include <tavrel_arithmetic.h>

#include "family_table.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct family {
    const char *name; // of the family in the table
    const char *what; // the case, where a family has several
    std::array<int, 9> args;

    double evaluate() const { return family_table::named(name)->d(args.data()); }
    std::string label() const { return *what ? std::string(name) + "_" + what : name; }
};

// One non-trivial argument set per family, every family of the table;
// arguments doubled.  All lie beyond the machine words, from which a small
// symbol's double function rounds it without any scratch record.
const family kFamilies[] = {
    {"wigner3j", "projected", {40, 40, 40, 2, -2, 0}},
    {"wigner3j", "zero_projections", {40, 40, 40, 0, 0, 0}},
    {"wigner6j", "", {40, 40, 40, 40, 40, 40}},
    {"wigner9j", "", {23, 23, 24, 24, 23, 25, 23, 24, 23}},
    {"clebsch_gordan", "", {40, 2, 40, -2, 40, 0}},
    {"racah_w", "", {40, 40, 40, 40, 40, 40}},
    {"fano_x", "", {23, 23, 24, 24, 23, 25, 23, 24, 23}},
    {"gaunt", "", {40, -4, 40, 2, 40, 2}},
    {"gaunt_real", "", {40, 2, 40, 2, 40, 4}},
};

TEST(ColdEvaluationCases, EveryFamilyOfTheTableHasOne) {
    EXPECT_EQ(family_table::missing_from(kFamilies, &family::name), "");
    for (const family &f : kFamilies) EXPECT_NE(family_table::named(f.name), nullptr) << f.name;
}

// Generous: a child does one small evaluation; only a hang comes near it.
constexpr auto kChildDeadline = std::chrono::seconds(60);

// Beyond this many requests the sweep samples instead of trying every one.
constexpr int64_t kExhaustiveLimit = 4096;

struct child_outcome {
    bool timed_out = false;
    int status = 0;
    std::string out, err;

    bool exited_cleanly() const {
        return !timed_out && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    bool aborted() const {
        return !timed_out && WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
    }
    std::string describe() const {
        std::string d;
        if (timed_out)
            d = "killed at the deadline";
        else if (WIFEXITED(status))
            d = "exit code " + std::to_string(WEXITSTATUS(status));
        else if (WIFSIGNALED(status))
            d = "signal " + std::to_string(WTERMSIG(status));
        return d + ", stdout " + std::to_string(out.size()) + " bytes, stderr \"" + err + "\"";
    }
};

// Runs fn in a forked child with stdout and stderr captured, killing it at
// the deadline; death tests have no deadline, and a hang is a failure here.
template <typename Fn> child_outcome run_in_child(Fn fn) {
    std::fflush(stdout);
    std::fflush(stderr);
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return {};
    }
    const pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return {};
    }
    if (pid == 0) {
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
        fn();
        _exit(0); // no atexit handlers, no flushing of the parent's buffers
    }
    close(out_pipe[1]);
    close(err_pipe[1]);

    child_outcome r;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string *sinks[2] = {&r.out, &r.err};
    const auto deadline = std::chrono::steady_clock::now() + kChildDeadline;
    int open_fds = 2;
    while (open_fds > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            r.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        const int n = poll(fds, 2, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[4096];
            const ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                sinks[i]->append(buf, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    for (const pollfd &p : fds)
        if (p.fd >= 0) close(p.fd);
    while (waitpid(pid, &r.status, 0) < 0 && errno == EINTR) {
    }
    return r;
}

// In the child: a fresh thread arms the countdown and evaluates, then, when
// that survived, evaluates once more with what is left of it (nothing, at
// the exact count) and writes both results' bits to stdout.
void cold_evaluation(const family &f, int64_t countdown) {
    double first = 0, again = 0;
    std::thread t([&] {
        xalloc_set_test_failure_countdown(countdown);
        first = f.evaluate();
        again = f.evaluate();
        xalloc_set_test_failure_countdown(-1);
    });
    t.join();
    char bits[2 * sizeof(double)];
    std::memcpy(bits, &first, sizeof first);
    std::memcpy(bits + sizeof first, &again, sizeof again);
    if (write(STDOUT_FILENO, bits, sizeof bits) != static_cast<ssize_t>(sizeof bits)) _exit(3);
}

// The smallest countdown a cold evaluation survives: its number of requests.
// Doubling brackets it, bisection closes in.  -1, with the child's story in
// *why, when a probe ends neither by a clean exit nor by abort.
int64_t count_requests(const family &f, std::string *why) {
    bool odd_end = false;
    auto survives = [&](int64_t countdown) {
        const child_outcome r = run_in_child([&] { cold_evaluation(f, countdown); });
        if (!r.exited_cleanly() && !r.aborted()) {
            *why = "countdown " + std::to_string(countdown) + ": " + r.describe();
            odd_end = true;
        }
        return r.exited_cleanly();
    };
    if (survives(0)) return 0;
    int64_t lo = 0, hi = 1; // lo fails; hi is the candidate
    while (!survives(hi)) {
        if (odd_end) return -1;
        if (hi > (int64_t{1} << 24)) {
            *why = "no countdown up to 2^24 survives";
            return -1;
        }
        lo = hi;
        hi *= 2;
    }
    while (hi - lo > 1 && !odd_end) {
        const int64_t mid = lo + (hi - lo) / 2;
        (survives(mid) ? hi : lo) = mid;
    }
    return odd_end ? -1 : hi;
}

// Every k below the limit, then a stride that still ends on the last one.
std::vector<int64_t> sweep_points(int64_t count) {
    std::vector<int64_t> ks;
    if (count <= kExhaustiveLimit) {
        for (int64_t k = 0; k < count; ++k) ks.push_back(k);
        return ks;
    }
    for (int64_t k = 0; k < 64; ++k) ks.push_back(k);
    const int64_t stride = (count - 64) / 1024 + 1;
    for (int64_t k = 64; k < count; k += stride) ks.push_back(k);
    if (ks.back() != count - 1) ks.push_back(count - 1);
    return ks;
}

// Exactly ^libtavrel: out of memory \((xmalloc|xcalloc|xrealloc), [0-9]+ bytes\)\n$,
// matched by hand: std::regex trips -Wmaybe-uninitialized under sanitizers.
bool is_diagnostic(const std::string &s) {
    const std::string head = "libtavrel: out of memory (";
    if (s.compare(0, head.size(), head) != 0) return false;
    size_t i = head.size();
    bool named = false;
    for (const char *who : {"xmalloc", "xcalloc", "xrealloc"}) {
        const std::string w = std::string(who) + ", ";
        if (s.compare(i, w.size(), w) == 0) {
            i += w.size();
            named = true;
            break;
        }
    }
    if (!named) return false;
    const size_t digits = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i > digits && s.compare(i, std::string::npos, " bytes)\n") == 0;
}

double reference_value(const family &f) {
    double v = 0;
    std::thread t([&] {
        v = f.evaluate();
        tavrel_thread_cleanup();
    });
    t.join();
    return v;
}

void PrintTo(const family &f, std::ostream *os) {
    *os << f.label();
}

class ColdEvaluation : public testing::TestWithParam<family> {};

TEST_P(ColdEvaluation, EveryRequestFailsCleanlyAndOneMoreSuffices) {
    const family &f = GetParam();
    ASSERT_NE(family_table::named(f.name), nullptr) << f.name;
    const double expected = reference_value(f);
    ASSERT_NE(expected, 0.0) << "the argument set must not be a trivial zero";

    std::string why;
    const int64_t count = count_requests(f, &why);
    ASSERT_GE(count, 0) << why;
    ASSERT_GT(count, 0) << "a cold evaluation builds at least its scratch record";
    RecordProperty("allocations", std::to_string(count));

    // The complement: exactly count requests, and a repeat of the same
    // evaluation on the now warm thread needs none.
    const child_outcome ok = run_in_child([&] { cold_evaluation(f, count); });
    ASSERT_TRUE(ok.exited_cleanly()) << "countdown " << count << ": " << ok.describe();
    ASSERT_EQ(ok.err, "");
    ASSERT_EQ(ok.out.size(), 2 * sizeof(double));
    double first, again;
    std::memcpy(&first, ok.out.data(), sizeof first);
    std::memcpy(&again, ok.out.data() + sizeof first, sizeof again);
    EXPECT_EQ(std::memcmp(&first, &expected, sizeof first), 0)
        << "with every request served: " << first << ", expected " << expected;
    EXPECT_EQ(std::memcmp(&again, &expected, sizeof again), 0)
        << "repeated evaluation: " << again << ", expected " << expected;

    for (int64_t k : sweep_points(count)) {
        const child_outcome r = run_in_child([&] { cold_evaluation(f, k); });
        EXPECT_TRUE(r.aborted() && r.out.empty() && is_diagnostic(r.err))
            << f.label() << ", request " << k << " of " << count << " failing: " << r.describe();
    }
}

INSTANTIATE_TEST_SUITE_P(Families, ColdEvaluation, testing::ValuesIn(kFamilies),
                         [](const testing::TestParamInfo<family> &info) {
                             return info.param.label();
                         });

} // namespace
