// A C++17 program built against the Python package's headers and library:
// checks a value, then prints the messages of both limit verdicts, one per
// line, for comparison with the Python package's.
#include <tavrel.hpp>

#include <cstdio>

namespace {

template <class F> void print_limit_message(F f) {
    try {
        f();
        std::puts("(nothing thrown)");
    } catch (const std::domain_error &e) {
        std::puts(e.what());
    }
}

} // namespace

int main() {
    const tavrel::spin h = tavrel::spin::half(1);
    if (tavrel::wigner3j(h, h, 1, h, -h, 0) != ::wigner3j(1, 1, 2, 1, -1, 0)) {
        std::fprintf(stderr, "tavrel::wigner3j differs from the C function\n");
        return 1;
    }
    print_limit_message([] { tavrel::wigner3j(6674, 6673, 6673, 0, 0, 0); });
    print_limit_message([] { tavrel::gaunt(10006, 0, 10006, 0, 0, 0); });
    return 0;
}
