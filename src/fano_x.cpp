// Fano X coefficients: the exact 9j symbol times the square root of the
// four intermediate multiplicities; the exact value's five integers are each
// rounded to the precision and combined in a fixed order (wigner_exact.cpp).
#include "evaluator.h"
#include "word_rounding.h"

#include <type_traits>

using namespace tavrel;

namespace {

template <typename T>
T fano_x_rounded(int tj1, int tj2, int tj12, int tj3, int tj4, int tj34, int tj13, int tj24,
                 int tJ) {
    if (exact_words w; fano_x_words(tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, tJ, &w))
        return words_to<T>(w);
    return evaluate_rounded<T>([=](tavrel_exact_t *e) {
        fano_x_exact(tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, tJ, e);
    });
}

} // namespace

/* The 9j's words times the four multiplicities' square roots. */
bool tavrel::fano_x_words(int tj1, int tj2, int tj12, int tj3, int tj4, int tj34, int tj13,
                          int tj24, int tJ, exact_words *w) {
    if (!wigner9j_words(tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, tJ, w)) return false;
    if (w->sum == 0) return true;
    for (int tj : {tj12, tj34, tj13, tj24})
        if (!mul_sqrt_int_words(w, tj + 1)) return false;
    return true;
}

extern "C" {

/* X(j1 j2 j12; j3 j4 j34; j13 j24 J)
 *   = sqrt((2j12+1)(2j34+1)(2j13+1)(2j24+1)) {j1 j2 j12; j3 j4 j34; j13 j24 J}. */
void fano_x_exact(int tj1, int tj2, int tj12, int tj3, int tj4, int tj34, int tj13, int tj24,
                  int tJ, tavrel_exact_t *out) {
    wigner9j_exact(tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, tJ, out);
    // A non-zero 9j keeps every argument far below the int range.
    if (!out->is_zero)
        for (int tj : {tj12, tj34, tj13, tj24}) tavrel_exact_mul_sqrt_int(out, tj + 1);
}

float fano_x_f(int tj1, int tj2, int tj12, int tj3, int tj4, int tj34, int tj13, int tj24, int tJ) {
    return fano_x_rounded<float>(tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, tJ);
}

double fano_x(int tj1, int tj2, int tj12, int tj3, int tj4, int tj34, int tj13, int tj24, int tJ) {
    return fano_x_rounded<double>(tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, tJ);
}

long double fano_x_l(int tj1, int tj2, int tj12, int tj3, int tj4, int tj34, int tj13, int tj24,
                     int tJ) {
    return fano_x_rounded<long double>(tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, tJ);
}

int fano_x_exceeds_limits(int tj1, int tj2, int tj12, int tj3, int tj4, int tj34, int tj13,
                          int tj24, int tJ) {
    return wigner9j_exceeds_limits(tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, tJ);
}

int fano_x_max_factorial(int tj1, int tj2, int tj12, int tj3, int tj4, int tj34, int tj13, int tj24,
                         int tJ) {
    return wigner9j_max_factorial(tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, tJ);
}

} // extern "C"
