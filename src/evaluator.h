// What every evaluator shares: the plan of one evaluation, the frame that
// hands out its temporaries, the square-root prefactor of the exact value,
// and the rounding wrapper.
#ifndef TAVREL_EVALUATOR_H
#define TAVREL_EVALUATOR_H

#include "basics.h"
#include "byte_exponents.h"
#include "exponent_vectors.h"
#include "families.h"
#include "prime_powers.h"
#include "scratch.h"
#include "small_sums.h"

#include <initializer_list>
#include <type_traits>

namespace tavrel {

/* Word budget of an evaluation whose big integers are about n!: a capacity
 * reserved up front so that a warm thread's evaluations do not reallocate,
 * not a bound (the integers grow when they must).  Beyond the table the
 * evaluation stops before its first factorial, so the reservation is capped
 * there instead of asking for memory that will never be used. */
inline size_t word_budget(i64 n) {
    return bigint_words_for_factorial(fact_arg(std::min<i64>(n, MAX_FACTORIAL_ARG + 5)));
}

/* The exponent vectors an evaluation works on. */
enum class vector_form { compact16, compact32, wide };

/* What one evaluation needs, decided once from its arguments, before any
 * arithmetic: *_exceeds_limits, *_max_factorial, the limit abort, the
 * choice of the vector form and the reservations all
 * read it, so that they cannot disagree.  Which route a rounded value
 * takes first is the family's route_of (route.h), from the j alone. */
struct plan {
    i64 factorial_bound = 0;   // *_max_factorial: a bound from the j alone, valid or not
    bool zero = true;          // zero by the selection rules, nothing to evaluate
    i64 largest_factorial = 0; // the largest factorial argument the evaluation forms
    i64 largest_factor = 0;    // the largest integer factor beside them (Gaunt's 2l + 1)
    int verdict = 0;           // 0, or the TAVREL_LIMIT_* the evaluation would stop at
    vector_form form = vector_form::wide;
    int lanes_used = 0;     // compact forms: the primes up to largest_factorial
    size_t word_budget = 0; // wide form: the capacity of one big integer
};

/* p, planned as a non-zero evaluation whose factorials reach largest_factorial!,
 * whose integer factors reach largest_factor, and whose big integers hold
 * about budget_factorial! (the families' products reach past their
 * factorials).  The factorials come first: their limit is the one reported. */
inline plan evaluation_plan(plan p, i64 largest_factorial, i64 largest_factor,
                            i64 budget_factorial) {
    p.zero = false;
    p.largest_factorial = largest_factorial;
    p.largest_factor = largest_factor;
    p.verdict = largest_factorial > MAX_FACTORIAL_ARG ? TAVREL_LIMIT_FACTORIAL
                : largest_factor > PRIME_SIEVE_LIMIT  ? TAVREL_LIMIT_PRIME
                                                      : 0;
    const i64 n = std::max(largest_factorial, largest_factor);
    if (n < COMPACT_FACTORIALS) {
        p.form = n < 59 ? vector_form::compact16 : vector_form::compact32; // the primes below 59
        p.lanes_used = n < 2 ? 1 : g_pi_table[n]; // the prime 2 at least, for add_to_two
    } else {
        p.word_budget = word_budget(budget_factorial);
    }
    return p;
}

/* The diagnostic of a plan's verdict for the call of family f with args;
 * ends the process. */
[[noreturn]] void stop_at_limit(const plan &p, const family_info &f, const int *args);

/* The temporaries of one evaluation, from the thread's scratch record:
 * integers, fractions and LCM arrays handed out by name, reserved to the
 * plan's word budget in the wide form, the LCM arrays' dirty lengths
 * recorded when the frame ends.  A frame is the only user of the record
 * while it lives; an evaluation built on another (a Clebsch-Gordan
 * coefficient on its 3j symbol) runs the inner one to its end first. */
class frame {
  public:
    /* The workspace of the multiplications holds up to ws_scale word budgets. */
    explicit frame(const plan &p, size_t ws_scale = 1) : p_(p), s_(tavrel_scratch_acquire()) {
        if (wide()) bigint_ws_reserve(&s_->ws, ws_scale * p.word_budget);
        // Counted once the frame is whole: a reservation that fails in a
        // call that unwinds leaves no frame behind.
        TAVREL_ASSERT(++frames_alive() == 1); // one frame per thread at a time
    }
    ~frame() {
        for (int i = 0; i < lcms_; ++i) tavrel_scratch_lcm_dirty(s_, i, lcm_[i].len);
        tavrel_scratch_relinquish(s_);
        TAVREL_ASSERT(--frames_alive() == 0);
    }
    frame(const frame &) = delete;
    frame &operator=(const frame &) = delete;

    bool wide() const { return p_.form == vector_form::wide; }
    bigint_ws_t *ws() { return &s_->ws; }
    /* The next integer temporary, for up to scale word budgets. */
    bigint_t *integer(size_t scale = 1) {
        TAVREL_ASSERT(integers_ < 10);
        bigint_t *b = &s_->tmp[integers_++];
        if (wide()) bigint_reserve(b, scale * p_.word_budget);
        return b;
    }
    /* The value's integers reserved for the wide form: the sum to sum_scale,
     * the prefactor's four to prefactor_scale word budgets. */
    void reserve(tavrel_exact_t *out, size_t sum_scale, size_t prefactor_scale) {
        if (!wide()) return;
        if (sum_scale) bigint_reserve(&out->sum, sum_scale * p_.word_budget);
        for (bigint_t *b : {&out->num, &out->den, &out->sqrt_num, &out->sqrt_den})
            bigint_reserve(b, prefactor_scale * p_.word_budget);
    }
    /* The next fraction of the record (wide form): its two, then two terms,
     * reserved together so that growing the terms moves none handed out. */
    wide_vec fraction() {
        if (fractions_ < 2) return wide_vec{&s_->pf[fractions_++]};
        const int i = fractions_++ - 2;
        TAVREL_ASSERT(i < 2);
        if (i == 0) tavrel_scratch_terms_reserve(s_, 2);
        return wide_vec{&s_->terms[i]};
    }
    /* The next LCM array of the record (wide form), zero. */
    wide_lcm &lcm() {
        TAVREL_ASSERT(lcms_ < 4);
        tavrel_scratch_lcm_clear(s_, lcms_);
        lcm_[lcms_] = wide_lcm{s_->lcm[lcms_]};
        return lcm_[lcms_++];
    }

  private:
    const plan &p_;
    tavrel_scratch_t *s_;
    int integers_ = 0, fractions_ = 0, lcms_ = 0;
    wide_lcm lcm_[4] = {{nullptr}, {nullptr}, {nullptr}, {nullptr}};
};

/* The exponent vectors of one form, handed out by vec() and lcm(). */
template <int Lanes> struct compact_vectors {
    int used;
    compact_vec<Lanes> vec() const { return compact_vec<Lanes>(used); }
    compact_lcm<Lanes> lcm() const { return {}; }
};
struct wide_vectors {
    frame &f;
    wide_vec vec() const { return f.fraction(); }
    wide_lcm &lcm() const { return f.lcm(); }
};

/* body(vectors) with the vectors of the plan's form. */
template <typename Body> void on_vectors(const plan &p, frame &f, Body &&body) {
    switch (p.form) {
    case vector_form::compact16:
        return body(compact_vectors<16>{p.lanes_used});
    case vector_form::compact32:
        return body(compact_vectors<SMALL_PRIMES>{p.lanes_used});
    case vector_form::wide:
        return body(wide_vectors{f});
    }
}

/* f's exponents as the byte lanes of the small symbols' split, or false
 * where f has a prime above 31 or an exponent beyond a byte. */
template <typename Vec> bool to_byte_lanes(const Vec &f, byte_lanes *b) {
    constexpr int lanes = static_cast<int>(std::size(byte_tables::primes));
    *b = byte_lanes{};
    for (int i = 0; i < f.len(); ++i) {
        const int e = f[i];
        if (e == 0) continue;
        if (i >= lanes || e < INT8_MIN || e > INT8_MAX) return false;
        (*b)[i] = static_cast<int8_t>(e);
    }
    return true;
}

/* num, den, sqrt_num, sqrt_den = the words w. */
inline void set_prefactor_words(tavrel_exact_t *out, const uint64_t (&w)[4]) {
    set_word(&out->num, w[0]);
    set_word(&out->den, w[1]);
    set_word(&out->sqrt_num, w[2]);
    set_word(&out->sqrt_den, w[3]);
}

/* (num/den) sqrt(sqrt_num/sqrt_den) = sqrt(f), each integer started at 1;
 * Reciprocal as for split_byte_exponents. */
template <bool Reciprocal = false, typename Vec>
void set_sqrt_prefactor(tavrel_exact_t *out, const Vec &f, bigint_ws_t *ws) {
    // In four words while they fit, by the small symbols' own split.
    uint64_t acc[4];
    if (byte_lanes b; to_byte_lanes(f, &b) && split_byte_exponents<Reciprocal>(b, acc)) {
        set_prefactor_words(out, acc);
        return;
    }
    set_prefactor_words(out, {1, 1, 1, 1});
    mul_sqrt_split(
        f.len(), [&](int i) { return f[i]; }, &out->num, &out->den, &out->sqrt_num, &out->sqrt_den,
        ws);
}
inline void set_sqrt_prefactor(tavrel_exact_t *out, pfrac_t *f, bigint_ws_t *ws) {
    set_sqrt_prefactor(out, wide_vec{f}, ws);
}

template <typename T> T round_exact(const tavrel_exact_t *x);
template <> inline float round_exact<float>(const tavrel_exact_t *x) {
    return tavrel_exact_to_float(x);
}
template <> inline double round_exact<double>(const tavrel_exact_t *x) {
    return tavrel_exact_to_double(x);
}
template <> inline long double round_exact<long double>(const tavrel_exact_t *x) {
    return tavrel_exact_to_long_double(x);
}

/* The public wrapper: evaluate into the thread's scratch value, round it. */
template <typename T, typename Evaluate> T evaluate_rounded(Evaluate evaluate) {
    tavrel_scratch_t *s = tavrel_scratch_acquire();
    evaluate(&s->exact);
    const T v = round_exact<T>(&s->exact);
    tavrel_scratch_relinquish(s);
    return v;
}

} // namespace tavrel

#endif
