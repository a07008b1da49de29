// Wigner 9j symbol as a single sum over an intermediate momentum x of
// (2x+1) times three 6j Racah sums, exact over one common denominator.
#include "internal.h"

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
void x_triads_squared(pfrac_t *f, const nine &a, i64 x) {
    pfrac_zero(f);
    const i64 triads[3][3] = {{a.j11, a.j33, x}, {a.j21, a.j32, x}, {a.j12, a.j23, x}};
    for (const auto &t : triads) {
        mul_triangle(f, t[0], t[1], t[2]);
        mul_triangle(f, t[0], t[1], t[2]);
    }
}

/* The three Racah sums of one x, into out[0..2] with signs sign[0..2]. */
void three_sums(const nine &a, i64 x, bigint_t *const out[3], int sign[3], int len[3],
                tavrel_scratch_t *s) {
    bigint_t *p = &s->tmp[7], *n = &s->tmp[8], *t = &s->tmp[9];
    racah_6j_sum(a.j11, a.j21, a.j31, a.j32, a.j33, x, out[0], &sign[0], s->lcm[1], &len[0], p, n,
                 t, s, &s->ws);
    racah_6j_sum(a.j11, a.j12, a.j13, a.j23, a.j33, x, out[1], &sign[1], s->lcm[2], &len[1], p, n,
                 t, s, &s->ws);
    racah_6j_sum(a.j22, a.j21, a.j23, x, a.j12, a.j32, out[2], &sign[2], s->lcm[3], &len[2], p, n,
                 t, s, &s->ws);
}

} // namespace

extern "C" {

/* Algorithm: 9j = sum over x of (-1)^2x (2x+1) {j11 j21 j31; j32 j33 x}
 * {j11 j12 j13; j23 j33 x} {j22 j21 j23; x j12 j32}.  The six x-free
 * triangle coefficients form the square-root prefactor; the three x-triads
 * occur twice each and enter every term rationally as F_x.  A first pass
 * over x finds the common denominator L0 of all L0 F_x / (L1 L2 L3); a
 * second adds the integer terms (X+1) L0 F_x S1 S2 S3 / (L1 L2 L3). */
void wigner9j_exact(int tj11, int tj12, int tj13, int tj21, int tj22, int tj23, int tj31, int tj32,
                    int tj33, tavrel_exact_t *out) {
    tavrel_exact_reset(out);
    const nine a{tj11, tj12, tj13, tj21, tj22, tj23, tj31, tj32, tj33};
    const auto triads = a.triads();
    if (!triads_hold(triads)) {
        out->is_zero = 1;
        return;
    }
    const i64 xmin = a.xmin(), xmax = a.xmax();
    out->phase = is_odd(a.j13 + a.j22 + a.j31) ? -1 : 1;
    const i64 total = a.j11 + a.j12 + a.j13 + a.j21 + a.j22 + a.j23 + a.j31 + a.j32 + a.j33;
    const size_t v = word_budget((total + 2 * xmax) / 2 + 5);

    tavrel_scratch_t *s = tavrel_scratch_acquire();
    bigint_ws_reserve(&s->ws, 5 * v);
    pfrac_zero(&s->pf[0]);
    pfrac_zero(&s->pf[1]);
    tavrel_scratch_lcm_clear(s, 0);
    for (int i = 0; i < 10; ++i) {
        bigint_set_zero(&s->tmp[i]);
        bigint_reserve(&s->tmp[i], i >= 3 && i <= 6 ? 5 * v : v);
    }
    for (int i : {3, 2, 0, 5, 1, 4}) // column 1, row 3, row 1, column 3, row 2, column 2
        mul_triangle(&s->pf[0], triads[i][0], triads[i][1], triads[i][2]);

    int32_t *lcm0 = s->lcm[0];
    const int32_t *lcm1 = s->lcm[1], *lcm2 = s->lcm[2], *lcm3 = s->lcm[3];
    const pfrac_t *fx2 = &s->pf[1];
    int len0 = 0;
    int len[3] = {s->lcm_len[1], s->lcm_len[2], s->lcm_len[3]};
    int sign[3];

    bigint_t *discard[3] = {&s->tmp[3], &s->tmp[3], &s->tmp[3]};
    for (i64 x = xmin; x <= xmax; x += 2) {
        x_triads_squared(&s->pf[1], a, x);
        three_sums(a, x, discard, sign, len, s);
        const int span = std::max({fx2->len, len[0], len[1], len[2]});
        for (int k = 0; k < span; ++k)
            lcm0[k] = std::max(lcm0[k], lcm1[k] + lcm2[k] + lcm3[k] - fx2->exps[k] / 2);
        len0 = std::max(len0, span);
    }

    bigint_t *sums[3] = {&s->tmp[0], &s->tmp[1], &s->tmp[2]};
    bigint_t *prod = &s->tmp[3], *weight = &s->tmp[4];
    for (i64 x = xmin; x <= xmax; x += 2) {
        x_triads_squared(&s->pf[1], a, x);
        three_sums(a, x, sums, sign, len, s);
        if (bigint_is_zero(sums[0]) || bigint_is_zero(sums[1]) || bigint_is_zero(sums[2])) continue;
        bigint_set_u64(weight, static_cast<uint64_t>(x + 1));
        const int span = std::max({fx2->len, len0, len[0], len[1], len[2]});
        for (int k = 0; k < span; ++k) {
            const int d = fx2->exps[k] / 2 + lcm0[k] - lcm1[k] - lcm2[k] - lcm3[k];
            if (d > 0)
                bigint_mul_prime_pow_ws(weight, static_cast<uint64_t>(g_primes[k]), d, &s->ws);
        }
        bigint_mul_ws(prod, weight, sums[0], &s->ws);
        bigint_mul_ws(weight, prod, sums[1], &s->ws);
        bigint_mul_ws(prod, weight, sums[2], &s->ws);
        bigint_t *total_acc = sign[0] * sign[1] * sign[2] < 0 ? &s->tmp[6] : &s->tmp[5];
        bigint_add(total_acc, total_acc, prod);
    }
    out->sum_sign = bigint_sub_signed(&out->sum, &s->tmp[5], &s->tmp[6]);

    reserve_prefactor(out, 5 * v);
    set_sqrt_prefactor(out, &s->pf[0], &s->ws);
    pfrac_bigint_mul_prime_pow_array(&out->den, lcm0, len0, &s->ws);
    tavrel_scratch_lcm_dirty(s, 0, len0);
    for (int i = 0; i < 3; ++i) tavrel_scratch_lcm_dirty(s, i + 1, len[i]);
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

/* The evaluation stops at its first factorial above the table.  The six
 * x-free triads and the x-triads are all triads of the three 6j symbols, so
 * the largest factorial is the largest last term of the three Racah sums
 * over the x range.  Once the x-free triads fit, every j does too, and the
 * x range is short. */
int wigner9j_exceeds_limits(int tj11, int tj12, int tj13, int tj21, int tj22, int tj23, int tj31,
                            int tj32, int tj33) {
    const nine a{tj11, tj12, tj13, tj21, tj22, tj23, tj31, tj32, tj33};
    const auto triads = a.triads();
    if (!triads_hold(triads)) return 0;
    for (const auto &t : triads)
        if ((t[0] + t[1] + t[2]) / 2 + 1 > MAX_FACTORIAL_ARG) return TAVREL_LIMIT_FACTORIAL;
    for (i64 x = a.xmin(); x <= a.xmax(); x += 2) {
        const i64 largest =
            std::max({six_j_largest_factorial(a.j11, a.j21, a.j31, a.j32, a.j33, x),
                      six_j_largest_factorial(a.j11, a.j12, a.j13, a.j23, a.j33, x),
                      six_j_largest_factorial(a.j22, a.j21, a.j23, x, a.j12, a.j32)});
        if (largest > MAX_FACTORIAL_ARG) return TAVREL_LIMIT_FACTORIAL;
    }
    return 0;
}

int wigner9j_max_factorial(int tj11, int tj12, int tj13, int tj21, int tj22, int tj23, int tj31,
                           int tj32, int tj33) {
    const i64 total = i64{tj11} + tj12 + tj13 + tj21 + tj22 + tj23 + tj31 + tj32 + tj33;
    const i64 xmax = std::min({i64{tj11} + tj33, i64{tj12} + tj23, i64{tj21} + tj32});
    return saturate((total + 2 * xmax) / 2 + 1);
}

} // extern "C"
