// Wigner 9j symbols and the Fano X coefficients built on them: a single sum
// over an intermediate momentum x of (2x+1) times three 6j Racah sums,
// exact over one common denominator.
#include "racah_sums.h"
#include "route.h"
#include "words.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <new>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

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
    [[gnu::always_inline]] i64 xmin() const {
        return std::max({abs64(j21 - j32), abs64(j11 - j33), abs64(j12 - j23)});
    }
    [[gnu::always_inline]] i64 xmax() const { return std::min({j11 + j33, j12 + j23, j21 + j32}); }
    int phase() const { return is_odd(j13 + j22 + j31) ? -1 : 1; }
};

/* F_x: the triangle coefficients (Delta^2) of the three triads holding x,
 * each of which the three 6j symbols hold twice under their roots. */
template <typename Vec> [[gnu::always_inline]] inline void x_triads(Vec &f, const nine &a, i64 x) {
    f.zero();
    const i64 triads[3][3] = {{a.j11, a.j33, x}, {a.j21, a.j32, x}, {a.j12, a.j23, x}};
    for (const auto &t : triads) mul_triangle(f, t[0], t[1], t[2]);
}

// The exponents a compact vector holds; none for a wide one.
template <typename Vec> struct lanes_of {
    using type = std::array<int16_t, 0>;
};
template <int Lanes> struct lanes_of<compact_vec<Lanes>> {
    using type = std::array<int16_t, Lanes>;
};

/* The F_x of the first pass over x, kept for the second where the vectors
 * are compact (on the stack) and the range is short; formed again
 * otherwise (a wide vector is one of the record's fractions). */
template <typename Vec> class triads_of_x {
  public:
    explicit triads_of_x(const nine &a)
        : a_(a), xmin_(a.xmin()), keep_(!Vec::sparse && (a.xmax() - xmin_) / 2 < KEPT) {}
    /* F_x into f, of the first pass when first. */
    void get(Vec &f, i64 x, bool first) {
        if constexpr (!Vec::sparse) {
            auto &kept = kept_[(x - xmin_) / 2 % KEPT];
            if (keep_ && !first) {
                std::copy(kept.begin(), kept.end(), f.e);
                return;
            }
            x_triads(f, a_, x);
            if (keep_) std::copy(std::begin(f.e), std::end(f.e), kept.begin());
        } else {
            x_triads(f, a_, x);
        }
    }

  private:
    static constexpr int KEPT = 16;
    const nine &a_;
    const i64 xmin_;
    const bool keep_;
    std::array<typename lanes_of<Vec>::type, Vec::sparse ? 0 : KEPT> kept_;
};

/* The three Racah sums of one x, into out[0..2] with signs sign[0..2];
 * the rest are their temporaries. */
template <typename Vec>
void three_sums(const nine &a, i64 x, bigint_t *const out[3], int sign[3], Vec &first, Vec &last,
                bigint_t *pos, bigint_t *neg, bigint_t *term, bigint_ws_t *ws) {
    racah_6j_sum(a.j11, a.j21, a.j31, a.j32, a.j33, x, out[0], &sign[0], first, last, pos, neg,
                 term, ws);
    racah_6j_sum(a.j11, a.j12, a.j13, a.j23, a.j33, x, out[1], &sign[1], first, last, pos, neg,
                 term, ws);
    racah_6j_sum(a.j22, a.j21, a.j23, x, a.j12, a.j32, out[2], &sign[2], first, last, pos, neg,
                 term, ws);
}

/* *t = weight prod g_primes[k]^e(k) times the three sums, or false when a
 * factor or the product leaves two words. */
template <typename Exponent>
bool term_in_words(i64 weight, int span, Exponent exponent, bigint_t *const sums[3], u128 *t) {
    uint64_t w = static_cast<uint64_t>(weight);
    for (int k = 0; k < span; ++k)
        if (const int e = exponent(k); e > 0 && !fold_word(&w, k, e)) return false;
    u128 product = w;
    for (int i = 0; i < 3; ++i)
        if (sums[i]->len > 1 || __builtin_mul_overflow(product, u128{sums[i]->words[0]}, &product))
            return false;
    *t = product;
    return true;
}

/* A big integer of its own, for the evaluations that hold more integers
 * than the scratch record lends. */
class owned_int {
  public:
    owned_int() { bigint_init(&b_); }
    ~owned_int() { bigint_free(&b_); }
    owned_int(const owned_int &) = delete;
    owned_int &operator=(const owned_int &) = delete;
    bigint_t *get() { return &b_; }

  private:
    bigint_t b_;
};

/* The three Racah sums of three_sums as sums in x, each symbol turned by
 * its symmetries to have x first. */
std::array<six_j_in_x, 3> sums_in_x(const nine &a) {
    return {{{a.j33, a.j11, a.j31, a.j21, a.j32},
             {a.j33, a.j11, a.j13, a.j12, a.j23},
             {a.j12, a.j23, a.j22, a.j21, a.j32}}};
}

/* The three Racah sums of successive x: the first directly, each later one
 * by the recurrence in x from the two before it, or directly where the one
 * before is unknown (the first step of a run that does not start at its
 * symbol's lowest x) or the recurrence cannot start (x = 0).  Sums of the
 * same key are one sum. */
template <typename Vec> class sums_along_x {
  public:
    sums_along_x(const nine &a, Vec &first, Vec &last, bigint_ws_t *ws)
        : six_(sums_in_x(a)), first_(first), last_(last), ws_(ws) {
        for (int i = 0; i < 3; ++i) {
            owner_[i] = i;
            for (int k = 0; k < i; ++k)
                if (owner_[i] == i && six_[k].key() == six_[i].key()) owner_[i] = k;
            prev_[i] = {prev_int_[i].get(), 1};
            cur_[i] = {cur_int_[i].get(), 1};
        }
    }
    /* The sums at x. */
    void start(i64 x) {
        for (int i = 0; i < 3; ++i) {
            if (owner_[i] != i) continue;
            direct(i, x, cur_[i]);
            prev_known_[i] = x - 2 < six_[i].lowest();
            set_zero(prev_[i].mag);
            prev_[i].sign = 1;
        }
    }
    /* From the sums at x to those at x + 2. */
    void advance(i64 x) {
        for (int i = 0; i < 3; ++i) {
            if (owner_[i] != i) continue;
            if (x == 0 || !prev_known_[i])
                direct(i, x + 2, prev_[i]);
            else
                six_[i].step(x, prev_[i], cur_[i], &prev_[i], a_.get(), b_.get());
            prev_known_[i] = true;
            std::swap(prev_[i], cur_[i]);
        }
    }
    const signed_sum &operator[](int i) const { return cur_[owner_[i]]; }

  private:
    std::array<six_j_in_x, 3> six_;
    Vec &first_, &last_;
    bigint_ws_t *ws_;
    int owner_[3];
    bool prev_known_[3];
    owned_int prev_int_[3], cur_int_[3], pos_, neg_, term_, a_, b_;
    signed_sum prev_[3], cur_[3];

    void direct(int i, i64 x, signed_sum &out) {
        six_[i].direct(x, &out, first_, last_, pos_.get(), neg_.get(), term_.get(), ws_);
    }
};

/* weight = weight * w(x+2) / w(x) for the weight w(x) = (x+1) L0 F_x: the
 * ratio of the three triangle coefficients and of 2x+1, seven small
 * factors over seven, multiplied in and divided out a word at a time (each
 * partial quotient an integer, as the whole is). */
void weight_step(const nine &a, i64 x, bigint_t *weight) {
    const i64 pairs[3][2] = {{a.j11, a.j33}, {a.j21, a.j32}, {a.j12, a.j23}};
    // Every factor is below 2^16, so four of them fit a word.
    uint64_t up[2] = {static_cast<uint64_t>(x + 3), 1}, down[2] = {static_cast<uint64_t>(x + 1), 1};
    for (const auto &[u, v] : pairs) {
        up[0] *= static_cast<uint64_t>((u - v + x) / 2 + 1);
        up[1] *= static_cast<uint64_t>((v - u + x) / 2 + 1);
        down[0] *= static_cast<uint64_t>((u + v - x) / 2);
        down[1] *= static_cast<uint64_t>((u + v + x) / 2 + 2);
    }
    for (uint64_t k : up) bigint_mul_u64(weight, weight, k);
    for (uint64_t k : down) bigint_div_u64_exact(weight, weight, k);
}

/* r = the product of four integers, paired so that the last product is
 * balanced; left and right are temporaries. */
void product_of_four(bigint_t *r, std::array<const bigint_t *, 4> f, bigint_t *left,
                     bigint_t *right, bigint_ws_t *ws) {
    std::sort(f.begin(), f.end(),
              [](const bigint_t *u, const bigint_t *v) { return u->len < v->len; });
    bigint_mul_ws(left, f[0], f[3], ws);
    bigint_mul_ws(right, f[1], f[2], ws);
    bigint_mul_ws(r, left, right, ws);
}

/* The terms (x+1) L0 F_x S1 S2 S3 of x = x_begin, x_begin + 2, ..., x_last
 * added to the totals (zero on entry), the sums along x and the weight
 * stepped by its ratio from one formed from primes. */
template <typename Vec, typename Lcm>
void add_terms_along_x(const nine &a, i64 x_begin, i64 x_last, const Lcm &lcm0, Vec &fx, Vec &first,
                       Vec &last, bigint_ws_t *ws, bigint_t *total_pos, bigint_t *total_neg) {
    sums_along_x<Vec> sums(a, first, last, ws);
    owned_int weight, left, right, prod;
    x_triads(fx, a, x_begin);
    set_word(weight.get(), static_cast<uint64_t>(x_begin + 1));
    mul_prime_powers(weight.get(), std::max(fx.len(), lcm0.len), ws,
                     [&](int k) { return fx[k] + lcm0[k]; });
    for (i64 x = x_begin;; x += 2) {
        poll_stop();
        if (x == x_begin)
            sums.start(x);
        else
            sums.advance(x - 2);
        if (!bigint_is_zero(sums[0].mag) && !bigint_is_zero(sums[1].mag) &&
            !bigint_is_zero(sums[2].mag)) {
            product_of_four(prod.get(), {weight.get(), sums[0].mag, sums[1].mag, sums[2].mag},
                            left.get(), right.get(), ws);
            bigint_t *total =
                sums[0].sign * sums[1].sign * sums[2].sign < 0 ? total_neg : total_pos;
            bigint_add(total, total, prod.get());
        }
        if (x == x_last) break;
        weight_step(a, x, weight.get());
    }
}

// The x range of a threaded evaluation is split into runs of at least
// RUN_MIN_X consecutive x, RUNS_PER_THREAD per thread, taken in turn so
// that the threads whose runs are cheaper take more of them.  Each run
// starts from direct sums, which at j = 2000 cost some 20% more time in
// all on 8 threads (nine equal j = 2000: 2.1 s on one thread, 0.34 s on 8).
constexpr i64 RUN_MIN_X = 4;
constexpr i64 RUNS_PER_THREAD = 4;

/* The work of a sum along x in word operations: its x times w^1.5 for
 * the word budget w of its largest factorial, as the products of a term
 * grow in Karatsuba's range (on one thread, nine equal j = 100 to 1000 take
 * 1.3 to 1.4 ns for each). */
i64 work_along_x(const plan &p, i64 count) {
    const auto words = static_cast<i64>(bigint_words_for_factorial(fact_arg(p.largest_factorial)));
    return count * words * static_cast<i64>(std::sqrt(static_cast<double>(words)));
}

/* The work below which no second thread pays, in the word operations of
 * work_along_x.  Measured on 15 cores: two threads break even with one at
 * nine equal j = 100 to 140 (work 0.2e6 to 0.49e6), where a started thread
 * (some 50 us), its runs' direct sums and threads running side by side
 * (up to 1.5 times slower each) eat what the second thread saves; from
 * j = 160 on (work 0.65e6) two to four threads take 0.8 of one's time or
 * less. */
constexpr i64 THREADS_MIN_WORK = 640000;

/* What one more thread costs beyond THREADS_MIN_WORK, in the same word
 * operations (some 140 us): on k threads a sum takes about
 * work / k + (k - 1) THREAD_COST, which falls from k to k + 1 threads
 * while work > k (k + 1) THREAD_COST.  Nine equal j = 160 take three
 * threads, j = 200 four, j = 348 eight, j = 573 fifteen. */
constexpr i64 THREAD_COST = 100000;

/* The threads, the calling one among them, that a sum along x of count x
 * and of the given work takes when up to threads are asked: no more than
 * the cores, than one per RUN_MIN_X x, nor than pay for themselves. */
i64 threads_that_pay(int threads, i64 count, i64 work) {
    if (threads <= 1 || work <= THREADS_MIN_WORK) return 1;
    static const i64 cores = std::max(std::thread::hardware_concurrency(), 1u);
    const i64 most = std::min({i64{threads}, cores, count / RUN_MIN_X});
    i64 k = 1;
    while (k < most && work > k * (k + 1) * THREAD_COST) ++k;
    return k;
}

/* The terms of all x added to the totals (zero on entry) on up to threads
 * threads, the calling one among them, fx, first and last its vectors: the
 * x range in runs summed along x each, the runs' totals added in their
 * order.  The totals are the integers of one run over the whole range. */
template <typename Lcm>
void add_terms_on_threads(int threads, const nine &a, const plan &p, const Lcm &lcm0, wide_vec &fx,
                          wide_vec &first, wide_vec &last, bigint_ws_t *ws, bigint_t *total_pos,
                          bigint_t *total_neg) {
    const i64 count = (a.xmax() - a.xmin()) / 2 + 1;
    const i64 workers = threads_that_pay(threads, count, work_along_x(p, count));
    if (workers <= 1) {
        add_terms_along_x(a, a.xmin(), a.xmax(), lcm0, fx, first, last, ws, total_pos, total_neg);
        return;
    }
    const i64 runs = std::min(RUNS_PER_THREAD * workers, count / RUN_MIN_X);
    const auto first_x = [&](i64 run) { return a.xmin() + 2 * (count * run / runs); };
    struct run_totals {
        owned_int pos, neg;
    };
    std::vector<run_totals> totals(static_cast<size_t>(runs));
    std::atomic<i64> next{0};
    // A thread's failure (stopped, out of memory) ends every thread's work.
    std::atomic<int> failure{0};
    const auto work = [&](auto &fx_, auto &first_, auto &last_, bigint_ws_t *ws_) {
        for (i64 r; failure.load(std::memory_order_relaxed) == 0 &&
                    (r = next.fetch_add(1, std::memory_order_relaxed)) < runs;) {
            run_totals &t = totals[static_cast<size_t>(r)];
            add_terms_along_x(a, first_x(r), first_x(r + 1) - 2, lcm0, fx_, first_, last_, ws_,
                              t.pos.get(), t.neg.get());
        }
    };
    // A thread that cannot be started leaves its runs to the others.  The
    // others stop and fail as the calling thread would.
    const inherited_requests requests = inherited_requests::of_this_thread();
    std::vector<std::thread> team;
    try {
        for (i64 k = 1; k < workers; ++k)
            team.emplace_back([&] {
                requests.apply();
                if (!guarded(false, [&] {
                        frame own(p, 5);
                        const wide_vectors v{own};
                        auto fx_ = v.vec(), first_ = v.vec(), last_ = v.vec();
                        work(fx_, first_, last_, own.ws());
                        return true;
                    }))
                    failure.store(take_failure(), std::memory_order_relaxed);
                tavrel_thread_cleanup();
            });
    } catch (const std::system_error &) {
    } catch (const std::bad_alloc &) {
    }
    try {
        work(fx, first, last, ws);
    } catch (...) {
        failure.store(-1, std::memory_order_relaxed); // the others take no further run
        for (std::thread &t : team) t.join();
        throw;
    }
    for (std::thread &t : team) t.join();
    if (const int s = failure.load(std::memory_order_relaxed)) throw call_failed{s};
    for (run_totals &t : totals) {
        bigint_add(total_pos, total_pos, t.pos.get());
        bigint_add(total_neg, total_neg, t.neg.get());
    }
}

/* The largest factorial argument of an evaluation whose six triads hold:
 * the x-free and the x-triads are all triads of the three 6j symbols, so it
 * is the largest last term of their Racah sums over the x range.  Once the
 * x-free triads fit the table, every j does, and the x range is short. */
i64 largest_factorial(const nine &a) {
    i64 largest = 0;
    for (const auto &t : a.triads()) largest = std::max(largest, ((t[0] + t[1] + t[2]) >> 1) + 1);
    const i64 xmin = a.xmin(), xmax = a.xmax();
    if (largest > MAX_FACTORIAL_ARG || xmax < xmin) return largest;
    // Each 6j's largest factorial, a minimum of sums that hold x or not,
    // grows with x: the last x of the range gives the largest.
    const i64 x = xmin + ((xmax - xmin) & ~i64{1});
    return std::max({largest, six_j_largest_factorial(a.j11, a.j21, a.j31, a.j32, a.j33, x),
                     six_j_largest_factorial(a.j11, a.j12, a.j13, a.j23, a.j33, x),
                     six_j_largest_factorial(a.j22, a.j21, a.j23, x, a.j12, a.j32)});
}

/* The sums along x pay from two x on once the factorials reach
 * ALONG_X_FACTORIALS!, in every vector form: on 2,400 random symbols with
 * two x or more and every 2j <= 60, this choice came within 0.8% of the
 * faster route in all, and within 1.6 times of it on each symbol (both
 * take about a microsecond there); on the 9j with nine equal j = 10 to 31
 * (compact vectors) the sums along x take 0.36 to 0.19 of the time of
 * three alternating sums per x, and beyond the compact vectors 0.22 to 0.15
 * (j = 40 to 1000).  The smaller symbols keep three sums per x, in words
 * while their terms fit. */
constexpr i64 ALONG_X_FACTORIALS = 40;
bool sums_along_x_pay(const plan &p, const nine &a) {
    return p.largest_factorial >= ALONG_X_FACTORIALS && a.xmax() > a.xmin();
}

/* The terms of every x by three alternating sums each, added to the totals
 * (zero on entry): the weight from primes, terms and totals in words while
 * they fit.  Where they all fit, sum and *sign are set to the difference
 * of the totals instead, and the result is true. */
template <typename Vec, typename Lcm>
bool add_terms_by_x(const nine &a, const Lcm &lcm0, triads_of_x<Vec> &fxs, Vec &fx, Vec &first,
                    Vec &last, frame &f, bigint_t *total_pos, bigint_t *total_neg, bigint_t *sum,
                    int *sign_of_sum) {
    int sign[3];
    bigint_t *sums[3] = {f.integer(), f.integer(), f.integer()};
    // A term, the weight times three sums, takes up to five budgets; the
    // sums themselves one.
    bigint_t *prod = f.integer(5), *weight = f.integer(5);
    bigint_t *pos = f.integer(), *neg = f.integer(), *term = f.integer();
    // The totals of the terms that fit two words, added to the big ones once.
    u128 small_totals[2] = {0, 0};
    bool big = false; // some term left them
    for (i64 x = a.xmin(), last_x = a.xmax(); x <= last_x; x += 2) {
        poll_stop();
        fxs.get(fx, x, false);
        three_sums(a, x, sums, sign, first, last, pos, neg, term, f.ws());
        if (sums[0]->len == 0 || sums[1]->len == 0 || sums[2]->len == 0) continue;
        const bool negative = sign[0] * sign[1] * sign[2] < 0;
        // (X+1) L0 F_x, an integer by the choice of L0.
        const int span = std::max(fx.len(), lcm0.len);
        const auto exponent = [&](int k) { return fx[k] + lcm0[k]; };
        if (u128 t, total; term_in_words(x + 1, span, exponent, sums, &t) &&
                           !__builtin_add_overflow(small_totals[negative], t, &total)) {
            small_totals[negative] = total;
            continue;
        }
        big = true;
        set_word(weight, static_cast<uint64_t>(x + 1));
        mul_prime_powers(weight, span, f.ws(), exponent);
        bigint_mul_ws(prod, weight, sums[0], f.ws());
        bigint_mul_ws(weight, prod, sums[1], f.ws());
        bigint_mul_ws(prod, weight, sums[2], f.ws());
        bigint_t *total = negative ? total_neg : total_pos;
        bigint_add(total, total, prod);
    }
    if (!big) {
        const bool negative = small_totals[1] > small_totals[0];
        set_u128(sum,
                 negative ? small_totals[1] - small_totals[0] : small_totals[0] - small_totals[1]);
        *sign_of_sum = negative ? -1 : 1;
        return true;
    }
    for (int i = 0; i < 2; ++i) {
        set_u128(prod, small_totals[i]);
        bigint_t *total = i ? total_neg : total_pos;
        bigint_add(total, total, prod);
    }
    return false;
}

/* Algorithm: 9j = sum over x of (-1)^2x (2x+1) {j11 j21 j31; j32 j33 x}
 * {j11 j12 j13; j23 j33 x} {j22 j21 j23; x j12 j32}.  The six x-free
 * triangle coefficients form the square-root prefactor; the three x-triads
 * occur twice each and enter every term rationally as F_x.  The 6j sums
 * are integers, so the common denominator L0 is that of the F_x, found by
 * a first pass over x; a second adds the integer terms
 * (X+1) L0 F_x S1 S2 S3, with the sums along x or three alternating sums
 * per x. */
template <typename Vectors>
void wigner9j_with(const nine &a, const plan &p, int threads, Vectors v, tavrel_exact_t *out,
                   frame &f) {
    const auto triads = a.triads();
    auto pre = v.vec(), fx = v.vec(), first = v.vec(), last = v.vec();
    auto &&lcm0 = v.lcm();
    pre.zero();
    for (int i : {3, 2, 0, 5, 1, 4}) // column 1, row 3, row 1, column 3, row 2, column 2
        mul_triangle(pre, triads[i][0], triads[i][1], triads[i][2]);

    triads_of_x<decltype(fx)> fxs(a);
    for (i64 x = a.xmin(), last_x = a.xmax(); x <= last_x; x += 2) {
        fxs.get(fx, x, true);
        lcm0.template raise<-1>(fx);
    }

    // The totals of the positive and of the negative terms, up to five budgets each.
    bigint_t *total_pos = f.integer(5), *total_neg = f.integer(5);
    set_zero(total_pos);
    set_zero(total_neg);
    bool summed = false; // out's sum set from two-word totals
    if (!sums_along_x_pay(p, a))
        summed = add_terms_by_x(a, lcm0, fxs, fx, first, last, f, total_pos, total_neg, &out->sum,
                                &out->sum_sign);
    else if constexpr (std::is_same_v<Vectors, wide_vectors>)
        add_terms_on_threads(threads, a, p, lcm0, fx, first, last, f.ws(), total_pos, total_neg);
    else { // too little work in the compact forms for a second thread to pay
        TAVREL_ASSERT(work_along_x(p, (a.xmax() - a.xmin()) / 2 + 1) <= THREADS_MIN_WORK);
        add_terms_along_x(a, a.xmin(), a.xmax(), lcm0, fx, first, last, f.ws(), total_pos,
                          total_neg);
    }
    if (!summed) out->sum_sign = bigint_sub_signed(&out->sum, total_pos, total_neg);
    set_sqrt_prefactor<true>(out, pre, f.ws());
    mul_prime_powers(&out->den, lcm0.len, f.ws(), [&](int k) { return lcm0[k]; });
}

/* The triads of the symbol ORed, as triad_sums_or: one branch rejects it. */
[[gnu::always_inline]] inline i64 triads_or(const nine &a) {
    return triad_sums_or(a.j11, a.j12, a.j13) | triad_sums_or(a.j21, a.j22, a.j23) |
           triad_sums_or(a.j31, a.j32, a.j33) | triad_sums_or(a.j11, a.j21, a.j31) |
           triad_sums_or(a.j12, a.j22, a.j32) | triad_sums_or(a.j13, a.j23, a.j33);
}

/* A symbol whose factorials reach at most WORD_FACTORIALS!, from its words
 * without an exact value: *v = round(words) on the words the exact path
 * sets, R{} for a symbol that vanishes, or false where a term, a total or a
 * field leaves its words, for that path.  The words: the sum, over x, of
 * (x+1) L0 F_x times the three 6j sums; num = sqrt_num = 1; den the
 * prefactor's times L0 = lcm 1/F_x. */
template <typename R, typename Round>
[[gnu::always_inline]] inline bool nine_j_from_words(const nine &a, R *v, Round round) {
    *v = R{};
    if (breaks_a_triad(triads_or(a))) return true;
    TAVREL_ASSERT(largest_factorial(a) <= WORD_FACTORIALS); // the route's choice
    const i64 xmin = a.xmin(), xmax = a.xmax();
    // Within the words every doubled j is at most 32, and so is the x range.
    TAVREL_ASSERT(xmax < xmin || (xmax - xmin) / 2 <= WORD_FACTORIALS);
    const byte_lanes pre =
        triangle_exponents(a.j11, a.j12, a.j13) + triangle_exponents(a.j21, a.j22, a.j23) +
        triangle_exponents(a.j31, a.j32, a.j33) + triangle_exponents(a.j11, a.j21, a.j31) +
        triangle_exponents(a.j12, a.j22, a.j32) + triangle_exponents(a.j13, a.j23, a.j33);
    byte_lanes fx[WORD_FACTORIALS + 1];
    ubyte_lanes lcm0{}; // of the 1 / F_x, whose exponents are all >= 0
    for (i64 x = xmin; x <= xmax; x += 2) {
        byte_lanes &f = fx[(x - xmin) / 2];
        f = triangle_exponents(a.j11, a.j33, x) + triangle_exponents(a.j21, a.j32, x) +
            triangle_exponents(a.j12, a.j23, x);
        const auto inverse = reinterpret_cast<ubyte_lanes>(-f);
        lcm0 = lcm0 > inverse ? lcm0 : inverse;
    }
    uint64_t p[4], L0, den;
    const byte_words l = words_of(lcm0);
    if (!split_byte_exponents<true>(pre, p) || !words_power_product(l.lo, l.hi, &L0) ||
        __builtin_mul_overflow(p[1], L0, &den))
        return false;
    u128 totals[2] = {0, 0}; // of the positive and of the negative terms
    for (i64 x = xmin; x <= xmax; x += 2) {
        const racah_6j_range r[3] = {{a.j11, a.j21, a.j31, a.j32, a.j33, x},
                                     {a.j11, a.j12, a.j13, a.j23, a.j33, x},
                                     {a.j22, a.j21, a.j23, x, a.j12, a.j32}};
        u128 sums[3];
        int sign = 1;
        for (int i = 0; i < 3; ++i)
            sign *= six_j_sum_in_words(r[i].alpha, r[i].beta, r[i].tmin, r[i].tmax, &sums[i]);
        // (x+1) L0 F_x, an integer by the choice of L0.
        const byte_words e = words_of(reinterpret_cast<ubyte_lanes>(fx[(x - xmin) / 2]) + lcm0);
        uint64_t weight;
        u128 term;
        if (!words_power_product(e.lo, e.hi, &weight) ||
            __builtin_mul_overflow(u128{weight}, static_cast<uint64_t>(x + 1), &term) ||
            __builtin_mul_overflow(term, sums[0], &term) ||
            __builtin_mul_overflow(term, sums[1], &term) ||
            __builtin_mul_overflow(term, sums[2], &term) ||
            __builtin_add_overflow(totals[sign < 0], term, &totals[sign < 0]))
            return false;
    }
    const bool negative = totals[1] > totals[0];
    const u128 sum = negative ? totals[1] - totals[0] : totals[0] - totals[1];
    if (sum >> 64 != 0) return false;
    // A zero sum rounds to +0, as the exact value's conversion gives it.
    if (sum != 0)
        *v = round(exact_words{static_cast<uint64_t>(sum), 1, den, 1, p[3],
                               (negative ? -1 : 1) * a.phase()});
    return true;
}

/* The factorial bound takes x at its top; the budget follows it, as the
 * 3j's does its (J + 1)!. */
plan plan_9j(const nine &a) {
    plan p;
    const i64 total = a.j11 + a.j12 + a.j13 + a.j21 + a.j22 + a.j23 + a.j31 + a.j32 + a.j33;
    p.factorial_bound = (total + 2 * a.xmax()) / 2 + 1;
    if (!triads_hold(a.triads())) return p;
    return evaluation_plan(p, largest_factorial(a), 0, p.factorial_bound + 4);
}

/* {j11 j12 j13; j21 j22 j23; j31 j32 j33}, its sum over x on up to
 * `threads` threads. */
struct nine_j {
    static constexpr const family_info &info = families::wigner9j;
    using args = family_args<9>;
    static constexpr bool over_sqrt_pi = false;
    int threads = 1;

    static nine symbol(const args &a) {
        return {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]};
    }
    static plan plan_of(const args &a) { return plan_9j(symbol(a)); }
    /* A symbol that breaks a triad is the words' zero at once, before its
     * largest factorial is formed. */
    [[gnu::always_inline]] static route route_of(const args &a) {
        const nine s = symbol(a);
        return breaks_a_triad(triads_or(s)) || largest_factorial(s) <= WORD_FACTORIALS
                   ? route::words
                   : route::exact;
    }
    template <typename R, typename Round>
    [[gnu::always_inline]] static bool words(const args &a, R *out, Round round) {
        return nine_j_from_words(symbol(a), out, round);
    }
    void exact(const args &a, const plan &p, tavrel_exact_t *out) const {
        const nine s = symbol(a);
        if (exact_words w; nonzero_words(*this, a, &w)) return set_exact_words(out, w, s.phase());
        out->phase = s.phase();
        frame f(p, 5);
        f.reserve(out, 0, 5);
        on_vectors(p, f, [&](auto v) { wigner9j_with(s, p, threads, v, out, f); });
    }
};

/* X(j1 j2 j12; j3 j4 j34; j13 j24 J)
 *   = sqrt((2j12+1)(2j34+1)(2j13+1)(2j24+1)) {j1 j2 j12; j3 j4 j34; j13 j24 J}. */
struct fano_x_coefficient {
    static constexpr const family_info &info = families::fano_x;
    using args = family_args<9>;
    static constexpr bool over_sqrt_pi = false;
    // The positions of j12, j34, j13 and j24, whose multiplicities multiply in.
    static constexpr int multiplicities[4] = {2, 5, 6, 7};

    static plan plan_of(const args &a) { return nine_j::plan_of(a); }
    [[gnu::always_inline]] static route route_of(const args &a) { return nine_j::route_of(a); }
    template <typename R, typename Round>
    [[gnu::always_inline]] static bool words(const args &a, R *out, Round round) {
        exact_words w;
        if (!nine_j::words(a, &w, [](const exact_words &x) { return x; })) return false;
        if (w.sum != 0)
            for (int i : multiplicities)
                if (!mul_sqrt_int_words(&w, a[i] + 1)) return false;
        *out = w.sum != 0 ? round(w) : R{};
        return true;
    }
    // A non-zero 9j keeps every argument far below the int range.
    static void exact(const args &a, const plan &p, tavrel_exact_t *out) {
        nine_j{}.exact(a, p, out);
        for (int i : multiplicities) tavrel_exact_mul_sqrt_int(out, a[i] + 1);
    }
};

} // namespace

TAVREL_ENTRY_POINTS(wigner9j, 9, nine_j)
TAVREL_THREADS_ENTRY_POINTS(wigner9j, 9, nine_j)
TAVREL_ENTRY_POINTS(fano_x, 9, fano_x_coefficient)
