// tavrel.hpp: the C++ interface, header-only over the C ABI of tavrel.h.
//
// Needs C++17; with C++20's std::span the batches also take spans.  Angular
// momenta and projections are tavrel::spin values (an int j converts
// implicitly, tavrel::spin::half(n) is n/2), the precision is a template
// argument (float, double by default, or long double), and arguments beyond
// the library's prime table throw std::domain_error, decided by the C limit
// tests before anything is evaluated, with the Python package's message.
// Each family's functions are written by tools/gen_interfaces.py from
// src/families.inc, and the rows' from src/rows.inc, between the markers
// below; the rest is by hand.
#ifndef TAVREL_HPP
#define TAVREL_HPP

#include "tavrel_arithmetic.h"

#include <climits>
#include <complex>
#include <cstddef>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#if __has_include(<version>)
#include <version>
#endif
#if defined(__cpp_lib_span) && __cpp_lib_span >= 202002L
#include <span>
#define TAVREL_HPP_SPAN 1
#endif

namespace tavrel {

// An angular momentum or projection, held as the int 2j so that half-integers
// are exact.
class spin {
  public:
    constexpr spin() noexcept : twice_(0) {}
    // The integer j; throws std::overflow_error if 2j does not fit an int.
    template <class Int,
              std::enable_if_t<std::is_integral_v<Int> && !std::is_same_v<Int, bool>, int> = 0>
    constexpr spin(Int j) : twice_(doubled(j)) {}
    // A floating-point j would be truncated: 0.5 is spin::half(1).
    template <class Float, std::enable_if_t<std::is_floating_point_v<Float>, int> = 0>
    spin(Float) = delete;

    // n/2, for half-integers: spin::half(3) is 3/2.
    static constexpr spin half(int n) noexcept { return spin(n, from_twice{}); }

    // 2j, the form the C functions take.
    constexpr int twice() const noexcept { return twice_; }
    constexpr double value() const noexcept { return twice_ / 2.0; }

    // -m; -spin::half(INT_MIN) is not representable and is left undefined.
    constexpr spin operator-() const noexcept { return spin(-twice_, from_twice{}); }

    friend constexpr bool operator==(spin a, spin b) noexcept { return a.twice_ == b.twice_; }
    friend constexpr bool operator!=(spin a, spin b) noexcept { return a.twice_ != b.twice_; }
    friend constexpr bool operator<(spin a, spin b) noexcept { return a.twice_ < b.twice_; }
    friend constexpr bool operator<=(spin a, spin b) noexcept { return a.twice_ <= b.twice_; }
    friend constexpr bool operator>(spin a, spin b) noexcept { return a.twice_ > b.twice_; }
    friend constexpr bool operator>=(spin a, spin b) noexcept { return a.twice_ >= b.twice_; }

  private:
    struct from_twice {};
    constexpr spin(int twice, from_twice) noexcept : twice_(twice) {}

    template <class Int> static constexpr bool doubled_fits(Int j) noexcept {
        if constexpr (std::is_signed_v<Int>)
            return j >= INT_MIN / 2 && j <= INT_MAX / 2;
        else
            return static_cast<unsigned long long>(j) <= INT_MAX / 2;
    }

    template <class Int> static constexpr int doubled(Int j) {
        if (!doubled_fits(j))
            throw std::overflow_error(
                "tavrel: an angular momentum is too large: twice its value must fit a 32-bit int");
        return 2 * static_cast<int>(j);
    }

    int twice_;
};

namespace detail {

template <class Real>
inline constexpr bool is_precision = std::is_same_v<Real, float> || std::is_same_v<Real, double> ||
                                     std::is_same_v<Real, long double>;

} // namespace detail

// The exact value phase * sum_sign * sum * (num/den) * sqrt(sqrt_num/sqrt_den)
// of a coefficient, owning its big integers.
class exact {
  public:
    exact() noexcept { tavrel_exact_init(&x_); }
    ~exact() { tavrel_exact_free(&x_); }

    exact(const exact &other) : exact() { copy_from(other.x_); }
    exact(exact &&other) noexcept : x_(other.x_) { tavrel_exact_init(&other.x_); }
    exact &operator=(const exact &other) {
        if (this != &other) copy_from(other.x_);
        return *this;
    }
    exact &operator=(exact &&other) noexcept {
        std::swap(x_, other.x_);
        return *this;
    }

    bool is_zero() const noexcept { return x_.is_zero || bigint_is_zero(&x_.sum); }
    // -1, 0 or 1.
    int sign() const noexcept { return is_zero() ? 0 : x_.sum_sign * x_.phase; }

    // The value rounded as the coefficient functions round it, with their
    // bits (for the Gaunt coefficients, before their division by sqrt(pi)).
    template <class Real = double> Real value() const {
        static_assert(detail::is_precision<Real>,
                      "tavrel: the precision is float, double or long double");
        if constexpr (std::is_same_v<Real, float>)
            return tavrel_exact_to_float(&x_);
        else if constexpr (std::is_same_v<Real, double>)
            return tavrel_exact_to_double(&x_);
        else
            return tavrel_exact_to_long_double(&x_);
    }

    // The C record, for the bigint_* functions; valid while *this lives.
    const tavrel_exact_t &c() const noexcept { return x_; }
    tavrel_exact_t *c_ptr() noexcept { return &x_; }

  private:
    void copy_from(const tavrel_exact_t &o) {
        bigint_copy(&x_.sum, &o.sum);
        bigint_copy(&x_.num, &o.num);
        bigint_copy(&x_.den, &o.den);
        bigint_copy(&x_.sqrt_num, &o.sqrt_num);
        bigint_copy(&x_.sqrt_den, &o.sqrt_den);
        x_.sum_sign = o.sum_sign;
        x_.phase = o.phase;
        x_.is_zero = o.is_zero;
    }

    tavrel_exact_t x_;
};

// Arguments of a batch beyond the prime table: the scalar functions' message,
// and the index of the first such tuple.
class batch_limit_error : public std::domain_error {
  public:
    batch_limit_error(const std::string &message, std::size_t index)
        : std::domain_error(message), index_(index) {}
    std::size_t index() const noexcept { return index_; }

  private:
    std::size_t index_;
};

// A batch stopped by the calling thread's stop flag
// (tavrel_batch_set_stop_flag) before its end; its results are partly written.
class batch_stopped : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

namespace detail {

// The library's message for a verdict of the limit tests.
inline std::string limit_message(int verdict) {
    std::string message(::tavrel_limit_message(verdict, nullptr, 0), '\0');
    ::tavrel_limit_message(verdict, message.data(), message.size() + 1);
    return message;
}

template <class Real>
using batch_fn = int (*)(const int *, std::size_t, Real *, int, std::size_t *);

// A coefficient's C functions of one rounding method, one per precision.
template <class... Ints> struct roundings {
    float (*as_float)(Ints...);
    double (*as_double)(Ints...);
    long double (*as_long)(Ints...);

    template <class Real> Real call(Ints... twice) const {
        static_assert(is_precision<Real>, "tavrel: the precision is float, double or long double");
        if constexpr (std::is_same_v<Real, float>)
            return as_float(twice...);
        else if constexpr (std::is_same_v<Real, double>)
            return as_double(twice...);
        else
            return as_long(twice...);
    }
};

// A coefficient's C batch functions of one rounding method; suffix names
// them in the messages.
struct batch_roundings {
    const char *suffix;
    batch_fn<float> as_float;
    batch_fn<double> as_double;
    batch_fn<long double> as_long;
};

// One coefficient's C functions; Ints is its list of doubled arguments.
template <class... Ints> struct family {
    const char *name;
    int (*exceeds)(Ints...);
    int (*max_factorial_fn)(Ints...);
    void (*exact_fn)(Ints..., tavrel_exact_t *);
    roundings<Ints...> fixed_sequence;    // <name>_f, <name>, <name>_l
    roundings<Ints...> correctly_rounded; // <name>_cr_f, <name>_cr, <name>_cr_l
    batch_roundings fixed_batch;          // tavrel_<name>_batch_f, ...
    batch_roundings correctly_rounded_batch;

    static constexpr std::size_t arity = sizeof...(Ints);

    template <class... Spins> int exceeds_limits(Spins... s) const { return exceeds(s.twice()...); }

    template <class... Spins> int max_factorial(Spins... s) const {
        return max_factorial_fn(s.twice()...);
    }

    template <class... Spins> void check(Spins... s) const {
        if (const int verdict = exceeds_limits(s...))
            throw std::domain_error(limit_message(verdict));
    }

    template <class Real, class... Spins> Real value(Spins... s) const {
        check(s...);
        return fixed_sequence.template call<Real>(s.twice()...);
    }

    template <class Real, class... Spins> Real value_cr(Spins... s) const {
        check(s...);
        return correctly_rounded.template call<Real>(s.twice()...);
    }

    template <class... Spins> tavrel::exact exact(Spins... s) const {
        check(s...);
        tavrel::exact x;
        exact_fn(s.twice()..., x.c_ptr());
        return x;
    }

    // The forms on up to `threads` threads: the same arguments, then the count.
    template <class Real, class... Spins>
    Real threaded(const roundings<Ints..., int> &rounding, int threads, Spins... s) const {
        check(s...);
        return rounding.template call<Real>(s.twice()..., threads);
    }

    template <class... Spins>
    tavrel::exact exact_threaded(void (*fn)(Ints..., int, tavrel_exact_t *), int threads,
                                 Spins... s) const {
        check(s...);
        tavrel::exact x;
        fn(s.twice()..., threads, x.c_ptr());
        return x;
    }

    template <class Real> void batch(const int *args, std::size_t n, Real *out, int threads) const {
        run(fixed_batch, args, n, out, threads);
    }

    template <class Real>
    void batch_cr(const int *args, std::size_t n, Real *out, int threads) const {
        run(correctly_rounded_batch, args, n, out, threads);
    }

#ifdef TAVREL_HPP_SPAN
    template <class Real, std::size_t Extent>
    void batch(std::span<const int> args, std::span<Real, Extent> out, int threads) const {
        run(fixed_batch, args, out, threads);
    }

    template <class Real, std::size_t Extent>
    void batch_cr(std::span<const int> args, std::span<Real, Extent> out, int threads) const {
        run(correctly_rounded_batch, args, out, threads);
    }
#endif

  private:
    template <class Real>
    void run(const batch_roundings &fns, const int *args, std::size_t n, Real *out,
             int threads) const {
        static_assert(is_precision<Real>, "tavrel: the precision is float, double or long double");
        std::size_t first_bad = 0;
        int status;
        if constexpr (std::is_same_v<Real, float>)
            status = fns.as_float(args, n, out, threads, &first_bad);
        else if constexpr (std::is_same_v<Real, double>)
            status = fns.as_double(args, n, out, threads, &first_bad);
        else
            status = fns.as_long(args, n, out, threads, &first_bad);
        if (status == TAVREL_BATCH_INVALID)
            throw std::invalid_argument(std::string("tavrel: ") + name + fns.suffix +
                                        ": threads must be non-negative, and args and out "
                                        "not null");
        if (status == TAVREL_BATCH_STOPPED)
            throw batch_stopped(std::string("tavrel: ") + name + fns.suffix +
                                ": stopped by its stop flag");
        if (status == TAVREL_BATCH_OUT_OF_MEMORY) throw std::bad_alloc();
        if (status != 0) throw batch_limit_error(limit_message(status), first_bad);
    }

#ifdef TAVREL_HPP_SPAN
    template <class Real, std::size_t Extent>
    void run(const batch_roundings &fns, std::span<const int> args, std::span<Real, Extent> out,
             int threads) const {
        if (args.size() != arity * out.size())
            throw std::invalid_argument(std::string("tavrel: ") + name + fns.suffix +
                                        ": args must hold " + std::to_string(arity) +
                                        " ints for each result");
        run(fns, args.data(), out.size(), out.data(), threads);
    }
#endif
};

// A dense block of 3j or Clebsch-Gordan coefficients (C's tavrel_*_block):
// probe is one element of the block, whose limits are the block's (they
// depend on the momenta alone), tested before the block is allocated.
template <class Probe>
std::vector<double> block(const char *name, int (*fill)(int, int, int, double *), Probe probe,
                          spin j1, spin j2, spin j3) {
    const int t1 = j1.twice(), t2 = j2.twice(), t3 = j3.twice();
    if (t1 < 0 || t2 < 0 || t3 < 0)
        throw std::domain_error(std::string("tavrel: ") + name +
                                ": the momenta must be non-negative");
    if (const int verdict = probe(t1, t2, t3)) throw std::domain_error(limit_message(verdict));
    const std::size_t n1 = static_cast<std::size_t>(t1) + 1, n2 = static_cast<std::size_t>(t2) + 1,
                      n3 = static_cast<std::size_t>(t3) + 1;
    if (n2 * n3 / n3 != n2 || n1 * (n2 * n3) / (n2 * n3) != n1)
        throw std::length_error(std::string("tavrel: ") + name + ": the block is too large");
    std::vector<double> out(n1 * n2 * n3);
    if (const int status = fill(t1, t2, t3, out.data())) {
        if (status == TAVREL_BATCH_INVALID)
            throw std::length_error(std::string("tavrel: ") + name + ": the block is too large");
        if (status == TAVREL_BATCH_OUT_OF_MEMORY) throw std::bad_alloc();
        if (status == TAVREL_BATCH_STOPPED)
            throw batch_stopped(std::string("tavrel: ") + name + ": stopped by its stop flag");
        throw std::domain_error(limit_message(status));
    }
    return out;
}

// A block turned into the real harmonics' basis in place
// (C's tavrel_*_block_to_real).
inline void block_to_real(const char *name, int (*turn)(int, int, int, double *), spin l1, spin l2,
                          spin l3, std::vector<double> &block) {
    const int t1 = l1.twice(), t2 = l2.twice(), t3 = l3.twice();
    const bool integers =
        t1 >= 0 && t2 >= 0 && t3 >= 0 && t1 % 2 == 0 && t2 % 2 == 0 && t3 % 2 == 0;
    if (!integers)
        throw std::domain_error(std::string("tavrel: ") + name +
                                ": the degrees must be non-negative integers");
    const std::size_t size = (static_cast<std::size_t>(t1) + 1) *
                             (static_cast<std::size_t>(t2) + 1) *
                             (static_cast<std::size_t>(t3) + 1);
    if (block.size() != size)
        throw std::invalid_argument(std::string("tavrel: ") + name + ": the block must hold " +
                                    std::to_string(size) + " doubles");
    if (turn(t1, t2, t3, block.data()) != 0)
        throw std::invalid_argument(std::string("tavrel: ") + name + ": not a block of degrees");
}

} // namespace detail

// Each coefficient, with the Python package's argument order:
//   <name><Real>(...)          the library's fixed sequence of roundings from
//                              the exact value (the C function's bits);
//   <name>_cr<Real>(...)       the exact value rounded to nearest, ties to even
//                              (the Gaunt coefficients' including 1/sqrt(pi));
//   <name>_exact(...)          the exact value; as in C, those of the Gaunt
//                              coefficients are sqrt(pi) times the integral;
//   <name>_exceeds_limits(...) the C verdict, 0 or TAVREL_LIMIT_*, throwing
//                              nothing; <name>_max_factorial(...) likewise;
//   <name>_threads, <name>_cr_threads, <name>_exact_threads, for the families
//                              with them: on up to `threads` threads, the
//                              bits and exact fields of one thread;
//   <name>_batch(args, n, out, threads = 0), <name>_batch_cr(...): n tuples
//                              of doubled ints, one after another in the
//                              argument order, into out[0..n), with the
//                              scalar functions' bits; threads as in tavrel.h
//                              (0: up to one per core).  With C++20 they also
//                              take a span of ints and any contiguous range
//                              of results.
// Arguments beyond the prime table throw std::domain_error, a batch's
// batch_limit_error (its index() is the first such tuple), before anything
// is computed; bad batch sizes throw std::invalid_argument, and a batch
// stopped by the thread's stop flag (tavrel_batch_set_stop_flag)
// batch_stopped.

// ---- generated from src/families.inc by tools/gen_interfaces.py: do not edit ----
// clang-format off
namespace detail {

inline constexpr family<int, int, int, int, int, int> wigner3j_family{
    "wigner3j", ::wigner3j_exceeds_limits, ::wigner3j_max_factorial, ::wigner3j_exact,
    {::wigner3j_f, ::wigner3j, ::wigner3j_l},
    {::wigner3j_cr_f, ::wigner3j_cr, ::wigner3j_cr_l},
    {"_batch", ::tavrel_wigner3j_batch_f, ::tavrel_wigner3j_batch, ::tavrel_wigner3j_batch_l},
    {"_batch_cr", ::tavrel_wigner3j_batch_cr_f, ::tavrel_wigner3j_batch_cr,
     ::tavrel_wigner3j_batch_cr_l}};
inline constexpr family<int, int, int, int, int, int> wigner6j_family{
    "wigner6j", ::wigner6j_exceeds_limits, ::wigner6j_max_factorial, ::wigner6j_exact,
    {::wigner6j_f, ::wigner6j, ::wigner6j_l},
    {::wigner6j_cr_f, ::wigner6j_cr, ::wigner6j_cr_l},
    {"_batch", ::tavrel_wigner6j_batch_f, ::tavrel_wigner6j_batch, ::tavrel_wigner6j_batch_l},
    {"_batch_cr", ::tavrel_wigner6j_batch_cr_f, ::tavrel_wigner6j_batch_cr,
     ::tavrel_wigner6j_batch_cr_l}};
inline constexpr family<int, int, int, int, int, int, int, int, int> wigner9j_family{
    "wigner9j", ::wigner9j_exceeds_limits, ::wigner9j_max_factorial, ::wigner9j_exact,
    {::wigner9j_f, ::wigner9j, ::wigner9j_l},
    {::wigner9j_cr_f, ::wigner9j_cr, ::wigner9j_cr_l},
    {"_batch", ::tavrel_wigner9j_batch_f, ::tavrel_wigner9j_batch, ::tavrel_wigner9j_batch_l},
    {"_batch_cr", ::tavrel_wigner9j_batch_cr_f, ::tavrel_wigner9j_batch_cr,
     ::tavrel_wigner9j_batch_cr_l}};
inline constexpr roundings<int, int, int, int, int, int, int, int, int, int>
    wigner9j_threads_fixed{
        ::wigner9j_threads_f, ::wigner9j_threads, ::wigner9j_threads_l};
inline constexpr roundings<int, int, int, int, int, int, int, int, int, int>
    wigner9j_threads_cr{
        ::wigner9j_cr_threads_f, ::wigner9j_cr_threads, ::wigner9j_cr_threads_l};
inline constexpr family<int, int, int, int, int, int> clebsch_gordan_family{
    "clebsch_gordan", ::clebsch_gordan_exceeds_limits, ::clebsch_gordan_max_factorial,
    ::clebsch_gordan_exact,
    {::clebsch_gordan_f, ::clebsch_gordan, ::clebsch_gordan_l},
    {::clebsch_gordan_cr_f, ::clebsch_gordan_cr, ::clebsch_gordan_cr_l},
    {"_batch", ::tavrel_clebsch_gordan_batch_f, ::tavrel_clebsch_gordan_batch,
     ::tavrel_clebsch_gordan_batch_l},
    {"_batch_cr", ::tavrel_clebsch_gordan_batch_cr_f, ::tavrel_clebsch_gordan_batch_cr,
     ::tavrel_clebsch_gordan_batch_cr_l}};
inline constexpr family<int, int, int, int, int, int> racah_w_family{
    "racah_w", ::racah_w_exceeds_limits, ::racah_w_max_factorial, ::racah_w_exact,
    {::racah_w_f, ::racah_w, ::racah_w_l},
    {::racah_w_cr_f, ::racah_w_cr, ::racah_w_cr_l},
    {"_batch", ::tavrel_racah_w_batch_f, ::tavrel_racah_w_batch, ::tavrel_racah_w_batch_l},
    {"_batch_cr", ::tavrel_racah_w_batch_cr_f, ::tavrel_racah_w_batch_cr,
     ::tavrel_racah_w_batch_cr_l}};
inline constexpr family<int, int, int, int, int, int, int, int, int> fano_x_family{
    "fano_x", ::fano_x_exceeds_limits, ::fano_x_max_factorial, ::fano_x_exact,
    {::fano_x_f, ::fano_x, ::fano_x_l},
    {::fano_x_cr_f, ::fano_x_cr, ::fano_x_cr_l},
    {"_batch", ::tavrel_fano_x_batch_f, ::tavrel_fano_x_batch, ::tavrel_fano_x_batch_l},
    {"_batch_cr", ::tavrel_fano_x_batch_cr_f, ::tavrel_fano_x_batch_cr,
     ::tavrel_fano_x_batch_cr_l}};
inline constexpr family<int, int, int, int, int, int> gaunt_family{
    "gaunt", ::gaunt_exceeds_limits, ::gaunt_max_factorial, ::gaunt_exact,
    {::gaunt_f, ::gaunt, ::gaunt_l},
    {::gaunt_cr_f, ::gaunt_cr, ::gaunt_cr_l},
    {"_batch", ::tavrel_gaunt_batch_f, ::tavrel_gaunt_batch, ::tavrel_gaunt_batch_l},
    {"_batch_cr", ::tavrel_gaunt_batch_cr_f, ::tavrel_gaunt_batch_cr, ::tavrel_gaunt_batch_cr_l}};
inline constexpr family<int, int, int, int, int, int> gaunt_real_family{
    "gaunt_real", ::gaunt_real_exceeds_limits, ::gaunt_real_max_factorial, ::gaunt_real_exact,
    {::gaunt_real_f, ::gaunt_real, ::gaunt_real_l},
    {::gaunt_real_cr_f, ::gaunt_real_cr, ::gaunt_real_cr_l},
    {"_batch", ::tavrel_gaunt_real_batch_f, ::tavrel_gaunt_real_batch, ::tavrel_gaunt_real_batch_l},
    {"_batch_cr", ::tavrel_gaunt_real_batch_cr_f, ::tavrel_gaunt_real_batch_cr,
     ::tavrel_gaunt_real_batch_cr_l}};

} // namespace detail

// Wigner 3j symbol (j1 j2 j3; m1 m2 m3).
template <class Real = double>
Real wigner3j(spin j1, spin j2, spin j3, spin m1, spin m2, spin m3) {
    return detail::wigner3j_family.value<Real>(j1, j2, j3, m1, m2, m3);
}
template <class Real = double>
Real wigner3j_cr(spin j1, spin j2, spin j3, spin m1, spin m2, spin m3) {
    return detail::wigner3j_family.value_cr<Real>(j1, j2, j3, m1, m2, m3);
}
inline exact wigner3j_exact(spin j1, spin j2, spin j3, spin m1, spin m2, spin m3) {
    return detail::wigner3j_family.exact(j1, j2, j3, m1, m2, m3);
}
inline int wigner3j_exceeds_limits(spin j1, spin j2, spin j3, spin m1, spin m2, spin m3) {
    return detail::wigner3j_family.exceeds_limits(j1, j2, j3, m1, m2, m3);
}
inline int wigner3j_max_factorial(spin j1, spin j2, spin j3, spin m1, spin m2, spin m3) {
    return detail::wigner3j_family.max_factorial(j1, j2, j3, m1, m2, m3);
}
template <class Real>
void wigner3j_batch(const int *args, std::size_t n, Real *out, int threads = 0) {
    detail::wigner3j_family.batch(args, n, out, threads);
}
#ifdef TAVREL_HPP_SPAN
template <class Out>
void wigner3j_batch(std::span<const int> args, Out &&out, int threads = 0) {
    detail::wigner3j_family.batch(args, std::span(out), threads);
}
#endif
template <class Real>
void wigner3j_batch_cr(const int *args, std::size_t n, Real *out, int threads = 0) {
    detail::wigner3j_family.batch_cr(args, n, out, threads);
}
#ifdef TAVREL_HPP_SPAN
template <class Out>
void wigner3j_batch_cr(std::span<const int> args, Out &&out, int threads = 0) {
    detail::wigner3j_family.batch_cr(args, std::span(out), threads);
}
#endif

// Wigner 6j symbol {j1 j2 j3; j4 j5 j6}.
template <class Real = double>
Real wigner6j(spin j1, spin j2, spin j3, spin j4, spin j5, spin j6) {
    return detail::wigner6j_family.value<Real>(j1, j2, j3, j4, j5, j6);
}
template <class Real = double>
Real wigner6j_cr(spin j1, spin j2, spin j3, spin j4, spin j5, spin j6) {
    return detail::wigner6j_family.value_cr<Real>(j1, j2, j3, j4, j5, j6);
}
inline exact wigner6j_exact(spin j1, spin j2, spin j3, spin j4, spin j5, spin j6) {
    return detail::wigner6j_family.exact(j1, j2, j3, j4, j5, j6);
}
inline int wigner6j_exceeds_limits(spin j1, spin j2, spin j3, spin j4, spin j5, spin j6) {
    return detail::wigner6j_family.exceeds_limits(j1, j2, j3, j4, j5, j6);
}
inline int wigner6j_max_factorial(spin j1, spin j2, spin j3, spin j4, spin j5, spin j6) {
    return detail::wigner6j_family.max_factorial(j1, j2, j3, j4, j5, j6);
}
template <class Real>
void wigner6j_batch(const int *args, std::size_t n, Real *out, int threads = 0) {
    detail::wigner6j_family.batch(args, n, out, threads);
}
#ifdef TAVREL_HPP_SPAN
template <class Out>
void wigner6j_batch(std::span<const int> args, Out &&out, int threads = 0) {
    detail::wigner6j_family.batch(args, std::span(out), threads);
}
#endif
template <class Real>
void wigner6j_batch_cr(const int *args, std::size_t n, Real *out, int threads = 0) {
    detail::wigner6j_family.batch_cr(args, n, out, threads);
}
#ifdef TAVREL_HPP_SPAN
template <class Out>
void wigner6j_batch_cr(std::span<const int> args, Out &&out, int threads = 0) {
    detail::wigner6j_family.batch_cr(args, std::span(out), threads);
}
#endif

// Wigner 9j symbol {j11 j12 j13; j21 j22 j23; j31 j32 j33}.
template <class Real = double>
Real wigner9j(spin j11, spin j12, spin j13, spin j21, spin j22, spin j23, spin j31, spin j32,
    spin j33) {
    return detail::wigner9j_family.value<Real>(j11, j12, j13, j21, j22, j23, j31, j32, j33);
}
template <class Real = double>
Real wigner9j_cr(spin j11, spin j12, spin j13, spin j21, spin j22, spin j23, spin j31, spin j32,
    spin j33) {
    return detail::wigner9j_family.value_cr<Real>(j11, j12, j13, j21, j22, j23, j31, j32, j33);
}
inline exact wigner9j_exact(spin j11, spin j12, spin j13, spin j21, spin j22, spin j23, spin j31,
    spin j32, spin j33) {
    return detail::wigner9j_family.exact(j11, j12, j13, j21, j22, j23, j31, j32, j33);
}
inline int wigner9j_exceeds_limits(spin j11, spin j12, spin j13, spin j21, spin j22, spin j23,
    spin j31, spin j32, spin j33) {
    return detail::wigner9j_family.exceeds_limits(j11, j12, j13, j21, j22, j23, j31, j32, j33);
}
inline int wigner9j_max_factorial(spin j11, spin j12, spin j13, spin j21, spin j22, spin j23,
    spin j31, spin j32, spin j33) {
    return detail::wigner9j_family.max_factorial(j11, j12, j13, j21, j22, j23, j31, j32, j33);
}
template <class Real = double>
Real wigner9j_threads(spin j11, spin j12, spin j13, spin j21, spin j22, spin j23, spin j31,
    spin j32, spin j33, int threads) {
    return detail::wigner9j_family.threaded<Real>(detail::wigner9j_threads_fixed, threads, j11, j12,
        j13, j21, j22, j23, j31, j32, j33);
}
template <class Real = double>
Real wigner9j_cr_threads(spin j11, spin j12, spin j13, spin j21, spin j22, spin j23, spin j31,
    spin j32, spin j33, int threads) {
    return detail::wigner9j_family.threaded<Real>(detail::wigner9j_threads_cr, threads, j11, j12,
        j13, j21, j22, j23, j31, j32, j33);
}
inline exact wigner9j_exact_threads(spin j11, spin j12, spin j13, spin j21, spin j22, spin j23,
    spin j31, spin j32, spin j33, int threads) {
    return detail::wigner9j_family.exact_threaded(::wigner9j_exact_threads, threads, j11, j12, j13,
        j21, j22, j23, j31, j32, j33);
}
template <class Real>
void wigner9j_batch(const int *args, std::size_t n, Real *out, int threads = 0) {
    detail::wigner9j_family.batch(args, n, out, threads);
}
#ifdef TAVREL_HPP_SPAN
template <class Out>
void wigner9j_batch(std::span<const int> args, Out &&out, int threads = 0) {
    detail::wigner9j_family.batch(args, std::span(out), threads);
}
#endif
template <class Real>
void wigner9j_batch_cr(const int *args, std::size_t n, Real *out, int threads = 0) {
    detail::wigner9j_family.batch_cr(args, n, out, threads);
}
#ifdef TAVREL_HPP_SPAN
template <class Out>
void wigner9j_batch_cr(std::span<const int> args, Out &&out, int threads = 0) {
    detail::wigner9j_family.batch_cr(args, std::span(out), threads);
}
#endif

// Clebsch-Gordan <j1 m1; j2 m2 | J M> (Condon-Shortley).
template <class Real = double>
Real clebsch_gordan(spin j1, spin m1, spin j2, spin m2, spin J, spin M) {
    return detail::clebsch_gordan_family.value<Real>(j1, m1, j2, m2, J, M);
}
template <class Real = double>
Real clebsch_gordan_cr(spin j1, spin m1, spin j2, spin m2, spin J, spin M) {
    return detail::clebsch_gordan_family.value_cr<Real>(j1, m1, j2, m2, J, M);
}
inline exact clebsch_gordan_exact(spin j1, spin m1, spin j2, spin m2, spin J, spin M) {
    return detail::clebsch_gordan_family.exact(j1, m1, j2, m2, J, M);
}
inline int clebsch_gordan_exceeds_limits(spin j1, spin m1, spin j2, spin m2, spin J, spin M) {
    return detail::clebsch_gordan_family.exceeds_limits(j1, m1, j2, m2, J, M);
}
inline int clebsch_gordan_max_factorial(spin j1, spin m1, spin j2, spin m2, spin J, spin M) {
    return detail::clebsch_gordan_family.max_factorial(j1, m1, j2, m2, J, M);
}
template <class Real>
void clebsch_gordan_batch(const int *args, std::size_t n, Real *out, int threads = 0) {
    detail::clebsch_gordan_family.batch(args, n, out, threads);
}
#ifdef TAVREL_HPP_SPAN
template <class Out>
void clebsch_gordan_batch(std::span<const int> args, Out &&out, int threads = 0) {
    detail::clebsch_gordan_family.batch(args, std::span(out), threads);
}
#endif
template <class Real>
void clebsch_gordan_batch_cr(const int *args, std::size_t n, Real *out, int threads = 0) {
    detail::clebsch_gordan_family.batch_cr(args, n, out, threads);
}
#ifdef TAVREL_HPP_SPAN
template <class Out>
void clebsch_gordan_batch_cr(std::span<const int> args, Out &&out, int threads = 0) {
    detail::clebsch_gordan_family.batch_cr(args, std::span(out), threads);
}
#endif

// Racah W(j1 j2 J j3; j12 j23).
template <class Real = double>
Real racah_w(spin j1, spin j2, spin J, spin j3, spin j12, spin j23) {
    return detail::racah_w_family.value<Real>(j1, j2, J, j3, j12, j23);
}
template <class Real = double>
Real racah_w_cr(spin j1, spin j2, spin J, spin j3, spin j12, spin j23) {
    return detail::racah_w_family.value_cr<Real>(j1, j2, J, j3, j12, j23);
}
inline exact racah_w_exact(spin j1, spin j2, spin J, spin j3, spin j12, spin j23) {
    return detail::racah_w_family.exact(j1, j2, J, j3, j12, j23);
}
inline int racah_w_exceeds_limits(spin j1, spin j2, spin J, spin j3, spin j12, spin j23) {
    return detail::racah_w_family.exceeds_limits(j1, j2, J, j3, j12, j23);
}
inline int racah_w_max_factorial(spin j1, spin j2, spin J, spin j3, spin j12, spin j23) {
    return detail::racah_w_family.max_factorial(j1, j2, J, j3, j12, j23);
}
template <class Real>
void racah_w_batch(const int *args, std::size_t n, Real *out, int threads = 0) {
    detail::racah_w_family.batch(args, n, out, threads);
}
#ifdef TAVREL_HPP_SPAN
template <class Out>
void racah_w_batch(std::span<const int> args, Out &&out, int threads = 0) {
    detail::racah_w_family.batch(args, std::span(out), threads);
}
#endif
template <class Real>
void racah_w_batch_cr(const int *args, std::size_t n, Real *out, int threads = 0) {
    detail::racah_w_family.batch_cr(args, n, out, threads);
}
#ifdef TAVREL_HPP_SPAN
template <class Out>
void racah_w_batch_cr(std::span<const int> args, Out &&out, int threads = 0) {
    detail::racah_w_family.batch_cr(args, std::span(out), threads);
}
#endif

// Fano X(j1 j2 j12; j3 j4 j34; j13 j24 J).
template <class Real = double>
Real fano_x(spin j1, spin j2, spin j12, spin j3, spin j4, spin j34, spin j13, spin j24, spin J) {
    return detail::fano_x_family.value<Real>(j1, j2, j12, j3, j4, j34, j13, j24, J);
}
template <class Real = double>
Real fano_x_cr(spin j1, spin j2, spin j12, spin j3, spin j4, spin j34, spin j13, spin j24, spin J) {
    return detail::fano_x_family.value_cr<Real>(j1, j2, j12, j3, j4, j34, j13, j24, J);
}
inline exact fano_x_exact(spin j1, spin j2, spin j12, spin j3, spin j4, spin j34, spin j13,
    spin j24, spin J) {
    return detail::fano_x_family.exact(j1, j2, j12, j3, j4, j34, j13, j24, J);
}
inline int fano_x_exceeds_limits(spin j1, spin j2, spin j12, spin j3, spin j4, spin j34, spin j13,
    spin j24, spin J) {
    return detail::fano_x_family.exceeds_limits(j1, j2, j12, j3, j4, j34, j13, j24, J);
}
inline int fano_x_max_factorial(spin j1, spin j2, spin j12, spin j3, spin j4, spin j34, spin j13,
    spin j24, spin J) {
    return detail::fano_x_family.max_factorial(j1, j2, j12, j3, j4, j34, j13, j24, J);
}
template <class Real>
void fano_x_batch(const int *args, std::size_t n, Real *out, int threads = 0) {
    detail::fano_x_family.batch(args, n, out, threads);
}
#ifdef TAVREL_HPP_SPAN
template <class Out>
void fano_x_batch(std::span<const int> args, Out &&out, int threads = 0) {
    detail::fano_x_family.batch(args, std::span(out), threads);
}
#endif
template <class Real>
void fano_x_batch_cr(const int *args, std::size_t n, Real *out, int threads = 0) {
    detail::fano_x_family.batch_cr(args, n, out, threads);
}
#ifdef TAVREL_HPP_SPAN
template <class Out>
void fano_x_batch_cr(std::span<const int> args, Out &&out, int threads = 0) {
    detail::fano_x_family.batch_cr(args, std::span(out), threads);
}
#endif

// Gaunt coefficient: the integral of Y_l1^m1 Y_l2^m2 Y_l3^m3 over the sphere.
template <class Real = double>
Real gaunt(spin l1, spin m1, spin l2, spin m2, spin l3, spin m3) {
    return detail::gaunt_family.value<Real>(l1, m1, l2, m2, l3, m3);
}
template <class Real = double>
Real gaunt_cr(spin l1, spin m1, spin l2, spin m2, spin l3, spin m3) {
    return detail::gaunt_family.value_cr<Real>(l1, m1, l2, m2, l3, m3);
}
inline exact gaunt_exact(spin l1, spin m1, spin l2, spin m2, spin l3, spin m3) {
    return detail::gaunt_family.exact(l1, m1, l2, m2, l3, m3);
}
inline int gaunt_exceeds_limits(spin l1, spin m1, spin l2, spin m2, spin l3, spin m3) {
    return detail::gaunt_family.exceeds_limits(l1, m1, l2, m2, l3, m3);
}
inline int gaunt_max_factorial(spin l1, spin m1, spin l2, spin m2, spin l3, spin m3) {
    return detail::gaunt_family.max_factorial(l1, m1, l2, m2, l3, m3);
}
template <class Real>
void gaunt_batch(const int *args, std::size_t n, Real *out, int threads = 0) {
    detail::gaunt_family.batch(args, n, out, threads);
}
#ifdef TAVREL_HPP_SPAN
template <class Out>
void gaunt_batch(std::span<const int> args, Out &&out, int threads = 0) {
    detail::gaunt_family.batch(args, std::span(out), threads);
}
#endif
template <class Real>
void gaunt_batch_cr(const int *args, std::size_t n, Real *out, int threads = 0) {
    detail::gaunt_family.batch_cr(args, n, out, threads);
}
#ifdef TAVREL_HPP_SPAN
template <class Out>
void gaunt_batch_cr(std::span<const int> args, Out &&out, int threads = 0) {
    detail::gaunt_family.batch_cr(args, std::span(out), threads);
}
#endif

// The same integral over three real spherical harmonics S_l,m (m > 0 cosine type, m < 0 sine type).
template <class Real = double>
Real gaunt_real(spin l1, spin m1, spin l2, spin m2, spin l3, spin m3) {
    return detail::gaunt_real_family.value<Real>(l1, m1, l2, m2, l3, m3);
}
template <class Real = double>
Real gaunt_real_cr(spin l1, spin m1, spin l2, spin m2, spin l3, spin m3) {
    return detail::gaunt_real_family.value_cr<Real>(l1, m1, l2, m2, l3, m3);
}
inline exact gaunt_real_exact(spin l1, spin m1, spin l2, spin m2, spin l3, spin m3) {
    return detail::gaunt_real_family.exact(l1, m1, l2, m2, l3, m3);
}
inline int gaunt_real_exceeds_limits(spin l1, spin m1, spin l2, spin m2, spin l3, spin m3) {
    return detail::gaunt_real_family.exceeds_limits(l1, m1, l2, m2, l3, m3);
}
inline int gaunt_real_max_factorial(spin l1, spin m1, spin l2, spin m2, spin l3, spin m3) {
    return detail::gaunt_real_family.max_factorial(l1, m1, l2, m2, l3, m3);
}
template <class Real>
void gaunt_real_batch(const int *args, std::size_t n, Real *out, int threads = 0) {
    detail::gaunt_real_family.batch(args, n, out, threads);
}
#ifdef TAVREL_HPP_SPAN
template <class Out>
void gaunt_real_batch(std::span<const int> args, Out &&out, int threads = 0) {
    detail::gaunt_real_family.batch(args, std::span(out), threads);
}
#endif
template <class Real>
void gaunt_real_batch_cr(const int *args, std::size_t n, Real *out, int threads = 0) {
    detail::gaunt_real_family.batch_cr(args, n, out, threads);
}
#ifdef TAVREL_HPP_SPAN
template <class Out>
void gaunt_real_batch_cr(std::span<const int> args, Out &&out, int threads = 0) {
    detail::gaunt_real_family.batch_cr(args, std::span(out), threads);
}
#endif

// clang-format on
// ---- end of the generated part ----

// The matrix U of S_l,mr = sum over mc of U[mr, mc] Y_l^mc, row-major: entry
// (mr + l) * (2l + 1) + (mc + l).  l is the plain integer.
template <class Real = double> std::vector<std::complex<Real>> real_ylm_in_complex_ylm(int l) {
    static_assert(detail::is_precision<Real>,
                  "tavrel: the precision is float, double or long double");
    if (l < 0) throw std::domain_error("tavrel: real_ylm_in_complex_ylm: l must be non-negative");
    const std::size_t n = 2 * static_cast<std::size_t>(l) + 1;
    std::vector<std::complex<Real>> u(n * n);
    // std::complex<Real> is laid out as Real[2]; the C function writes U
    // transposed, so it is transposed back.
    Real *pairs = reinterpret_cast<Real *>(u.data());
    if constexpr (std::is_same_v<Real, float>)
        tavrel_real_ylm_in_complex_ylm_f(l, pairs);
    else if constexpr (std::is_same_v<Real, double>)
        tavrel_real_ylm_in_complex_ylm(l, pairs);
    else
        tavrel_real_ylm_in_complex_ylm_l(l, pairs);
    for (std::size_t p = 0; p < n; ++p)
        for (std::size_t q = p + 1; q < n; ++q) std::swap(u[p * n + q], u[q * n + p]);
    return u;
}

// Every 3j symbol (j1 j2 j3; m1 m2 m3) of three momenta, the C function's
// doubles (tavrel_wigner3j_block): the element of m1 = a - j1, m2 = b - j2,
// m3 = c - j3 at (a (2 j2 + 1) + b)(2 j3 + 1) + c, zero where the selection
// rules fail.  Momenta beyond the prime table throw std::domain_error before
// the block is allocated.
inline std::vector<double> wigner3j_block(spin j1, spin j2, spin j3) {
    // The element of the smallest projections m1 >= 0, m2 <= 0.
    const auto probe = [](int t1, int t2, int t3) {
        return ::wigner3j_exceeds_limits(t1, t2, t3, t1 % 2, -(t2 % 2), t2 % 2 - t1 % 2);
    };
    return detail::block("wigner3j_block", ::tavrel_wigner3j_block, probe, j1, j2, j3);
}

// Every <j1 m1; j2 m2 | J M> likewise (tavrel_clebsch_gordan_block), M in
// the place of m3.
inline std::vector<double> clebsch_gordan_block(spin j1, spin j2, spin J) {
    const auto probe = [](int t1, int t2, int t3) {
        return ::clebsch_gordan_exceeds_limits(t1, t1 % 2, t2, -(t2 % 2), t3, t1 % 2 - t2 % 2);
    };
    return detail::block("clebsch_gordan_block", ::tavrel_clebsch_gordan_block, probe, j1, j2, J);
}

// Such a block of integer degrees, in place, in the real harmonics of
// real_ylm_in_complex_ylm (tavrel_*_block_to_real, whose comment in tavrel.h
// gives the sums).
inline void wigner3j_block_to_real(spin l1, spin l2, spin l3, std::vector<double> &block) {
    detail::block_to_real("wigner3j_block_to_real", ::tavrel_wigner3j_block_to_real, l1, l2, l3,
                          block);
}

inline void clebsch_gordan_block_to_real(spin l1, spin l2, spin L, std::vector<double> &block) {
    detail::block_to_real("clebsch_gordan_block_to_real", ::tavrel_clebsch_gordan_block_to_real, l1,
                          l2, L, block);
}

// A whole row (C's tavrel_*_row): values[k] is the coefficient at the
// momentum first + k.  Rows beyond the tables throw std::domain_error; a
// stopped call, std::runtime_error; running out of memory, std::bad_alloc.
template <class Real> struct row {
    spin first;
    std::vector<Real> values;
};

namespace detail {
// The row of the C function of Real, as_float or as_double, its length
// asked first.
template <class Real, class Float, class Double, class... Spin>
row<Real> make_row(Float as_float, Double as_double, Spin... args) {
    static_assert(std::is_same_v<Real, float> || std::is_same_v<Real, double>,
                  "tavrel: rows come in float and double");
    const auto call = [&](Real *out, std::size_t n, int *first) {
        long length;
        if constexpr (std::is_same_v<Real, float>)
            length = as_float(args.twice()..., out, n, first);
        else
            length = as_double(args.twice()..., out, n, first);
        if (length == -TAVREL_LIMIT_FACTORIAL || length == -TAVREL_LIMIT_PRIME)
            throw std::domain_error(limit_message(static_cast<int>(-length)));
        if (length == TAVREL_ROW_OUT_OF_MEMORY) throw std::bad_alloc();
        if (length < 0) throw std::runtime_error("tavrel: the row was stopped");
        return static_cast<std::size_t>(length);
    };
    int first = 0;
    row<Real> r;
    r.values.resize(call(nullptr, 0, &first));
    call(r.values.data(), r.values.size(), &first);
    r.first = spin::half(first);
    return r;
}
} // namespace detail

// The rows, with the arguments of tavrel.h's tavrel_<name>_row, which says
// what each holds: <name>_row<Real>(...) within one unit of the exact values
// (tavrel_<name>_row, or _row_f for floats), <name>_row_cr<Real>(...)
// correctly rounded (tavrel_<name>_row_cr, _row_cr_f):
//   wigner3j_row(j2, j3, m2, m3)          (j1 j2 j3; -m2-m3 m2 m3), every j1
//                                         from max(|j2 - j3|, |m2 + m3|) to j2 + j3;
//   clebsch_gordan_row(j1, m1, j2, m2)    <j1 m1; j2 m2 | J, m1 + m2>, every J
//                                         from max(|j1 - j2|, |m1 + m2|) to j1 + j2;
//   wigner6j_row(j2, j3, j4, j5, j6)      {j1 j2 j3; j4 j5 j6}, every j1 from
//                                         max(|j2 - j3|, |j5 - j6|) to
//                                         min(j2 + j3, j5 + j6);
//   gaunt_row(l1, m1, l2, m2)             gaunt(l1, m1, l2, m2, l3, -m1 - m2),
//                                         every l3 from max(|l1 - l2|, |m1 + m2|)
//                                         to l1 + l2;
//   gaunt_real_row(l1, m1, l2, m2, m3)    gaunt_real(l1, m1, l2, m2, l3, m3),
//                                         every l3 from max(|l1 - l2|, |m3|) to l1 + l2.
// Each is written by tools/gen_interfaces.py from src/rows.inc.
// ---- generated from src/rows.inc by tools/gen_interfaces.py: do not edit ----
// clang-format off
template <class Real = double> row<Real> wigner3j_row(spin j2, spin j3, spin m2, spin m3) {
    return detail::make_row<Real>(::tavrel_wigner3j_row_f, ::tavrel_wigner3j_row, j2, j3, m2, m3);
}
template <class Real = double> row<Real> wigner3j_row_cr(spin j2, spin j3, spin m2, spin m3) {
    return detail::make_row<Real>(::tavrel_wigner3j_row_cr_f, ::tavrel_wigner3j_row_cr, j2, j3, m2,
        m3);
}
template <class Real = double> row<Real> clebsch_gordan_row(spin j1, spin m1, spin j2, spin m2) {
    return detail::make_row<Real>(::tavrel_clebsch_gordan_row_f, ::tavrel_clebsch_gordan_row, j1,
        m1, j2, m2);
}
template <class Real = double> row<Real> clebsch_gordan_row_cr(spin j1, spin m1, spin j2, spin m2) {
    return detail::make_row<Real>(::tavrel_clebsch_gordan_row_cr_f, ::tavrel_clebsch_gordan_row_cr,
        j1, m1, j2, m2);
}
template <class Real = double> row<Real> wigner6j_row(spin j2, spin j3, spin j4, spin j5, spin j6) {
    return detail::make_row<Real>(::tavrel_wigner6j_row_f, ::tavrel_wigner6j_row, j2, j3, j4, j5,
        j6);
}
template <class Real = double> row<Real> wigner6j_row_cr(spin j2, spin j3, spin j4, spin j5,
    spin j6) {
    return detail::make_row<Real>(::tavrel_wigner6j_row_cr_f, ::tavrel_wigner6j_row_cr, j2, j3, j4,
        j5, j6);
}
template <class Real = double> row<Real> gaunt_row(spin l1, spin m1, spin l2, spin m2) {
    return detail::make_row<Real>(::tavrel_gaunt_row_f, ::tavrel_gaunt_row, l1, m1, l2, m2);
}
template <class Real = double> row<Real> gaunt_row_cr(spin l1, spin m1, spin l2, spin m2) {
    return detail::make_row<Real>(::tavrel_gaunt_row_cr_f, ::tavrel_gaunt_row_cr, l1, m1, l2, m2);
}
template <class Real = double> row<Real> gaunt_real_row(spin l1, spin m1, spin l2, spin m2,
    spin m3) {
    return detail::make_row<Real>(::tavrel_gaunt_real_row_f, ::tavrel_gaunt_real_row, l1, m1, l2,
        m2, m3);
}
template <class Real = double> row<Real> gaunt_real_row_cr(spin l1, spin m1, spin l2, spin m2,
    spin m3) {
    return detail::make_row<Real>(::tavrel_gaunt_real_row_cr_f, ::tavrel_gaunt_real_row_cr, l1, m1,
        l2, m2, m3);
}
// clang-format on
// ---- end of the generated part ----

} // namespace tavrel

#endif
