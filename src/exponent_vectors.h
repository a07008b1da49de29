// Factorised fractions as exponent vectors over g_primes, in a wide form
// (fractions of the scratch record) and a compact one (on the stack, for
// symbols whose factorials lie below SMALL_FACTORIALS), with one interface.
#ifndef TAVREL_EXPONENT_VECTORS_H
#define TAVREL_EXPONENT_VECTORS_H

#include "basics.h"
#include "primes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace tavrel {

// Small symbols, whose factorials are all below SMALL_FACTORIALS, work on
// compact exponent vectors over the primes below 128 (31 of them, one lane of
// padding), held on the stack and added lane by lane; the exponent vectors
// of their factorials are constant data, shared by all threads.
constexpr int SMALL_FACTORIALS = 128;
constexpr int SMALL_PRIMES = 32;
// The bound below which the evaluators take the compact form, a build
// option so that the wide form can be tested on small symbols too.
#ifndef TAVREL_COMPACT_FACTORIALS
#define TAVREL_COMPACT_FACTORIALS 128
#endif
constexpr int COMPACT_FACTORIALS = TAVREL_COMPACT_FACTORIALS;
static_assert(COMPACT_FACTORIALS >= 0 && COMPACT_FACTORIALS <= SMALL_FACTORIALS);
struct small_exps {
    alignas(16) int16_t e[SMALL_PRIMES];
};
extern const std::array<small_exps, SMALL_FACTORIALS> k_small_factorials;
// And of n itself.
extern const std::array<small_exps, SMALL_FACTORIALS> k_small_integers;

/* f = f * n!^Sign, the evaluators' form of pfrac_mul_factorial and
 * pfrac_div_factorial (which stop the process beyond the table). */
template <int Sign> inline void add_factorial(pfrac_t *f, i64 n) {
    if (n >= SMALL_FACTORIALS) {
        Sign > 0 ? pfrac_mul_factorial(f, fact_arg(n)) : pfrac_div_factorial(f, fact_arg(n));
        return;
    }
    if (n < 2) return;
    const int16_t *r = k_small_factorials[n].e;
    const int len = g_pi_table[n];
    for (int i = 0; i < len; ++i) f->exps[i] += Sign * r[i];
    if (f->len < len) f->len = len;
}
inline void mul_factorial(pfrac_t *f, i64 n) {
    add_factorial<1>(f, n);
}
inline void div_factorial(pfrac_t *f, i64 n) {
    add_factorial<-1>(f, n);
}

// Exponent vectors in two forms with one interface, so that an evaluator is
// written once: wide vectors are fractions and LCM arrays of the scratch
// record, for any symbol; compact vectors live on the stack and serve the
// symbols whose factorials all lie below SMALL_FACTORIALS.

/* The diagnostic of a factorial argument n beyond the table; ends the process. */
[[noreturn]] void factorial_limit_exceeded(int n);

/* A fraction of the scratch record. */
struct wide_vec {
    static constexpr bool sparse = true; // ratios of terms touch few exponents
    pfrac_t *f;
    void zero() { pfrac_zero(f); }
    void copy_from(const wide_vec &o) { pfrac_copy(f, o.f); }
    /* Multiply by the integers up and divide by the integers down, all in
     * 1 .. MAX_FACTORIAL_ARG, raising lcm to LcmSign times every exponent
     * that changes: a few factors instead of whole factorial vectors. */
    template <int LcmSign, typename Lcm, size_t U, size_t D>
    void ratio_step(const i64 (&up)[U], const i64 (&down)[D], Lcm &lcm) {
        // At most 5 distinct primes divide an n <= 20020 (2*3*5*7*11*13 exceeds it).
        int touched[5 * (U + D)], count = 0;
        for (i64 n : up) factor<1>(n, touched, count);
        for (i64 n : down) factor<-1>(n, touched, count);
        for (int j = 0; j < count; ++j) lcm.raise_at(touched[j], LcmSign * f->exps[touched[j]]);
    }
    void mul(i64 n) { mul_factorial(f, n); }
    void div(i64 n) { div_factorial(f, n); }
    void mul_int(i64 n) { pfrac_mul_int(f, fact_arg(n)); }
    void add_to_two(int k) { f->exps[0] += k, f->len = std::max(f->len, 1); }
    int len() const { return f->len; }
    int operator[](int i) const { return f->exps[i]; }

  private:
    template <int Sign> void factor(i64 n, int *touched, int &count) {
        factorise(static_cast<int>(n), [&](int i, int k) {
            f->exps[i] += Sign * k;
            f->len = std::max(f->len, i + 1);
            touched[count++] = i;
        });
    }
};

/* An LCM exponent array of the scratch record, zero at and beyond len. */
struct wide_lcm {
    int32_t *e;
    int len = 0;
    /* Raise to the exponents Sign * d. */
    template <int Sign> void raise(const wide_vec &d) {
        for (int i = 0; i < d.len(); ++i) e[i] = std::max(e[i], Sign * d.f->exps[i]);
        len = std::max(len, d.len());
    }
    void raise_at(int i, int v) { e[i] = std::max(e[i], v), len = std::max(len, i + 1); }
    void reset() { std::fill(e, e + len, 0), len = 0; }
    int operator[](int i) const { return e[i]; }
};

/* A compact vector on the stack, of the first Lanes primes; len() bounds
 * its non-zero lanes. */
template <int Lanes> struct compact_vec {
    static constexpr bool sparse = false;
    alignas(16) int16_t e[Lanes]{};
    int hi; // the number of primes up to the symbol's largest factorial
    explicit compact_vec(int used) : hi(used) {}
    void zero() { std::fill(e, e + Lanes, int16_t{0}); }
    void copy_from(const compact_vec &o) { *this = o; }
    template <int LcmSign, typename Lcm, size_t U, size_t D>
    void ratio_step(const i64 (&up)[U], const i64 (&down)[D], Lcm &lcm) {
        for (i64 n : up) add_integer<1>(n);
        for (i64 n : down) add_integer<-1>(n);
        lcm.template raise<LcmSign>(*this);
    }
    void mul(i64 n) { add<1>(n); }
    void div(i64 n) { add<-1>(n); }
    void mul_int(i64 n) { add_integer<1>(n); } // 1 <= n < SMALL_FACTORIALS
    void add_to_two(int k) { e[0] = static_cast<int16_t>(e[0] + k); }
    int len() const { return hi; }
    int operator[](int i) const { return e[i]; }

  private:
    template <int Sign> void add(i64 n) { add_row<Sign>(k_small_factorials, n); }
    template <int Sign> void add_integer(i64 n) { add_row<Sign>(k_small_integers, n); }
    /* e += Sign * table[n]; a row's primes are at most n.  Eight lanes at a
     * time as one vector: the lanes of e and the table's could alias as
     * far as the compiler knows, which would keep it to one lane at a time
     * where e is not a local. */
    template <int Sign> void add_row(const std::array<small_exps, SMALL_FACTORIALS> &table, i64 n) {
        TAVREL_ASSERT(0 <= n && n < SMALL_FACTORIALS); // the rows of 0 and 1 are zero
        const int16_t *r = table[n].e;
        for (int i = 0; i < Lanes; ++i)
            TAVREL_ASSERT(e[i] + Sign * r[i] >= INT16_MIN && e[i] + Sign * r[i] <= INT16_MAX);
        typedef int16_t eight_lanes __attribute__((vector_size(16)));
        static_assert(Lanes % 8 == 0);
        for (int i = 0; i < Lanes; i += 8) {
            eight_lanes a, b;
            std::memcpy(&a, e + i, sizeof a);
            std::memcpy(&b, r + i, sizeof b);
            a = Sign > 0 ? a + b : a - b;
            std::memcpy(e + i, &a, sizeof a);
        }
    }
};

template <int Lanes> struct compact_lcm {
    alignas(16) int16_t e[Lanes]{};
    int len = 0;
    template <int Sign> void raise(const compact_vec<Lanes> &d) {
        for (int i = 0; i < Lanes; ++i)
            e[i] = std::max<int16_t>(e[i], static_cast<int16_t>(Sign * d.e[i]));
        len = std::max(len, d.len());
    }
    void raise_at(int i, int x) {
        e[i] = static_cast<int16_t>(std::max<int>(e[i], x)), len = std::max(len, i + 1);
    }
    void reset() { *this = {}; }
    int operator[](int i) const { return e[i]; }
};

/* Multiply f by the triangle coefficient (x+y-z)! (x-y+z)! (-x+y+z)! / (x+y+z+1)!
 * of a triad given in doubled values. */
template <typename Vec>
[[gnu::always_inline]] inline void mul_triangle(Vec &f, i64 x, i64 y, i64 z) {
    TAVREL_ASSERT(triad_ok(x, y, z));
    // The sums are even and non-negative: halved by a shift.
    f.mul((x + y - z) >> 1);
    f.mul((x - y + z) >> 1);
    f.mul((-x + y + z) >> 1);
    f.div(((x + y + z) >> 1) + 1);
}
inline void mul_triangle(pfrac_t *f, i64 x, i64 y, i64 z) {
    wide_vec v{f};
    mul_triangle(v, x, y, z);
}

} // namespace tavrel

#endif
