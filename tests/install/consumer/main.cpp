// A C++ user of the installed library: tavrel.hpp from the install, the
// library linked through the tavrel::tavrel target.  Exits non-zero on a
// wrong answer.
#include <tavrel.hpp>

#include <cstdio>

int main() {
    using tavrel::spin;
    const spin h = spin::half(1);
    // {1 1 1; 1 1 1} = 1/6 and (1/2 1/2 1; 1/2 -1/2 0) = 1/sqrt(6), each
    // the C function's bits.
    if (tavrel::wigner6j<float>(1, 1, 1, 1, 1, 1) != ::wigner6j_f(2, 2, 2, 2, 2, 2) ||
        tavrel::wigner3j_exact(h, h, 1, h, -h, 0).value() != ::wigner3j(1, 1, 2, 1, -1, 0)) {
        std::fprintf(stderr, "tavrel.hpp differs from the C functions\n");
        return 1;
    }
    try {
        tavrel::wigner3j(6674, 6673, 6673, 0, 0, 0);
        std::fprintf(stderr, "no std::domain_error beyond the prime table\n");
        return 2;
    } catch (const std::domain_error &) {
    }
    std::printf("tavrel C++ consumer ok\n");
    return 0;
}
