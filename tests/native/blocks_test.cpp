// The C blocks of 3j symbols and Clebsch-Gordan coefficients against the
// scalar functions, element by element and bit for bit: small blocks from
// their words, blocks at and beyond the words' factorial range from the
// scalars, and blocks with elements beyond the factorial table, which
// return the verdict and write nothing.
#include <tavrel.h>

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct kind {
    const char *name;
    int (*block)(int, int, int, double *);
    /* The element at (a, b, c) from the scalar function. */
    double (*scalar)(int, int, int, int, int, int);
};

double wigner3j_element(int t1, int t2, int t3, int a, int b, int c) {
    return wigner3j(t1, t2, t3, 2 * a - t1, 2 * b - t2, 2 * c - t3);
}
double clebsch_gordan_element(int t1, int t2, int t3, int a, int b, int c) {
    return clebsch_gordan(t1, 2 * a - t1, t2, 2 * b - t2, t3, 2 * c - t3);
}
const kind k_kinds[] = {
    {"tavrel_wigner3j_block", tavrel_wigner3j_block, wigner3j_element},
    {"tavrel_clebsch_gordan_block", tavrel_clebsch_gordan_block, clebsch_gordan_element}};

bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

/* Every element of the block of (t1, t2, t3) equals the scalar's. */
void expect_block(const kind &k, int t1, int t2, int t3) {
    const size_t n2 = static_cast<size_t>(t2) + 1, n3 = static_cast<size_t>(t3) + 1;
    std::vector<double> out((static_cast<size_t>(t1) + 1) * n2 * n3, std::nan(""));
    ASSERT_EQ(k.block(t1, t2, t3, out.data()), 0)
        << k.name << "(" << t1 << ", " << t2 << ", " << t3 << ")";
    int wrong = 0;
    for (int a = 0; a <= t1; ++a)
        for (int b = 0; b <= t2; ++b)
            for (int c = 0; c <= t3; ++c) {
                const double got = out[(a * n2 + static_cast<size_t>(b)) * n3 + c];
                const double want = k.scalar(t1, t2, t3, a, b, c);
                if (!same_bits(got, want) && wrong++ < 5)
                    ADD_FAILURE() << k.name << "(" << t1 << ", " << t2 << ", " << t3 << ") at m = ("
                                  << 2 * a - t1 << ", " << 2 * b - t2 << ", " << 2 * c - t3
                                  << ")/2: " << got << ", the scalar " << want;
            }
}

// The largest factorial of a block is (j1 + j2 + j3 + 1)!: the words serve
// blocks whose largest is below 128!, the scalars the others.  Blocks on
// both sides of that bound, integer and half-integer, equal and unequal j,
// and small ones.
TEST(Blocks, EveryElementIsTheScalars) {
    const int shapes[][3] = {{4, 6, 6},     {10, 10, 10},  {21, 22, 21},  {40, 40, 40},
                             {7, 50, 45},   {4, 124, 124}, {3, 124, 125}, {0, 126, 126},
                             {4, 124, 126}, {1, 126, 127}, {0, 128, 128}, {2, 127, 127},
                             {6, 125, 125}, {5, 126, 131}, {2, 200, 198}};
    for (const kind &k : k_kinds)
        for (const auto &s : shapes) expect_block(k, s[0], s[1], s[2]);
}

// A block one of whose elements needs a factorial beyond the table returns
// the scalar's verdict before it writes anything: its buffer is mapped
// read-only, so any write ends the child.  Every element of (0 j j) needs
// (2j + 1)!, so the block of one j past the table is the smallest such.
TEST(Blocks, BeyondTheTableTheVerdictAndNothingWritten) {
    const int tj = TAVREL_MAX_FACTORIAL_ARG; // (tj + 1)! is the first beyond
    const size_t bytes = static_cast<size_t>(tj + 1) * (tj + 1) * sizeof(double);
    for (const kind &k : k_kinds) {
        ASSERT_EQ(wigner3j_exceeds_limits(0, tj, tj, 0, tj, -tj), TAVREL_LIMIT_FACTORIAL);
        EXPECT_EXIT(
            {
                void *p = mmap(nullptr, bytes, PROT_READ,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
                if (p == MAP_FAILED) std::_Exit(2);
                const int verdict = k.block(0, tj, tj, static_cast<double *>(p));
                std::_Exit(verdict == TAVREL_LIMIT_FACTORIAL ? 0 : 3);
            },
            testing::ExitedWithCode(0), "")
            << k.name << "(0, " << tj << ", " << tj
            << "): wanted TAVREL_LIMIT_FACTORIAL (exit 0) with nothing written (a write is a "
               "SIGSEGV)";
    }
}

} // namespace
