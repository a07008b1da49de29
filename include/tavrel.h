/* tavrel: exact angular-momentum coupling coefficients, rounded only at the end.
 *
 * Every j and m of the coefficient functions is passed as the int 2j or 2m,
 * so that half-integers are exact.  This header is the C interface of the
 * coefficients: every name in it carries a family name or the tavrel_
 * prefix.  The arithmetic layer they are built from (big integers, prime
 * tables, factorised fractions, the scratch record, the allocation
 * wrappers) is declared in tavrel_arithmetic.h, for the callers who build
 * on it: include that header, or define TAVREL_ARITHMETIC before including
 * this one. */
#ifndef TAVREL_H
#define TAVREL_H

#include <stddef.h>
#include <stdint.h>

#if defined(TAVREL_BUILDING)
#define TAVREL_API __attribute__((visibility("default")))
#else
#define TAVREL_API
#endif

#define TAVREL_VERSION_MAJOR 0
#define TAVREL_VERSION_MINOR 9
#define TAVREL_VERSION_PATCH 0

/* Largest integer the prime table can factor (itself the last prime); the
 * diagnostics call it PRIME_SIEVE_LIMIT. */
#define TAVREL_PRIME_SIEVE_LIMIT 20011
/* Largest n whose n! has all its prime factors in the table; the
 * diagnostics call it MAX_FACTORIAL_ARG. */
#define TAVREL_MAX_FACTORIAL_ARG 20020

/* Results of the *_exceeds_limits functions: the evaluation with those
 * arguments would need a factorial above TAVREL_MAX_FACTORIAL_ARG, or an
 * integer factor above TAVREL_PRIME_SIEVE_LIMIT (the Gaunt coefficients'
 * 2l + 1), and would therefore end the process with its diagnostic.  0 means
 * it evaluates. */
#define TAVREL_LIMIT_FACTORIAL 1
#define TAVREL_LIMIT_PRIME 2
/* No factorial argument of any family exceeds 8 m + 1, nor any integer
 * factor m + 1, where m is the largest magnitude of its doubled arguments:
 * arguments whose magnitudes are all at most this are within the limits. */
#define TAVREL_WITHIN_LIMITS_DOUBLED ((TAVREL_MAX_FACTORIAL_ARG - 1) / 8)

#ifdef __cplusplus
extern "C" {
#endif

/* Unsigned big integer of an exact value: 64-bit words, least significant
 * first, normalised (len == 0 for zero, otherwise words[len-1] != 0).  The
 * arithmetic layer calls it bigint_t. */
typedef struct tavrel_bigint_t {
    uint64_t *words;
    size_t len;
    size_t cap;
} tavrel_bigint_t;

/* phase * sum_sign * sum * (num/den) * sqrt(sqrt_num/sqrt_den), or exact zero. */
typedef struct tavrel_exact_t {
    tavrel_bigint_t sum;
    int sum_sign;
    tavrel_bigint_t num;
    tavrel_bigint_t den;
    tavrel_bigint_t sqrt_num;
    tavrel_bigint_t sqrt_den;
    int phase;
    int is_zero;
} tavrel_exact_t;

/* TAVREL_MAX_FACTORIAL_ARG, for callers that load the library at run time. */
TAVREL_API int tavrel_max_factorial_arg(void);

/* Exact symbol value and its rounding.  A record starts with
 * tavrel_exact_init and ends with tavrel_exact_free; the *_exact functions
 * overwrite it.  tavrel_exact_reset sets it to zero, keeping its words;
 * tavrel_exact_mul_sqrt_int multiplies it by sqrt(n). */
TAVREL_API void tavrel_exact_init(tavrel_exact_t *x);
TAVREL_API void tavrel_exact_reset(tavrel_exact_t *x);
TAVREL_API void tavrel_exact_free(tavrel_exact_t *x);
TAVREL_API void tavrel_exact_mul_sqrt_int(tavrel_exact_t *x, int n);
TAVREL_API float tavrel_exact_to_float(const tavrel_exact_t *x);
TAVREL_API double tavrel_exact_to_double(const tavrel_exact_t *x);
TAVREL_API long double tavrel_exact_to_long_double(const tavrel_exact_t *x);

/* Per-thread state.  Each thread keeps a scratch record and a cache of
 * factorial exponent vectors, grown on demand and freed when the thread
 * ends.  tavrel_warmup_to(n) grows both beforehand for arguments up to n!
 * (n <= 0 or above the table: the whole table, some 107 MiB resident,
 * against some 1 MiB for n = 1000); tavrel_factorial_cache_fill(n) grows
 * the cache alone.  tavrel_scratch_release and
 * tavrel_factorial_cache_release free the calling thread's record and
 * cache now; tavrel_thread_cleanup frees both, and the few buffers a
 * thread keeps for its next rows. */
TAVREL_API void tavrel_warmup_to(int n);
TAVREL_API void tavrel_factorial_cache_fill(int n);
TAVREL_API void tavrel_scratch_release(void);
TAVREL_API void tavrel_factorial_cache_release(void);
TAVREL_API void tavrel_thread_cleanup(void);

/* Each coefficient comes in three precisions (_f float, plain double, _l long
 * double), with _max_factorial, an upper bound of the factorial arguments its
 * evaluation needs, and _exceeds_limits, the exact test of whether those
 * arguments would end the process (TAVREL_LIMIT_*), or 0. */

/* The message of a TAVREL_LIMIT_* verdict, the one the C++ and Python
 * interfaces raise, written as snprintf writes: at most n bytes with the
 * NUL into buf (which may be null when n is 0); the result is its length.
 * Any other verdict has the empty message. */
TAVREL_API size_t tavrel_limit_message(int verdict, char *buf, size_t n);

/* ---- Stopping a call, and allocation failures ---------------------------
 *
 * tavrel_set_stop_flag gives the calling thread's calls from now on a flag
 * (null, the default, for none) that another thread or a signal handler
 * sets to stop them: every long loop of an evaluation reads it, so a call
 * ends within about 0.1 s of it, frees what it held and fails.  The
 * library reads the flag by a relaxed atomic load; write it by an atomic
 * store (a plain store from another thread is a data race), in C11 on a
 * lock-free atomic_int of an int's size (ATOMIC_INT_LOCK_FREE == 2, as with
 * GCC and Clang), in C++20 through std::atomic_ref<int>:
 *
 *     #include <stdatomic.h>
 *     static atomic_int stop;
 *     // the thread that makes the calls:
 *     tavrel_set_stop_flag((const volatile int *)&stop);
 *     // another thread, or a signal handler:
 *     atomic_store_explicit(&stop, 1, memory_order_relaxed);
 *
 * By default an allocation failure prints one line and ends the process;
 * after tavrel_set_failure_reports(1) it fails the calling thread's call
 * instead, which frees what it held.  A failed call returns NaN (a rounded
 * function), an exact value with phase 0 and is_zero 0 (an _exact
 * function; no value has phase 0), or TAVREL_BATCH_STOPPED or
 * TAVREL_BATCH_OUT_OF_MEMORY (a batch, its out partly written), and
 * tavrel_call_status then gives the reason, once: TAVREL_CALL_STOPPED or
 * TAVREL_CALL_OUT_OF_MEMORY, or 0 where no call of the thread has failed
 * since it was last asked.  Both settings are the calling thread's own; a
 * batch's and a threaded 9j's workers take them from it.  Arguments beyond
 * the tables still end the process: test them first (_exceeds_limits). */
#define TAVREL_CALL_STOPPED 1
#define TAVREL_CALL_OUT_OF_MEMORY 2
TAVREL_API void tavrel_set_stop_flag(const volatile int *flag);
TAVREL_API void tavrel_set_failure_reports(int on);
TAVREL_API int tavrel_call_status(void);

/* Wigner 3j symbol (j1 j2 j3; m1 m2 m3), arguments doubled. */
TAVREL_API void wigner3j_exact(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3,
                               tavrel_exact_t *out);
TAVREL_API float wigner3j_f(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3);
TAVREL_API double wigner3j(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3);
TAVREL_API long double wigner3j_l(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3);
TAVREL_API int wigner3j_exceeds_limits(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3);
TAVREL_API int wigner3j_max_factorial(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3);

/* Wigner 6j symbol {j1 j2 j3; j4 j5 j6}, arguments doubled. */
TAVREL_API void wigner6j_exact(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6,
                               tavrel_exact_t *out);
TAVREL_API float wigner6j_f(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6);
TAVREL_API double wigner6j(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6);
TAVREL_API long double wigner6j_l(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6);
TAVREL_API int wigner6j_exceeds_limits(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6);
TAVREL_API int wigner6j_max_factorial(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6);

/* Wigner 9j symbol {j11 j12 j13; j21 j22 j23; j31 j32 j33}, arguments doubled,
 * row-major. */
TAVREL_API void wigner9j_exact(int tj11, int tj12, int tj13, int tj21, int tj22, int tj23, int tj31,
                               int tj32, int tj33, tavrel_exact_t *out);
TAVREL_API float wigner9j_f(int tj11, int tj12, int tj13, int tj21, int tj22, int tj23, int tj31,
                            int tj32, int tj33);
TAVREL_API double wigner9j(int tj11, int tj12, int tj13, int tj21, int tj22, int tj23, int tj31,
                           int tj32, int tj33);
TAVREL_API long double wigner9j_l(int tj11, int tj12, int tj13, int tj21, int tj22, int tj23,
                                  int tj31, int tj32, int tj33);
TAVREL_API int wigner9j_exceeds_limits(int tj11, int tj12, int tj13, int tj21, int tj22, int tj23,
                                       int tj31, int tj32, int tj33);
TAVREL_API int wigner9j_max_factorial(int tj11, int tj12, int tj13, int tj21, int tj22, int tj23,
                                      int tj31, int tj32, int tj33);
/* The same on up to `threads` threads, the calling one among them and no
 * more than the cores: the same exact fields and bits as above for every
 * count, threads <= 1 being the functions above.  Symbols with many x in
 * their intermediate sum gain (nine equal j = 2000: 6 times sooner on 8
 * threads); the others run on the calling thread alone. */
TAVREL_API void wigner9j_exact_threads(int tj11, int tj12, int tj13, int tj21, int tj22, int tj23,
                                       int tj31, int tj32, int tj33, int threads,
                                       tavrel_exact_t *out);
TAVREL_API float wigner9j_threads_f(int tj11, int tj12, int tj13, int tj21, int tj22, int tj23,
                                    int tj31, int tj32, int tj33, int threads);
TAVREL_API double wigner9j_threads(int tj11, int tj12, int tj13, int tj21, int tj22, int tj23,
                                   int tj31, int tj32, int tj33, int threads);
TAVREL_API long double wigner9j_threads_l(int tj11, int tj12, int tj13, int tj21, int tj22,
                                          int tj23, int tj31, int tj32, int tj33, int threads);

/* Clebsch-Gordan <j1 m1; j2 m2 | J M> (Condon-Shortley), arguments doubled. */
TAVREL_API void clebsch_gordan_exact(int tj1, int tm1, int tj2, int tm2, int tJ, int tM,
                                     tavrel_exact_t *out);
TAVREL_API float clebsch_gordan_f(int tj1, int tm1, int tj2, int tm2, int tJ, int tM);
TAVREL_API double clebsch_gordan(int tj1, int tm1, int tj2, int tm2, int tJ, int tM);
TAVREL_API long double clebsch_gordan_l(int tj1, int tm1, int tj2, int tm2, int tJ, int tM);
TAVREL_API int clebsch_gordan_exceeds_limits(int tj1, int tm1, int tj2, int tm2, int tJ, int tM);
TAVREL_API int clebsch_gordan_max_factorial(int tj1, int tm1, int tj2, int tm2, int tJ, int tM);

/* Racah W(j1 j2 J j3; j12 j23), arguments doubled. */
TAVREL_API void racah_w_exact(int tj1, int tj2, int tJ, int tj3, int tj12, int tj23,
                              tavrel_exact_t *out);
TAVREL_API float racah_w_f(int tj1, int tj2, int tJ, int tj3, int tj12, int tj23);
TAVREL_API double racah_w(int tj1, int tj2, int tJ, int tj3, int tj12, int tj23);
TAVREL_API long double racah_w_l(int tj1, int tj2, int tJ, int tj3, int tj12, int tj23);
TAVREL_API int racah_w_exceeds_limits(int tj1, int tj2, int tJ, int tj3, int tj12, int tj23);
TAVREL_API int racah_w_max_factorial(int tj1, int tj2, int tJ, int tj3, int tj12, int tj23);

/* Fano X(j1 j2 j12; j3 j4 j34; j13 j24 J), arguments doubled. */
TAVREL_API void fano_x_exact(int tj1, int tj2, int tj12, int tj3, int tj4, int tj34, int tj13,
                             int tj24, int tJ, tavrel_exact_t *out);
TAVREL_API float fano_x_f(int tj1, int tj2, int tj12, int tj3, int tj4, int tj34, int tj13,
                          int tj24, int tJ);
TAVREL_API double fano_x(int tj1, int tj2, int tj12, int tj3, int tj4, int tj34, int tj13, int tj24,
                         int tJ);
TAVREL_API long double fano_x_l(int tj1, int tj2, int tj12, int tj3, int tj4, int tj34, int tj13,
                                int tj24, int tJ);
TAVREL_API int fano_x_exceeds_limits(int tj1, int tj2, int tj12, int tj3, int tj4, int tj34,
                                     int tj13, int tj24, int tJ);
TAVREL_API int fano_x_max_factorial(int tj1, int tj2, int tj12, int tj3, int tj4, int tj34,
                                    int tj13, int tj24, int tJ);

/* Gaunt coefficient: the integral of Y_l1^m1 Y_l2^m2 Y_l3^m3 over the sphere,
 * arguments doubled (even), one (l, m) pair per harmonic.  The exact value of
 * gaunt_exact and gaunt_real_exact is sqrt(pi) times the integral; the
 * rounded functions divide its rounding by the square root of the type's
 * nearest pi, rounded: for float and long double the value nearest sqrt(pi),
 * for double 0x1.c5bf891b4ef6ap+0, one unit below the double nearest
 * sqrt(pi) (0x1.c5bf891b4ef6bp+0).  The _cr functions round the exact
 * quotient instead. */
TAVREL_API void gaunt_exact(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3,
                            tavrel_exact_t *out);
TAVREL_API float gaunt_f(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3);
TAVREL_API double gaunt(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3);
TAVREL_API long double gaunt_l(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3);
TAVREL_API int gaunt_exceeds_limits(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3);
TAVREL_API int gaunt_max_factorial(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3);

/* The same integral over three real spherical harmonics S_l,m (m > 0 cosine
 * type, m < 0 sine type). */
TAVREL_API void gaunt_real_exact(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3,
                                 tavrel_exact_t *out);
TAVREL_API float gaunt_real_f(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3);
TAVREL_API double gaunt_real(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3);
TAVREL_API long double gaunt_real_l(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3);
TAVREL_API int gaunt_real_exceeds_limits(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3);
TAVREL_API int gaunt_real_max_factorial(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3);

/* The (2l+1) x (2l+1) matrix U with S_l,mr = sum over mc of U[mr, mc] Y_l^mc,
 * stored transposed as (real, imaginary) pairs: entry p*(2l+1) + q holds
 * U[q - l, p - l] in out[2 (p*(2l+1) + q)] and the next element.  l is not
 * doubled.  A negative l, a null out, or an l whose matrix size overflows
 * writes nothing. */
TAVREL_API void tavrel_real_ylm_in_complex_ylm_f(int l, float *out);
TAVREL_API void tavrel_real_ylm_in_complex_ylm(int l, double *out);
TAVREL_API void tavrel_real_ylm_in_complex_ylm_l(int l, long double *out);

/* ---- Correctly rounded results ------------------------------------------
 *
 * <name>_cr_f, <name>_cr and <name>_cr_l take the arguments of <name> and
 * return its exact value rounded to nearest, ties to even, in float, double
 * and long double (for the Gaunt coefficients the exact value includes the
 * factor 1/sqrt(pi), so they have no ties).  Values beyond the range round
 * to infinity or through the subnormals to zero as any correctly rounded
 * operation does; a vanishing coefficient is the same zero as <name> gives
 * (+0.0, or for racah_w the zero carrying its sign (-1)^(j1 + j2 + J + j3)).
 * They cost an exact comparison of big integers only when the value lies
 * very close to a midpoint between two neighbours of the format. */
TAVREL_API float wigner3j_cr_f(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3);
TAVREL_API double wigner3j_cr(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3);
TAVREL_API long double wigner3j_cr_l(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3);
TAVREL_API float wigner6j_cr_f(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6);
TAVREL_API double wigner6j_cr(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6);
TAVREL_API long double wigner6j_cr_l(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6);
TAVREL_API float wigner9j_cr_f(int tj11, int tj12, int tj13, int tj21, int tj22, int tj23, int tj31,
                               int tj32, int tj33);
TAVREL_API double wigner9j_cr(int tj11, int tj12, int tj13, int tj21, int tj22, int tj23, int tj31,
                              int tj32, int tj33);
TAVREL_API long double wigner9j_cr_l(int tj11, int tj12, int tj13, int tj21, int tj22, int tj23,
                                     int tj31, int tj32, int tj33);
TAVREL_API float wigner9j_cr_threads_f(int tj11, int tj12, int tj13, int tj21, int tj22, int tj23,
                                       int tj31, int tj32, int tj33, int threads);
TAVREL_API double wigner9j_cr_threads(int tj11, int tj12, int tj13, int tj21, int tj22, int tj23,
                                      int tj31, int tj32, int tj33, int threads);
TAVREL_API long double wigner9j_cr_threads_l(int tj11, int tj12, int tj13, int tj21, int tj22,
                                             int tj23, int tj31, int tj32, int tj33, int threads);
TAVREL_API float clebsch_gordan_cr_f(int tj1, int tm1, int tj2, int tm2, int tJ, int tM);
TAVREL_API double clebsch_gordan_cr(int tj1, int tm1, int tj2, int tm2, int tJ, int tM);
TAVREL_API long double clebsch_gordan_cr_l(int tj1, int tm1, int tj2, int tm2, int tJ, int tM);
TAVREL_API float racah_w_cr_f(int tj1, int tj2, int tJ, int tj3, int tj12, int tj23);
TAVREL_API double racah_w_cr(int tj1, int tj2, int tJ, int tj3, int tj12, int tj23);
TAVREL_API long double racah_w_cr_l(int tj1, int tj2, int tJ, int tj3, int tj12, int tj23);
TAVREL_API float fano_x_cr_f(int tj1, int tj2, int tj12, int tj3, int tj4, int tj34, int tj13,
                             int tj24, int tJ);
TAVREL_API double fano_x_cr(int tj1, int tj2, int tj12, int tj3, int tj4, int tj34, int tj13,
                            int tj24, int tJ);
TAVREL_API long double fano_x_cr_l(int tj1, int tj2, int tj12, int tj3, int tj4, int tj34, int tj13,
                                   int tj24, int tJ);
TAVREL_API float gaunt_cr_f(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3);
TAVREL_API double gaunt_cr(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3);
TAVREL_API long double gaunt_cr_l(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3);
TAVREL_API float gaunt_real_cr_f(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3);
TAVREL_API double gaunt_real_cr(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3);
TAVREL_API long double gaunt_real_cr_l(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3);

/* ---- Batch evaluation ----------------------------------------------------
 *
 * tavrel_<name>_batch evaluates n tuples of one coefficient: args holds them
 * one after another, each in the argument order of the scalar function
 * (6 ints, or 9 for wigner9j and fano_x), doubled as there; out receives the
 * n results.  Each value is the scalar function's (<name>_f, <name>,
 * <name>_l for _batch_f, _batch, _batch_l), bit for bit, whatever the
 * number of threads.
 *
 * threads is the number of threads to use: 0 for up to one per core
 * (std::thread::hardware_concurrency), one for every 512 tuples, 1 for the
 * calling thread alone.  The
 * calling thread always takes part; the work is shared out in chunks of 16
 * to 256 tuples, and no more threads are started than there are chunks or
 * cores.
 * Threads started here release their thread-local records before they end.
 *
 * Returns 0 when all n values are written.  Before computing anything, the
 * limits of every tuple are checked (<name>_exceeds_limits): if any would
 * end the process, nothing is written to out, *first_bad (when first_bad is
 * not null) receives the index of the first such tuple, and the result is
 * its TAVREL_LIMIT_* verdict.  TAVREL_BATCH_INVALID, with nothing written,
 * is the answer to a negative threads, or to a null args or out with
 * n > 0.  n == 0 does nothing and returns 0, even with null pointers. */
#define TAVREL_BATCH_INVALID (-1)
/* The answers of a batch stopped by its caller's stop flag, and of one that
 * ran out of memory where the caller asked for failure reports; out is
 * then partly written. */
#define TAVREL_BATCH_STOPPED (-2)
#define TAVREL_BATCH_OUT_OF_MEMORY (-3)

/* The same as tavrel_set_stop_flag, under its earlier name: a batch's
 * workers read the flag before each tuple and within each, and the batch
 * returns TAVREL_BATCH_STOPPED within about 0.1 s of it. */
TAVREL_API void tavrel_batch_set_stop_flag(const volatile int *flag);

TAVREL_API int tavrel_wigner3j_batch_f(const int *args, size_t n, float *out, int threads,
                                       size_t *first_bad);
TAVREL_API int tavrel_wigner3j_batch(const int *args, size_t n, double *out, int threads,
                                     size_t *first_bad);
TAVREL_API int tavrel_wigner3j_batch_l(const int *args, size_t n, long double *out, int threads,
                                       size_t *first_bad);

TAVREL_API int tavrel_wigner6j_batch_f(const int *args, size_t n, float *out, int threads,
                                       size_t *first_bad);
TAVREL_API int tavrel_wigner6j_batch(const int *args, size_t n, double *out, int threads,
                                     size_t *first_bad);
TAVREL_API int tavrel_wigner6j_batch_l(const int *args, size_t n, long double *out, int threads,
                                       size_t *first_bad);

TAVREL_API int tavrel_wigner9j_batch_f(const int *args, size_t n, float *out, int threads,
                                       size_t *first_bad);
TAVREL_API int tavrel_wigner9j_batch(const int *args, size_t n, double *out, int threads,
                                     size_t *first_bad);
TAVREL_API int tavrel_wigner9j_batch_l(const int *args, size_t n, long double *out, int threads,
                                       size_t *first_bad);

TAVREL_API int tavrel_clebsch_gordan_batch_f(const int *args, size_t n, float *out, int threads,
                                             size_t *first_bad);
TAVREL_API int tavrel_clebsch_gordan_batch(const int *args, size_t n, double *out, int threads,
                                           size_t *first_bad);
TAVREL_API int tavrel_clebsch_gordan_batch_l(const int *args, size_t n, long double *out,
                                             int threads, size_t *first_bad);

TAVREL_API int tavrel_racah_w_batch_f(const int *args, size_t n, float *out, int threads,
                                      size_t *first_bad);
TAVREL_API int tavrel_racah_w_batch(const int *args, size_t n, double *out, int threads,
                                    size_t *first_bad);
TAVREL_API int tavrel_racah_w_batch_l(const int *args, size_t n, long double *out, int threads,
                                      size_t *first_bad);

TAVREL_API int tavrel_fano_x_batch_f(const int *args, size_t n, float *out, int threads,
                                     size_t *first_bad);
TAVREL_API int tavrel_fano_x_batch(const int *args, size_t n, double *out, int threads,
                                   size_t *first_bad);
TAVREL_API int tavrel_fano_x_batch_l(const int *args, size_t n, long double *out, int threads,
                                     size_t *first_bad);

TAVREL_API int tavrel_gaunt_batch_f(const int *args, size_t n, float *out, int threads,
                                    size_t *first_bad);
TAVREL_API int tavrel_gaunt_batch(const int *args, size_t n, double *out, int threads,
                                  size_t *first_bad);
TAVREL_API int tavrel_gaunt_batch_l(const int *args, size_t n, long double *out, int threads,
                                    size_t *first_bad);

TAVREL_API int tavrel_gaunt_real_batch_f(const int *args, size_t n, float *out, int threads,
                                         size_t *first_bad);
TAVREL_API int tavrel_gaunt_real_batch(const int *args, size_t n, double *out, int threads,
                                       size_t *first_bad);
TAVREL_API int tavrel_gaunt_real_batch_l(const int *args, size_t n, long double *out, int threads,
                                         size_t *first_bad);

/* The same batches of the correctly rounded values: each value is
 * <name>_cr_f, <name>_cr or <name>_cr_l, with the limits, threads and
 * results as above. */
TAVREL_API int tavrel_wigner3j_batch_cr_f(const int *args, size_t n, float *out, int threads,
                                          size_t *first_bad);
TAVREL_API int tavrel_wigner3j_batch_cr(const int *args, size_t n, double *out, int threads,
                                        size_t *first_bad);
TAVREL_API int tavrel_wigner3j_batch_cr_l(const int *args, size_t n, long double *out, int threads,
                                          size_t *first_bad);
TAVREL_API int tavrel_wigner6j_batch_cr_f(const int *args, size_t n, float *out, int threads,
                                          size_t *first_bad);
TAVREL_API int tavrel_wigner6j_batch_cr(const int *args, size_t n, double *out, int threads,
                                        size_t *first_bad);
TAVREL_API int tavrel_wigner6j_batch_cr_l(const int *args, size_t n, long double *out, int threads,
                                          size_t *first_bad);
TAVREL_API int tavrel_wigner9j_batch_cr_f(const int *args, size_t n, float *out, int threads,
                                          size_t *first_bad);
TAVREL_API int tavrel_wigner9j_batch_cr(const int *args, size_t n, double *out, int threads,
                                        size_t *first_bad);
TAVREL_API int tavrel_wigner9j_batch_cr_l(const int *args, size_t n, long double *out, int threads,
                                          size_t *first_bad);
TAVREL_API int tavrel_clebsch_gordan_batch_cr_f(const int *args, size_t n, float *out, int threads,
                                                size_t *first_bad);
TAVREL_API int tavrel_clebsch_gordan_batch_cr(const int *args, size_t n, double *out, int threads,
                                              size_t *first_bad);
TAVREL_API int tavrel_clebsch_gordan_batch_cr_l(const int *args, size_t n, long double *out,
                                                int threads, size_t *first_bad);
TAVREL_API int tavrel_racah_w_batch_cr_f(const int *args, size_t n, float *out, int threads,
                                         size_t *first_bad);
TAVREL_API int tavrel_racah_w_batch_cr(const int *args, size_t n, double *out, int threads,
                                       size_t *first_bad);
TAVREL_API int tavrel_racah_w_batch_cr_l(const int *args, size_t n, long double *out, int threads,
                                         size_t *first_bad);
TAVREL_API int tavrel_fano_x_batch_cr_f(const int *args, size_t n, float *out, int threads,
                                        size_t *first_bad);
TAVREL_API int tavrel_fano_x_batch_cr(const int *args, size_t n, double *out, int threads,
                                      size_t *first_bad);
TAVREL_API int tavrel_fano_x_batch_cr_l(const int *args, size_t n, long double *out, int threads,
                                        size_t *first_bad);
TAVREL_API int tavrel_gaunt_batch_cr_f(const int *args, size_t n, float *out, int threads,
                                       size_t *first_bad);
TAVREL_API int tavrel_gaunt_batch_cr(const int *args, size_t n, double *out, int threads,
                                     size_t *first_bad);
TAVREL_API int tavrel_gaunt_batch_cr_l(const int *args, size_t n, long double *out, int threads,
                                       size_t *first_bad);
TAVREL_API int tavrel_gaunt_real_batch_cr_f(const int *args, size_t n, float *out, int threads,
                                            size_t *first_bad);
TAVREL_API int tavrel_gaunt_real_batch_cr(const int *args, size_t n, double *out, int threads,
                                          size_t *first_bad);
TAVREL_API int tavrel_gaunt_real_batch_cr_l(const int *args, size_t n, long double *out,
                                            int threads, size_t *first_bad);

/* ---- Dense blocks --------------------------------------------------------
 *
 * tavrel_wigner3j_block writes every 3j symbol (j1 j2 j3; m1 m2 m3) of three
 * doubled momenta into out, (tj1+1)(tj2+1)(tj3+1) doubles with the element
 * of m1 = (2a - tj1)/2, m2 = (2b - tj2)/2, m3 = (2c - tj3)/2 at
 * (a (tj2+1) + b)(tj3+1) + c; tavrel_clebsch_gordan_block likewise every
 * <j1 m1; j2 m2 | J M>.  Each element is the scalar function's double, bit
 * for bit, zero where the selection rules fail.  Returns 0 when the block
 * is written; a TAVREL_LIMIT_* verdict, with nothing written, when an
 * element is beyond the limits; TAVREL_BATCH_INVALID, with nothing written,
 * for a negative momentum, a null out or a size that overflows; and
 * TAVREL_BATCH_STOPPED or TAVREL_BATCH_OUT_OF_MEMORY where an element's call
 * failed (see tavrel_set_stop_flag), the block then partly written.
 *
 * tavrel_wigner3j_block_to_real and tavrel_clebsch_gordan_block_to_real
 * turn such a block of integer momenta (every tl even) into the real
 * harmonics of tavrel_real_ylm_in_complex_ylm, in place; with U_l that
 * matrix and p = (l1 + l2 + l3) mod 2:
 *   3j:  W_R[a,b,c] = (-i)^p sum U_l1[a,m1] U_l2[b,m2] U_l3[c,m3] W[m1,m2,m3],
 *   CG:  C_R[a,b,c] = (-i)^p sum conj(U_l1[a,m1]) conj(U_l2[b,m2]) U_L[c,M]
 *                    C[m1,m2,M],
 * both real (the phase -i makes the odd blocks, purely imaginary, real),
 * in double precision.  They return 0, or TAVREL_BATCH_INVALID for odd or
 * negative momenta or a null block, which is then left alone. */
TAVREL_API int tavrel_wigner3j_block(int tj1, int tj2, int tj3, double *out);
TAVREL_API int tavrel_clebsch_gordan_block(int tj1, int tj2, int tJ, double *out);
TAVREL_API int tavrel_wigner3j_block_to_real(int tl1, int tl2, int tl3, double *block);
TAVREL_API int tavrel_clebsch_gordan_block_to_real(int tl1, int tl2, int tL, double *block);

/* ---- Rows ----------------------------------------------------------------
 *
 * tavrel_wigner3j_row writes the 3j symbols (j1 j2 j3; -m2-m3 m2 m3) of
 * every j1 from max(|j2 - j3|, |m2 + m3|) to j2 + j3 in steps of one (the
 * doubled tj1 in steps of two), arguments doubled:  the element at j1 goes
 * to out[(tj1 - *first_tj1) / 2].  The result is the row's length L (0
 * where the selection rules leave no j1: |m2| > j2, |m3| > j3, j - m not an
 * integer, or a negative j); min(n, L) values are written, so that n == 0
 * asks for the length alone (out may then be null).  *first_tj1 (when
 * first_tj1 is not null) receives the doubled first j1 of every row whose
 * result is not negative.  tavrel_clebsch_gordan_row likewise writes
 * <j1 m1; j2 m2 | J, m1 + m2> for every J from max(|j1 - j2|, |m1 + m2|)
 * to j1 + j2, the first doubled J in *first_tJ.  tavrel_wigner6j_row writes
 * {j1 j2 j3; j4 j5 j6} for every j1 that both triads (j1 j2 j3) and
 * (j1 j5 j6) allow, from max(|j2 - j3|, |j5 - j6|) to min(j2 + j3, j5 + j6)
 * (all zero where (j4 j2 j6) or (j4 j5 j3) is not a triad).
 * tavrel_gaunt_row writes gaunt(l1, m1, l2, m2, l3, -m1 - m2) for every l3
 * from max(|l1 - l2|, |m1 + m2|) to l1 + l2, and tavrel_gaunt_real_row
 * gaunt_real(l1, m1, l2, m2, l3, m3) for every l3 from max(|l1 - l2|, |m3|)
 * to l1 + l2 (integer l and m, doubled), the first doubled l3 in
 * *first_tl3.  Zeros inside a row are written too.
 *
 * The values: the _cr rows hold the exact values correctly rounded, as
 * <name>_cr gives them one by one; the default rows hold values within one
 * unit in the last place of the exact value (which the scalar function's
 * fixed sequence may round otherwise: an element may differ in its last
 * bit from <name> itself).  The _f rows are floats, of the same promises.
 * The functions are thread-safe; they read the stop flag and fail as the
 * other calls do (tavrel_set_stop_flag, tavrel_set_failure_reports).
 *
 * Negative results, with nothing meaningful in out:
 *   -TAVREL_LIMIT_FACTORIAL (or -TAVREL_LIMIT_PRIME): the row reaches
 *       beyond the tables (its last element's _exceeds_limits verdict);
 *       nothing is written;
 *   TAVREL_ROW_INVALID: a null out with n > 0; nothing is written;
 *   TAVREL_ROW_STOPPED, TAVREL_ROW_OUT_OF_MEMORY: the call was stopped,
 *       or ran out of memory where failure reports were asked for; out is
 *       partly written, and tavrel_call_status gives the reason too. */
#define TAVREL_ROW_INVALID (-16)
#define TAVREL_ROW_STOPPED (-17)
#define TAVREL_ROW_OUT_OF_MEMORY (-18)
TAVREL_API long tavrel_wigner3j_row(int tj2, int tj3, int tm2, int tm3, double *out, size_t n,
                                    int *first_tj1);
TAVREL_API long tavrel_wigner3j_row_cr(int tj2, int tj3, int tm2, int tm3, double *out, size_t n,
                                       int *first_tj1);
TAVREL_API long tavrel_wigner3j_row_f(int tj2, int tj3, int tm2, int tm3, float *out, size_t n,
                                      int *first_tj1);
TAVREL_API long tavrel_wigner3j_row_cr_f(int tj2, int tj3, int tm2, int tm3, float *out, size_t n,
                                         int *first_tj1);
TAVREL_API long tavrel_clebsch_gordan_row(int tj1, int tm1, int tj2, int tm2, double *out, size_t n,
                                          int *first_tJ);
TAVREL_API long tavrel_clebsch_gordan_row_cr(int tj1, int tm1, int tj2, int tm2, double *out,
                                             size_t n, int *first_tJ);
TAVREL_API long tavrel_clebsch_gordan_row_f(int tj1, int tm1, int tj2, int tm2, float *out,
                                            size_t n, int *first_tJ);
TAVREL_API long tavrel_clebsch_gordan_row_cr_f(int tj1, int tm1, int tj2, int tm2, float *out,
                                               size_t n, int *first_tJ);
TAVREL_API long tavrel_wigner6j_row(int tj2, int tj3, int tj4, int tj5, int tj6, double *out,
                                    size_t n, int *first_tj1);
TAVREL_API long tavrel_wigner6j_row_cr(int tj2, int tj3, int tj4, int tj5, int tj6, double *out,
                                       size_t n, int *first_tj1);
TAVREL_API long tavrel_wigner6j_row_f(int tj2, int tj3, int tj4, int tj5, int tj6, float *out,
                                      size_t n, int *first_tj1);
TAVREL_API long tavrel_wigner6j_row_cr_f(int tj2, int tj3, int tj4, int tj5, int tj6, float *out,
                                         size_t n, int *first_tj1);
TAVREL_API long tavrel_gaunt_row(int tl1, int tm1, int tl2, int tm2, double *out, size_t n,
                                 int *first_tl3);
TAVREL_API long tavrel_gaunt_row_cr(int tl1, int tm1, int tl2, int tm2, double *out, size_t n,
                                    int *first_tl3);
TAVREL_API long tavrel_gaunt_row_f(int tl1, int tm1, int tl2, int tm2, float *out, size_t n,
                                   int *first_tl3);
TAVREL_API long tavrel_gaunt_row_cr_f(int tl1, int tm1, int tl2, int tm2, float *out, size_t n,
                                      int *first_tl3);
TAVREL_API long tavrel_gaunt_real_row(int tl1, int tm1, int tl2, int tm2, int tm3, double *out,
                                      size_t n, int *first_tl3);
TAVREL_API long tavrel_gaunt_real_row_cr(int tl1, int tm1, int tl2, int tm2, int tm3, double *out,
                                         size_t n, int *first_tl3);
TAVREL_API long tavrel_gaunt_real_row_f(int tl1, int tm1, int tl2, int tm2, int tm3, float *out,
                                        size_t n, int *first_tl3);
TAVREL_API long tavrel_gaunt_real_row_cr_f(int tl1, int tm1, int tl2, int tm2, int tm3, float *out,
                                           size_t n, int *first_tl3);

#ifdef __cplusplus
}
#endif

#if defined(TAVREL_ARITHMETIC)
#include "tavrel_arithmetic.h"
#endif

#endif /* TAVREL_H */
