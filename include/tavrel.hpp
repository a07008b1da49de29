// tavrel.hpp: the C++ interface, header-only over the C ABI of tavrel.h.
//
// Needs C++17; with C++20's std::span the batches also take spans.  Angular
// momenta and projections are tavrel::spin values (an int j converts
// implicitly, tavrel::spin::half(n) is n/2), the precision is a template
// argument (float, double by default, or long double), and arguments beyond
// the library's prime table throw std::domain_error, decided by the C limit
// tests before anything is evaluated, with the Python package's message.
#ifndef TAVREL_HPP
#define TAVREL_HPP

#include "tavrel_arithmetic.h"

#include <climits>
#include <complex>
#include <cstddef>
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
        if constexpr (std::is_same_v<Real, float>)
            return as_float(twice...);
        else if constexpr (std::is_same_v<Real, double>)
            return as_double(twice...);
        else
            return as_long(twice...);
    }
};

// One coefficient's C functions; Ints is its list of doubled arguments.
template <class... Ints> struct family {
    const char *name;
    int (*exceeds)(Ints...);
    roundings<Ints...> fixed_sequence;    // <name>_f, <name>, <name>_l
    roundings<Ints...> correctly_rounded; // <name>_cr_f, <name>_cr, <name>_cr_l
    batch_fn<float> batch_float;
    batch_fn<double> batch_double;
    batch_fn<long double> batch_long;

    static constexpr std::size_t arity = sizeof...(Ints);

    template <class... Spins> void check(Spins... s) const {
        if (const int verdict = exceeds(s.twice()...))
            throw std::domain_error(limit_message(verdict));
    }

    template <class Real, class... Spins> Real value(Spins... s) const {
        return round<Real>(fixed_sequence, s...);
    }

    template <class Real, class... Spins> Real value_cr(Spins... s) const {
        return round<Real>(correctly_rounded, s...);
    }

    template <class Real, class... Spins>
    Real round(const roundings<Ints...> &rounding, Spins... s) const {
        static_assert(is_precision<Real>, "tavrel: the precision is float, double or long double");
        check(s...);
        return rounding.template call<Real>(s.twice()...);
    }

    template <class... Spins>
    tavrel::exact exact(void (*fn)(Ints..., tavrel_exact_t *), Spins... s) const {
        check(s...);
        tavrel::exact x;
        fn(s.twice()..., x.c_ptr());
        return x;
    }

    template <class Real> void batch(const int *args, std::size_t n, Real *out, int threads) const {
        static_assert(is_precision<Real>, "tavrel: the precision is float, double or long double");
        std::size_t first_bad = 0;
        int status;
        if constexpr (std::is_same_v<Real, float>)
            status = batch_float(args, n, out, threads, &first_bad);
        else if constexpr (std::is_same_v<Real, double>)
            status = batch_double(args, n, out, threads, &first_bad);
        else
            status = batch_long(args, n, out, threads, &first_bad);
        if (status == TAVREL_BATCH_INVALID)
            throw std::invalid_argument(std::string("tavrel: ") + name +
                                        "_batch: threads must be non-negative, and args and out "
                                        "not null");
        if (status == TAVREL_BATCH_STOPPED)
            throw batch_stopped(std::string("tavrel: ") + name +
                                "_batch: stopped by its stop flag");
        if (status != 0) throw batch_limit_error(limit_message(status), first_bad);
    }

#ifdef TAVREL_HPP_SPAN
    template <class Real, std::size_t Extent>
    void batch(std::span<const int> args, std::span<Real, Extent> out, int threads) const {
        if (args.size() != arity * out.size())
            throw std::invalid_argument(std::string("tavrel: ") + name + "_batch: args must hold " +
                                        std::to_string(arity) + " ints for each result");
        batch(args.data(), out.size(), out.data(), threads);
    }
#endif
};

using family6 = family<int, int, int, int, int, int>;
using family9 = family<int, int, int, int, int, int, int, int, int>;

#define TAVREL_HPP_FAMILY(type, fam)                                                               \
    inline constexpr type fam##_family{#fam,                                                       \
                                       ::fam##_exceeds_limits,                                     \
                                       {::fam##_f, ::fam, ::fam##_l},                              \
                                       {::fam##_cr_f, ::fam##_cr, ::fam##_cr_l},                   \
                                       ::tavrel_##fam##_batch_f,                                   \
                                       ::tavrel_##fam##_batch,                                     \
                                       ::tavrel_##fam##_batch_l};
TAVREL_HPP_FAMILY(family6, wigner3j)
TAVREL_HPP_FAMILY(family6, wigner6j)
TAVREL_HPP_FAMILY(family9, wigner9j)
TAVREL_HPP_FAMILY(family6, clebsch_gordan)
TAVREL_HPP_FAMILY(family6, racah_w)
TAVREL_HPP_FAMILY(family9, fano_x)
TAVREL_HPP_FAMILY(family6, gaunt)
TAVREL_HPP_FAMILY(family6, gaunt_real)
#undef TAVREL_HPP_FAMILY

} // namespace detail

// Each coefficient by the library's fixed sequence of roundings from its exact
// value (the C function's bits), with the Python package's argument order.

// Wigner 3j symbol (j1 j2 j3; m1 m2 m3).
template <class Real = double> Real wigner3j(spin j1, spin j2, spin j3, spin m1, spin m2, spin m3) {
    return detail::wigner3j_family.value<Real>(j1, j2, j3, m1, m2, m3);
}

// Wigner 6j symbol {j1 j2 j3; j4 j5 j6}.
template <class Real = double> Real wigner6j(spin j1, spin j2, spin j3, spin j4, spin j5, spin j6) {
    return detail::wigner6j_family.value<Real>(j1, j2, j3, j4, j5, j6);
}

// Wigner 9j symbol {j11 j12 j13; j21 j22 j23; j31 j32 j33}, row by row.
template <class Real = double>
Real wigner9j(spin j11, spin j12, spin j13, spin j21, spin j22, spin j23, spin j31, spin j32,
              spin j33) {
    return detail::wigner9j_family.value<Real>(j11, j12, j13, j21, j22, j23, j31, j32, j33);
}

// Clebsch-Gordan <j1 m1; j2 m2 | J M> (Condon-Shortley).
template <class Real = double>
Real clebsch_gordan(spin j1, spin m1, spin j2, spin m2, spin J, spin M) {
    return detail::clebsch_gordan_family.value<Real>(j1, m1, j2, m2, J, M);
}

// Racah W(j1 j2 J j3; j12 j23).
template <class Real = double> Real racah_w(spin j1, spin j2, spin J, spin j3, spin j12, spin j23) {
    return detail::racah_w_family.value<Real>(j1, j2, J, j3, j12, j23);
}

// Fano X(j1 j2 j12; j3 j4 j34; j13 j24 J).
template <class Real = double>
Real fano_x(spin j1, spin j2, spin j12, spin j3, spin j4, spin j34, spin j13, spin j24, spin J) {
    return detail::fano_x_family.value<Real>(j1, j2, j12, j3, j4, j34, j13, j24, J);
}

// The integral of Y_l1^m1 Y_l2^m2 Y_l3^m3 over the sphere.
template <class Real = double> Real gaunt(spin l1, spin m1, spin l2, spin m2, spin l3, spin m3) {
    return detail::gaunt_family.value<Real>(l1, m1, l2, m2, l3, m3);
}

// The same integral over real spherical harmonics S_l,m (m > 0 cosine type,
// m < 0 sine type).
template <class Real = double>
Real gaunt_real(spin l1, spin m1, spin l2, spin m2, spin l3, spin m3) {
    return detail::gaunt_real_family.value<Real>(l1, m1, l2, m2, l3, m3);
}

// The correctly rounded values: the exact value rounded to nearest, ties to
// even (the Gaunt coefficients' including 1/sqrt(pi)).
template <class Real = double>
Real wigner3j_cr(spin j1, spin j2, spin j3, spin m1, spin m2, spin m3) {
    return detail::wigner3j_family.value_cr<Real>(j1, j2, j3, m1, m2, m3);
}

template <class Real = double>
Real wigner6j_cr(spin j1, spin j2, spin j3, spin j4, spin j5, spin j6) {
    return detail::wigner6j_family.value_cr<Real>(j1, j2, j3, j4, j5, j6);
}

template <class Real = double>
Real wigner9j_cr(spin j11, spin j12, spin j13, spin j21, spin j22, spin j23, spin j31, spin j32,
                 spin j33) {
    return detail::wigner9j_family.value_cr<Real>(j11, j12, j13, j21, j22, j23, j31, j32, j33);
}

template <class Real = double>
Real clebsch_gordan_cr(spin j1, spin m1, spin j2, spin m2, spin J, spin M) {
    return detail::clebsch_gordan_family.value_cr<Real>(j1, m1, j2, m2, J, M);
}

template <class Real = double>
Real racah_w_cr(spin j1, spin j2, spin J, spin j3, spin j12, spin j23) {
    return detail::racah_w_family.value_cr<Real>(j1, j2, J, j3, j12, j23);
}

template <class Real = double>
Real fano_x_cr(spin j1, spin j2, spin j12, spin j3, spin j4, spin j34, spin j13, spin j24, spin J) {
    return detail::fano_x_family.value_cr<Real>(j1, j2, j12, j3, j4, j34, j13, j24, J);
}

template <class Real = double> Real gaunt_cr(spin l1, spin m1, spin l2, spin m2, spin l3, spin m3) {
    return detail::gaunt_family.value_cr<Real>(l1, m1, l2, m2, l3, m3);
}

template <class Real = double>
Real gaunt_real_cr(spin l1, spin m1, spin l2, spin m2, spin l3, spin m3) {
    return detail::gaunt_real_family.value_cr<Real>(l1, m1, l2, m2, l3, m3);
}

// The exact values.  As in C, those of the Gaunt coefficients are sqrt(pi)
// times the integral, a product of square roots of rationals.
inline exact wigner3j_exact(spin j1, spin j2, spin j3, spin m1, spin m2, spin m3) {
    return detail::wigner3j_family.exact(::wigner3j_exact, j1, j2, j3, m1, m2, m3);
}

inline exact wigner6j_exact(spin j1, spin j2, spin j3, spin j4, spin j5, spin j6) {
    return detail::wigner6j_family.exact(::wigner6j_exact, j1, j2, j3, j4, j5, j6);
}

inline exact wigner9j_exact(spin j11, spin j12, spin j13, spin j21, spin j22, spin j23, spin j31,
                            spin j32, spin j33) {
    return detail::wigner9j_family.exact(::wigner9j_exact, j11, j12, j13, j21, j22, j23, j31, j32,
                                         j33);
}

// The 9j symbol on up to `threads` threads (C's wigner9j_*threads*): the
// bits and exact fields of one thread, sooner for large symbols.
template <class Real = double>
Real wigner9j_threads(spin j11, spin j12, spin j13, spin j21, spin j22, spin j23, spin j31,
                      spin j32, spin j33, int threads) {
    static constexpr detail::roundings<int, int, int, int, int, int, int, int, int, int> fixed{
        ::wigner9j_threads_f, ::wigner9j_threads, ::wigner9j_threads_l};
    static_assert(detail::is_precision<Real>,
                  "tavrel: the precision is float, double or long double");
    detail::wigner9j_family.check(j11, j12, j13, j21, j22, j23, j31, j32, j33);
    return fixed.call<Real>(j11.twice(), j12.twice(), j13.twice(), j21.twice(), j22.twice(),
                            j23.twice(), j31.twice(), j32.twice(), j33.twice(), threads);
}

template <class Real = double>
Real wigner9j_cr_threads(spin j11, spin j12, spin j13, spin j21, spin j22, spin j23, spin j31,
                         spin j32, spin j33, int threads) {
    static constexpr detail::roundings<int, int, int, int, int, int, int, int, int, int> nearest{
        ::wigner9j_cr_threads_f, ::wigner9j_cr_threads, ::wigner9j_cr_threads_l};
    static_assert(detail::is_precision<Real>,
                  "tavrel: the precision is float, double or long double");
    detail::wigner9j_family.check(j11, j12, j13, j21, j22, j23, j31, j32, j33);
    return nearest.call<Real>(j11.twice(), j12.twice(), j13.twice(), j21.twice(), j22.twice(),
                              j23.twice(), j31.twice(), j32.twice(), j33.twice(), threads);
}

inline exact wigner9j_exact_threads(spin j11, spin j12, spin j13, spin j21, spin j22, spin j23,
                                    spin j31, spin j32, spin j33, int threads) {
    detail::wigner9j_family.check(j11, j12, j13, j21, j22, j23, j31, j32, j33);
    exact x;
    ::wigner9j_exact_threads(j11.twice(), j12.twice(), j13.twice(), j21.twice(), j22.twice(),
                             j23.twice(), j31.twice(), j32.twice(), j33.twice(), threads,
                             x.c_ptr());
    return x;
}

inline exact clebsch_gordan_exact(spin j1, spin m1, spin j2, spin m2, spin J, spin M) {
    return detail::clebsch_gordan_family.exact(::clebsch_gordan_exact, j1, m1, j2, m2, J, M);
}

inline exact racah_w_exact(spin j1, spin j2, spin J, spin j3, spin j12, spin j23) {
    return detail::racah_w_family.exact(::racah_w_exact, j1, j2, J, j3, j12, j23);
}

inline exact fano_x_exact(spin j1, spin j2, spin j12, spin j3, spin j4, spin j34, spin j13,
                          spin j24, spin J) {
    return detail::fano_x_family.exact(::fano_x_exact, j1, j2, j12, j3, j4, j34, j13, j24, J);
}

inline exact gaunt_exact(spin l1, spin m1, spin l2, spin m2, spin l3, spin m3) {
    return detail::gaunt_family.exact(::gaunt_exact, l1, m1, l2, m2, l3, m3);
}

inline exact gaunt_real_exact(spin l1, spin m1, spin l2, spin m2, spin l3, spin m3) {
    return detail::gaunt_real_family.exact(::gaunt_real_exact, l1, m1, l2, m2, l3, m3);
}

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

// Batches: tavrel::<name>_batch(args, n, out, threads = 0) evaluates n tuples
// of doubled ints, one after another in the argument order above, into
// out[0..n), with the scalar functions' bits; threads as in tavrel.h (0: up
// to one per core).  With C++20, tavrel::<name>_batch(args, out, threads)
// takes a span of ints and any contiguous range of results.  Before anything
// is computed, a tuple beyond the prime table throws batch_limit_error (its
// index() is the first one) and bad sizes std::invalid_argument; a batch
// stopped by the thread's stop flag (tavrel_batch_set_stop_flag) throws
// batch_stopped.
#ifdef TAVREL_HPP_SPAN
#define TAVREL_HPP_BATCH_SPAN(fam)                                                                 \
    template <class Out> void fam##_batch(std::span<const int> args, Out &&out, int threads = 0) { \
        detail::fam##_family.batch(args, std::span(out), threads);                                 \
    }
#else
#define TAVREL_HPP_BATCH_SPAN(fam)
#endif
#define TAVREL_HPP_BATCH(fam)                                                                      \
    template <class Real>                                                                          \
    void fam##_batch(const int *args, std::size_t n, Real *out, int threads = 0) {                 \
        detail::fam##_family.batch(args, n, out, threads);                                         \
    }                                                                                              \
    TAVREL_HPP_BATCH_SPAN(fam)
TAVREL_HPP_BATCH(wigner3j)
TAVREL_HPP_BATCH(wigner6j)
TAVREL_HPP_BATCH(wigner9j)
TAVREL_HPP_BATCH(clebsch_gordan)
TAVREL_HPP_BATCH(racah_w)
TAVREL_HPP_BATCH(fano_x)
TAVREL_HPP_BATCH(gaunt)
TAVREL_HPP_BATCH(gaunt_real)
#undef TAVREL_HPP_BATCH
#undef TAVREL_HPP_BATCH_SPAN

} // namespace tavrel

#endif
