// Whole rows of 3j symbols and Clebsch-Gordan coefficients along their
// first (resp. coupled) momentum.
//
// Every element is the scalar function's correctly rounded value, so that
// a row holds the exact values rounded to nearest whatever the rounding
// asked for: the default's promise (within one unit in the last place of
// the exact value) holds because a correctly rounded value always is.  The
// float rows of the default rounding are the double rows rounded to float
// (at most half a float unit plus half a double unit from the exact value,
// within one float unit); the correctly rounded float rows round each exact
// value to float directly.
//
// A row's limits are those of its last element: the 3j symbol's factorial
// bound, (j1 + j2 + j3)/2 + 1, grows with j1, and the last element of a row
// is never excluded by the selection rules, so its verdict is the row's.
#include "calls.h"
#include "tavrel.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace {

using i64 = int64_t;

/* A row's doubled first j and length; length 0 where no j satisfies the
 * selection rules. */
struct row_shape {
    i64 first = 0;
    long length = 0;
};

/* The j1 of (j1 j2 j3; -m2-m3 m2 m3) that the selection rules allow. */
row_shape shape_3j(i64 tj2, i64 tj3, i64 tm2, i64 tm3) {
    row_shape s;
    s.first = std::max(std::llabs(tj2 - tj3), std::llabs(tm2 + tm3));
    if (tj2 < 0 || tj3 < 0 || std::llabs(tm2) > tj2 || std::llabs(tm3) > tj3) return s;
    if ((tj2 - tm2) % 2 != 0 || (tj3 - tm3) % 2 != 0) return s;
    // |tj2 - tj3| and tm2 + tm3 have the parity of tj2 + tj3, so the first
    // is a j1 of the row.
    s.length = static_cast<long>((tj2 + tj3 - s.first) / 2 + 1);
    return s;
}

/* A guarded row that stopped or ran out of memory, before its reason. */
constexpr long kFailed = LONG_MIN;
/* A doubled j2 + j3 whose row is certainly beyond the factorial table. */
constexpr i64 kFarBeyond = 2 * i64{TAVREL_MAX_FACTORIAL_ARG};

/* The answer of a row whose arguments pass its limits, or the negative
 * verdict of those that do not. */
long limit_answer(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3) {
    const int verdict = wigner3j_exceeds_limits(tj1, tj2, tj3, tm1, tm2, tm3);
    return verdict ? -static_cast<long>(verdict) : 0;
}

/* The row (tj1 tj2 tj3; -tm2-tm3 tm2 tm3) for tj1 = first, first + 2, ...:
 * the first min(n, length) elements by element(tj1, k) into out, under a
 * guard; the row's answer. */
template <typename T, typename Element>
long fill_row(row_shape s, int tj2, int tj3, int tm2, int tm3, T *out, size_t n, int *first,
              Element element) {
    if (!out && n > 0) return TAVREL_ROW_INVALID;
    if (first) *first = static_cast<int>(s.first);
    if (s.length == 0) return 0;
    // Far beyond the table, the sums of the arguments could leave an int.
    if (i64{tj2} + tj3 > kFarBeyond) return -long{TAVREL_LIMIT_FACTORIAL};
    if (const long verdict = limit_answer(tj2 + tj3, tj2, tj3, -tm2 - tm3, tm2, tm3))
        return verdict;
    const size_t count = std::min(n, static_cast<size_t>(s.length));
    return tavrel::guarded(kFailed, [&] {
        for (size_t k = 0; k < count; ++k) {
            tavrel::poll_stop();
            out[k] = element(static_cast<int>(s.first + 2 * static_cast<i64>(k)));
        }
        return s.length;
    });
}

/* The answer of a guarded row that failed: why, from the call's status. */
long failure_answer(long answer) {
    if (answer != kFailed) return answer;
    // The status stays for tavrel_call_status, as after any failed call.
    return tavrel::this_thread_calls().failed == TAVREL_CALL_OUT_OF_MEMORY
               ? TAVREL_ROW_OUT_OF_MEMORY
               : TAVREL_ROW_STOPPED;
}

template <typename T, typename Value>
long wigner3j_row(int tj2, int tj3, int tm2, int tm3, T *out, size_t n, int *first, Value value) {
    const row_shape s = shape_3j(tj2, tj3, tm2, tm3);
    const int tm1 = -tm2 - tm3; // |tm2 + tm3| <= tj2 + tj3 in a non-empty row
    return failure_answer(fill_row(s, tj2, tj3, tm2, tm3, out, n, first,
                                   [&](int tj1) { return value(tj1, tj2, tj3, tm1, tm2, tm3); }));
}

/* <j1 m1; j2 m2 | J, m1 + m2> is, up to its sign and sqrt(2J + 1), the 3j
 * symbol (J j1 j2; -M m1 m2): the row over J is a 3j row. */
template <typename T, typename Value>
long clebsch_gordan_row(int tj1, int tm1, int tj2, int tm2, T *out, size_t n, int *first,
                        Value value) {
    const row_shape s = shape_3j(tj1, tj2, tm1, tm2);
    const int tM = tm1 + tm2;
    return failure_answer(fill_row(s, tj1, tj2, tm1, tm2, out, n, first,
                                   [&](int tJ) { return value(tj1, tm1, tj2, tm2, tJ, tM); }));
}

/* The default float rows: the double's value rounded to float. */
float float_of_nearest_3j(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3) {
    return static_cast<float>(wigner3j_cr(tj1, tj2, tj3, tm1, tm2, tm3));
}
float float_of_nearest_cg(int tj1, int tm1, int tj2, int tm2, int tJ, int tM) {
    return static_cast<float>(clebsch_gordan_cr(tj1, tm1, tj2, tm2, tJ, tM));
}

} // namespace

extern "C" {

long tavrel_wigner3j_row(int tj2, int tj3, int tm2, int tm3, double *out, size_t n,
                         int *first_tj1) {
    return wigner3j_row(tj2, tj3, tm2, tm3, out, n, first_tj1, wigner3j_cr);
}
long tavrel_wigner3j_row_cr(int tj2, int tj3, int tm2, int tm3, double *out, size_t n,
                            int *first_tj1) {
    return wigner3j_row(tj2, tj3, tm2, tm3, out, n, first_tj1, wigner3j_cr);
}
long tavrel_wigner3j_row_f(int tj2, int tj3, int tm2, int tm3, float *out, size_t n,
                           int *first_tj1) {
    return wigner3j_row(tj2, tj3, tm2, tm3, out, n, first_tj1, float_of_nearest_3j);
}
long tavrel_wigner3j_row_cr_f(int tj2, int tj3, int tm2, int tm3, float *out, size_t n,
                              int *first_tj1) {
    return wigner3j_row(tj2, tj3, tm2, tm3, out, n, first_tj1, wigner3j_cr_f);
}

long tavrel_clebsch_gordan_row(int tj1, int tm1, int tj2, int tm2, double *out, size_t n,
                               int *first_tJ) {
    return clebsch_gordan_row(tj1, tm1, tj2, tm2, out, n, first_tJ, clebsch_gordan_cr);
}
long tavrel_clebsch_gordan_row_cr(int tj1, int tm1, int tj2, int tm2, double *out, size_t n,
                                  int *first_tJ) {
    return clebsch_gordan_row(tj1, tm1, tj2, tm2, out, n, first_tJ, clebsch_gordan_cr);
}
long tavrel_clebsch_gordan_row_f(int tj1, int tm1, int tj2, int tm2, float *out, size_t n,
                                 int *first_tJ) {
    return clebsch_gordan_row(tj1, tm1, tj2, tm2, out, n, first_tJ, float_of_nearest_cg);
}
long tavrel_clebsch_gordan_row_cr_f(int tj1, int tm1, int tj2, int tm2, float *out, size_t n,
                                    int *first_tJ) {
    return clebsch_gordan_row(tj1, tm1, tj2, tm2, out, n, first_tJ, clebsch_gordan_cr_f);
}

} // extern "C"
