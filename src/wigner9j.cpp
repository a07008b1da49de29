// Wigner 9j symbol as a single sum over an intermediate momentum x of
// (2x+1) times three 6j Racah sums, exact over one common denominator.
#include "evaluator.h"
#include "racah_sums.h"

#include <array>

using namespace tavrel;

namespace {

struct nine {
    i64 j11, j12, j13, j21, j22, j23, j31, j32, j33;

    // Rows, then columns, in the order they are tested.
    std::array<std::array<i64, 3>, 6> triads() const {
        return {{{j11, j12, j13},
                 {j21, j22, j23},
                 {j31, j32, j33},
                 {j11, j21, j31},
                 {j12, j22, j32},
                 {j13, j23, j33}}};
    }
    i64 xmin() const { return std::max({abs64(j21 - j32), abs64(j11 - j33), abs64(j12 - j23)}); }
    i64 xmax() const { return std::min({j11 + j33, j12 + j23, j21 + j32}); }
};

/* F_x^2: the Delta^2 of the three triads holding x, each applied twice, so
 * every exponent is even and half of it is the exponent of F_x. */
template <typename Vec> void x_triads_squared(Vec &f, const nine &a, i64 x) {
    f.zero();
    const i64 triads[3][3] = {{a.j11, a.j33, x}, {a.j21, a.j32, x}, {a.j12, a.j23, x}};
    for (const auto &t : triads) {
        mul_triangle(f, t[0], t[1], t[2]);
        mul_triangle(f, t[0], t[1], t[2]);
    }
}

/* The three Racah sums of one x, into out[0..2] with signs sign[0..2]. */
template <typename Vec>
void three_sums(const nine &a, i64 x, bigint_t *const out[3], int sign[3], Vec &q0, Vec &q,
                tavrel_scratch_t *s) {
    bigint_t *p = &s->tmp[7], *n = &s->tmp[8], *t = &s->tmp[9];
    racah_6j_sum(a.j11, a.j21, a.j31, a.j32, a.j33, x, out[0], &sign[0], q0, q, p, n, t, &s->ws);
    racah_6j_sum(a.j11, a.j12, a.j13, a.j23, a.j33, x, out[1], &sign[1], q0, q, p, n, t, &s->ws);
    racah_6j_sum(a.j22, a.j21, a.j23, x, a.j12, a.j32, out[2], &sign[2], q0, q, p, n, t, &s->ws);
}

/* The largest factorial argument of an evaluation whose six triads hold:
 * the x-free and the x-triads are all triads of the three 6j symbols, so it
 * is the largest last term of their Racah sums over the x range.  Once the
 * x-free triads fit the table, every j does, and the x range is short. */
i64 largest_factorial(const nine &a) {
    i64 largest = 0;
    for (const auto &t : a.triads()) largest = std::max(largest, (t[0] + t[1] + t[2]) / 2 + 1);
    if (largest > MAX_FACTORIAL_ARG) return largest;
    for (i64 x = a.xmin(); x <= a.xmax(); x += 2)
        largest = std::max({largest, six_j_largest_factorial(a.j11, a.j21, a.j31, a.j32, a.j33, x),
                            six_j_largest_factorial(a.j11, a.j12, a.j13, a.j23, a.j33, x),
                            six_j_largest_factorial(a.j22, a.j21, a.j23, x, a.j12, a.j32)});
    return largest;
}

/* Algorithm: 9j = sum over x of (-1)^2x (2x+1) {j11 j21 j31; j32 j33 x}
 * {j11 j12 j13; j23 j33 x} {j22 j21 j23; x j12 j32}.  The six x-free
 * triangle coefficients form the square-root prefactor; the three x-triads
 * occur twice each and enter every term rationally as F_x.  The 6j sums
 * are integers, so the common denominator L0 is that of the F_x, found by
 * a first pass over x; a second adds the integer terms
 * (X+1) L0 F_x S1 S2 S3. */
template <typename Vec, typename Lcm>
void wigner9j_with(const nine &a, Vec &pre, Vec &fx2, Vec &q0, Vec &q, Lcm &lcm0,
                   tavrel_exact_t *out, tavrel_scratch_t *s) {
    const auto triads = a.triads();
    pre.zero();
    for (int i : {3, 2, 0, 5, 1, 4}) // column 1, row 3, row 1, column 3, row 2, column 2
        mul_triangle(pre, triads[i][0], triads[i][1], triads[i][2]);

    for (i64 x = a.xmin(); x <= a.xmax(); x += 2) {
        x_triads_squared(fx2, a, x);
        for (int k = 0; k < fx2.len(); ++k) lcm0.raise_at(k, -fx2[k] / 2);
    }

    int sign[3];
    bigint_t *sums[3] = {&s->tmp[0], &s->tmp[1], &s->tmp[2]};
    bigint_t *prod = &s->tmp[3], *weight = &s->tmp[4];
    for (i64 x = a.xmin(); x <= a.xmax(); x += 2) {
        x_triads_squared(fx2, a, x);
        three_sums(a, x, sums, sign, q0, q, s);
        if (bigint_is_zero(sums[0]) || bigint_is_zero(sums[1]) || bigint_is_zero(sums[2])) continue;
        bigint_set_u64(weight, static_cast<uint64_t>(x + 1));
        // L0 F_x, an integer by the choice of L0.
        const int span = std::max(fx2.len(), lcm0.len);
        mul_prime_powers(weight, span, &s->ws, [&](int k) { return fx2[k] / 2 + lcm0[k]; });
        bigint_mul_ws(prod, weight, sums[0], &s->ws);
        bigint_mul_ws(weight, prod, sums[1], &s->ws);
        bigint_mul_ws(prod, weight, sums[2], &s->ws);
        bigint_t *total = sign[0] * sign[1] * sign[2] < 0 ? &s->tmp[6] : &s->tmp[5];
        bigint_add(total, total, prod);
    }
    out->sum_sign = bigint_sub_signed(&out->sum, &s->tmp[5], &s->tmp[6]);
    set_sqrt_prefactor(out, pre, &s->ws);
    mul_prime_powers(&out->den, lcm0.len, &s->ws, [&](int k) { return lcm0[k]; });
}

} // namespace

extern "C" {

void wigner9j_exact(int tj11, int tj12, int tj13, int tj21, int tj22, int tj23, int tj31, int tj32,
                    int tj33, tavrel_exact_t *out) {
    tavrel_exact_reset(out);
    const nine a{tj11, tj12, tj13, tj21, tj22, tj23, tj31, tj32, tj33};
    if (!triads_hold(a.triads())) {
        out->is_zero = 1;
        return;
    }
    out->phase = is_odd(a.j13 + a.j22 + a.j31) ? -1 : 1;
    tavrel_scratch_t *s = tavrel_scratch_acquire();
    for (int i = 5; i <= 6; ++i) bigint_set_zero(&s->tmp[i]);
    const bool compact = on_compact_vectors(largest_factorial(a), [&](auto lanes, int used) {
        compact_vec<lanes> pre(used), fx2(used), q0(used), q(used);
        compact_lcm<lanes> lcm0;
        wigner9j_with(a, pre, fx2, q0, q, lcm0, out, s);
    });
    if (!compact) {
        const i64 total = a.j11 + a.j12 + a.j13 + a.j21 + a.j22 + a.j23 + a.j31 + a.j32 + a.j33;
        const size_t v = word_budget((total + 2 * a.xmax()) / 2 + 5);
        bigint_ws_reserve(&s->ws, 5 * v);
        tavrel_scratch_lcm_clear(s, 0);
        for (int i = 0; i < 10; ++i) bigint_reserve(&s->tmp[i], i >= 3 && i <= 6 ? 5 * v : v);
        reserve_prefactor(out, 5 * v);
        tavrel_scratch_terms_reserve(s, 2);
        wide_vec pre{&s->pf[0]}, fx2{&s->pf[1]}, q0{&s->terms[0]}, q{&s->terms[1]};
        wide_lcm lcm0{s->lcm[0]};
        wigner9j_with(a, pre, fx2, q0, q, lcm0, out, s);
        tavrel_scratch_lcm_dirty(s, 0, lcm0.len);
    }
    tavrel_scratch_relinquish(s);
}

float wigner9j_f(int tj11, int tj12, int tj13, int tj21, int tj22, int tj23, int tj31, int tj32,
                 int tj33) {
    return evaluate_rounded<float>([=](tavrel_exact_t *e) {
        wigner9j_exact(tj11, tj12, tj13, tj21, tj22, tj23, tj31, tj32, tj33, e);
    });
}

double wigner9j(int tj11, int tj12, int tj13, int tj21, int tj22, int tj23, int tj31, int tj32,
                int tj33) {
    return evaluate_rounded<double>([=](tavrel_exact_t *e) {
        wigner9j_exact(tj11, tj12, tj13, tj21, tj22, tj23, tj31, tj32, tj33, e);
    });
}

long double wigner9j_l(int tj11, int tj12, int tj13, int tj21, int tj22, int tj23, int tj31,
                       int tj32, int tj33) {
    return evaluate_rounded<long double>([=](tavrel_exact_t *e) {
        wigner9j_exact(tj11, tj12, tj13, tj21, tj22, tj23, tj31, tj32, tj33, e);
    });
}

int wigner9j_exceeds_limits(int tj11, int tj12, int tj13, int tj21, int tj22, int tj23, int tj31,
                            int tj32, int tj33) {
    const nine a{tj11, tj12, tj13, tj21, tj22, tj23, tj31, tj32, tj33};
    if (!triads_hold(a.triads())) return 0;
    return largest_factorial(a) > MAX_FACTORIAL_ARG ? TAVREL_LIMIT_FACTORIAL : 0;
}

int wigner9j_max_factorial(int tj11, int tj12, int tj13, int tj21, int tj22, int tj23, int tj31,
                           int tj32, int tj33) {
    const i64 total = i64{tj11} + tj12 + tj13 + tj21 + tj22 + tj23 + tj31 + tj32 + tj33;
    const i64 xmax = std::min({i64{tj11} + tj33, i64{tj12} + tj23, i64{tj21} + tj32});
    return saturate((total + 2 * xmax) / 2 + 1);
}

} // extern "C"
