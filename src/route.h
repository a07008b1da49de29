// The route driver: every coefficient's rounded, correctly rounded and exact
// values, its limits and its C entry points, from its family's routes.
//
// A family F describes how its values are made; the driver alone decides
// in which order the routes run and how their results are rounded:
//   info                 its line of the families table (families.h)
//   plan_of(a)           the plan of its arguments a: limits, zero, form
//   route_of(a)          the route to try first, from the j alone: a test
//                        cheap enough to come before anything else
//   words(a, out, round) a small symbol from its exact words: *out =
//                        round(words), or R{} for a symbol that vanishes;
//                        false where a field leaves its word
//   bounded<T>(a, v)     where it has one, the rounded value from bounded
//                        integers, false where they do not decide it
//   exact(a, p, out)     every exact field of a symbol that p plans as
//                        non-zero and within the limits
//   over_sqrt_pi         its value is the exact one divided by sqrt(pi)
//   sign_after(a)        where it has one, a sign applied after rounding,
//                        which a vanishing value carries too
// A route that declines hands the symbol to the exact one, which always
// decides: every route gives the exact value's rounding, bit for bit.
#ifndef TAVREL_ROUTE_H
#define TAVREL_ROUTE_H

#include "bounded.h"
#include "calls.h"
#include "evaluator.h"
#include "families.h"
#include "nearest.h"
#include "word_rounding.h"

#include <array>
#include <bit>
#include <cmath>
#include <type_traits>

namespace tavrel {

/* The route a symbol tries first. */
enum class route { words, bounded, exact };

template <size_t K> using family_args = std::array<int, K>;

/* sqrt(pi) rounded as the Gaunt coefficients divide by it. */
template <typename T> T sqrt_pi();
template <> inline float sqrt_pi<float>() {
    return std::bit_cast<float>(uint32_t{0x3FE2DFC5});
}
// sqrt of the binary64 pi, rounded: one unit below the value nearest sqrt(pi).
template <> inline double sqrt_pi<double>() {
    return std::bit_cast<double>(uint64_t{0x3FFC5BF891B4EF6A});
}
template <> inline long double sqrt_pi<long double>() {
    return std::sqrt(std::acos(-1.0L));
}

/* The fields of a value from its words: the word routes and the exact path
 * share one producer of a small symbol's words.  phase is the family's,
 * which the words' sign holds times sum_sign. */
inline void set_exact_words(tavrel_exact_t *out, const exact_words &w, int phase) {
    TAVREL_ASSERT(w.sum != 0 && (phase == 1 || phase == -1));
    out->phase = phase;
    out->sum_sign = w.sign * phase;
    set_word(&out->sum, w.sum);
    set_prefactor_words(out, {w.num, w.den, w.sqrt_num, w.sqrt_den});
}

/* The words of a symbol that the family's words route holds with a
 * non-zero sum, or false: a vanishing sum keeps the general path's fields. */
template <typename F> bool nonzero_words(const F &f, const typename F::args &a, exact_words *w) {
    return f.route_of(a) == route::words && f.words(a, w, [](const exact_words &x) { return x; }) &&
           w->sum != 0;
}

/* The exact value of a before the sign that follows rounding, every field,
 * or the process ends with the limit diagnostic naming the call. */
template <typename F>
void exact_unsigned(const F &f, const typename F::args &a, tavrel_exact_t *out) {
    tavrel_exact_reset(out);
    const plan p = f.plan_of(a);
    if (p.zero) {
        out->is_zero = 1;
        return;
    }
    if (p.verdict) stop_at_limit(p, F::info, a.data());
    f.exact(a, p, out);
}

/* The exact value of a; a call that stopped or ran out of memory leaves
 * phase 0, which no value has. */
template <typename F> void exact_value(const F &f, const typename F::args &a, tavrel_exact_t *out) {
    if (!guarded(false, [&] {
            exact_unsigned(f, a, out);
            return true;
        })) {
        out->is_zero = 0;
        out->phase = 0;
        return;
    }
    if constexpr (requires { f.sign_after(a); })
        if (!out->is_zero && f.sign_after(a) < 0) out->phase = -out->phase;
}

/* A rounded value as the family returns it: divided by sqrt(pi), signed. */
template <typename T, typename F> T finished(const F &f, const typename F::args &a, T v) {
    if constexpr (F::over_sqrt_pi) v /= sqrt_pi<T>();
    if constexpr (requires { f.sign_after(a); }) v *= static_cast<T>(f.sign_after(a));
    return v;
}

/* The rounded value beyond the words: by the bounded route where the
 * family has one and it decides, else from the exact value; NaN for a
 * call that stopped or ran out of memory. */
template <typename T, typename F>
[[gnu::noinline]] T rounded_beyond_words(const F &f, const typename F::args &a) {
    return guarded(failed_value<T>(), [&] {
        if constexpr (requires(T v) { f.template bounded<T>(a, &v); }) {
            if (T v; f.route_of(a) == route::bounded && f.template bounded<T>(a, &v)) {
#if defined(TAVREL_CHECKS)
                const T w =
                    evaluate_rounded<T>([&](tavrel_exact_t *e) { exact_unsigned(f, a, e); });
                TAVREL_ASSERT(v == w && std::signbit(v) == std::signbit(w));
#endif
                return finished(f, a, v);
            }
        }
        return finished(f, a,
                        evaluate_rounded<T>([&](tavrel_exact_t *e) { exact_unsigned(f, a, e); }));
    });
}

/* The value by the fixed sequence of the exact value's conversion. */
template <typename T, typename F>
[[gnu::always_inline]] inline T rounded(const F &f, const typename F::args &a) {
    if (T v; f.route_of(a) == route::words &&
             f.words(a, &v, [](const exact_words &w) { return nonzero_words_to<T>(w); }))
        return finished(f, a, v);
    return rounded_beyond_words<T>(f, a);
}

/* The exact value rounded to nearest from the exact value; NaN for a call
 * that stopped or ran out of memory. */
template <typename T, typename F>
[[gnu::noinline]] T nearest_from_exact(const F &f, const typename F::args &a) {
    return guarded(failed_value<T>(), [&] {
        tavrel_scratch_t *s = tavrel_scratch_acquire();
        exact_unsigned(f, a, &s->exact);
        return round_nearest<T>(&s->exact, F::over_sqrt_pi);
    });
}

/* The exact value rounded to nearest, ties to even. */
template <typename T, typename F>
[[gnu::always_inline]] inline T nearest(const F &f, const typename F::args &a) {
    T v = T(0);
    bool decided = false;
    if constexpr (std::numeric_limits<T>::digits <= 53) {
        if (exact_words w; NEAREST_TEST_SLACK == 0 && f.route_of(a) == route::words &&
                           f.words(a, &w, [](const exact_words &x) { return x; })) {
            using L = long double;
            decided = w.sum == 0 || round_words(L(w.sum), L(w.num), L(w.den), L(w.sqrt_num),
                                                L(w.sqrt_den), F::over_sqrt_pi, &v);
            if (w.sign < 0) v = -v;
        }
    }
    if (!decided) v = nearest_from_exact<T>(f, a);
    if constexpr (requires { f.sign_after(a); }) v *= static_cast<T>(f.sign_after(a));
    return v;
}

template <typename F> int exceeds_limits(const F &f, const typename F::args &a) {
    return f.plan_of(a).verdict;
}

template <typename F> int max_factorial(const F &f, const typename F::args &a) {
    return saturate(f.plan_of(a).factorial_bound);
}

} // namespace tavrel

// The C entry points of a family from its descriptor F, in the family's
// own module so that its routes inline into them.  The parameters are
// positional: their names are the header's business.
#define TAVREL_PARAMS_6 int a0, int a1, int a2, int a3, int a4, int a5
#define TAVREL_ARGS_6 a0, a1, a2, a3, a4, a5
#define TAVREL_PARAMS_9 TAVREL_PARAMS_6, int a6, int a7, int a8
#define TAVREL_ARGS_9 TAVREL_ARGS_6, a6, a7, a8
#define TAVREL_ENTRY_POINTS(name, k, F)                                                            \
    static_assert(::tavrel::families::name.arity == k && F::args{}.size() == k);                   \
    extern "C" {                                                                                   \
    void name##_exact(TAVREL_PARAMS_##k, tavrel_exact_t *out) {                                    \
        ::tavrel::exact_value(F{}, {TAVREL_ARGS_##k}, out);                                        \
    }                                                                                              \
    float name##_f(TAVREL_PARAMS_##k) {                                                            \
        return ::tavrel::rounded<float>(F{}, {TAVREL_ARGS_##k});                                   \
    }                                                                                              \
    double name(TAVREL_PARAMS_##k) {                                                               \
        return ::tavrel::rounded<double>(F{}, {TAVREL_ARGS_##k});                                  \
    }                                                                                              \
    long double name##_l(TAVREL_PARAMS_##k) {                                                      \
        return ::tavrel::rounded<long double>(F{}, {TAVREL_ARGS_##k});                             \
    }                                                                                              \
    float name##_cr_f(TAVREL_PARAMS_##k) {                                                         \
        return ::tavrel::nearest<float>(F{}, {TAVREL_ARGS_##k});                                   \
    }                                                                                              \
    double name##_cr(TAVREL_PARAMS_##k) {                                                          \
        return ::tavrel::nearest<double>(F{}, {TAVREL_ARGS_##k});                                  \
    }                                                                                              \
    long double name##_cr_l(TAVREL_PARAMS_##k) {                                                   \
        return ::tavrel::nearest<long double>(F{}, {TAVREL_ARGS_##k});                             \
    }                                                                                              \
    int name##_exceeds_limits(TAVREL_PARAMS_##k) {                                                 \
        return ::tavrel::exceeds_limits(F{}, {TAVREL_ARGS_##k});                                   \
    }                                                                                              \
    int name##_max_factorial(TAVREL_PARAMS_##k) {                                                  \
        return ::tavrel::max_factorial(F{}, {TAVREL_ARGS_##k});                                    \
    }                                                                                              \
    }

// The forms of a family whose sums spread over threads: the same values on
// up to `threads` threads, F{threads} the descriptor that uses them.
#define TAVREL_THREADS_ENTRY_POINTS(name, k, F)                                                    \
    static_assert(::tavrel::families::name.threads);                                               \
    extern "C" {                                                                                   \
    void name##_exact_threads(TAVREL_PARAMS_##k, int threads, tavrel_exact_t *out) {               \
        ::tavrel::exact_value(F{threads}, {TAVREL_ARGS_##k}, out);                                 \
    }                                                                                              \
    float name##_threads_f(TAVREL_PARAMS_##k, int threads) {                                       \
        return ::tavrel::rounded<float>(F{threads}, {TAVREL_ARGS_##k});                            \
    }                                                                                              \
    double name##_threads(TAVREL_PARAMS_##k, int threads) {                                        \
        return ::tavrel::rounded<double>(F{threads}, {TAVREL_ARGS_##k});                           \
    }                                                                                              \
    long double name##_threads_l(TAVREL_PARAMS_##k, int threads) {                                 \
        return ::tavrel::rounded<long double>(F{threads}, {TAVREL_ARGS_##k});                      \
    }                                                                                              \
    float name##_cr_threads_f(TAVREL_PARAMS_##k, int threads) {                                    \
        return ::tavrel::nearest<float>(F{threads}, {TAVREL_ARGS_##k});                            \
    }                                                                                              \
    double name##_cr_threads(TAVREL_PARAMS_##k, int threads) {                                     \
        return ::tavrel::nearest<double>(F{threads}, {TAVREL_ARGS_##k});                           \
    }                                                                                              \
    long double name##_cr_threads_l(TAVREL_PARAMS_##k, int threads) {                              \
        return ::tavrel::nearest<long double>(F{threads}, {TAVREL_ARGS_##k});                      \
    }                                                                                              \
    }

#endif
