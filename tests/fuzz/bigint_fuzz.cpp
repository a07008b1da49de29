// Big-integer fuzzer: the bytes are a short program over four registers,
// each operation run by the library and by GMP, the results compared word
// for word after every step.  Conversions are checked against a rounding
// computed here from GMP's exact bits.
#include <tavrel_arithmetic.h>

#include <gmp.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

static_assert(sizeof(mp_limb_t) == sizeof(uint64_t), "GMP limbs must be 64-bit words");

constexpr int NREG = 4;
constexpr size_t MAX_WORDS = 640; // per register: bounds each input's cost
constexpr int MAX_OPS = 96;

[[noreturn]] void fail(const char *what, int op) {
    std::fprintf(stderr, "bigint_fuzz: %s (operation %d)\n", what, op);
    std::abort();
}

/* Bytes in order; zeros once they run out, so every program terminates. */
struct Reader {
    const uint8_t *p;
    size_t n;
    bool empty() const { return n == 0; }
    uint8_t byte() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    uint64_t word(int bytes) {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= uint64_t{byte()} << (8 * i);
        return v;
    }
};

/* Bulk words of long values come from a generator seeded by the input, so
 * a few bytes describe hundreds of words and the run stays reproducible. */
struct SplitMix {
    uint64_t s;
    uint64_t next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
};

struct Machine {
    bigint_t reg[NREG];
    mpz_t ref[NREG];
    bigint_ws_t ws;
    int op = 0;

    Machine() {
        for (int i = 0; i < NREG; ++i) {
            bigint_init(&reg[i]);
            mpz_init(ref[i]);
        }
        bigint_ws_init(&ws);
    }
    ~Machine() {
        for (int i = 0; i < NREG; ++i) {
            bigint_free(&reg[i]);
            mpz_clear(ref[i]);
        }
        bigint_ws_free(&ws);
    }
    Machine(const Machine &) = delete;
    Machine &operator=(const Machine &) = delete;

    void check(int i) const {
        const bigint_t &b = reg[i];
        if (b.len > 0 && b.words[b.len - 1] == 0) fail("unnormalised result", op);
        if (b.len > b.cap) fail("len above cap", op);
        if (b.len != mpz_size(ref[i])) fail("length differs from GMP", op);
        const mp_limb_t *l = mpz_limbs_read(ref[i]);
        if (b.len && std::memcmp(b.words, l, b.len * sizeof(uint64_t)) != 0)
            fail("words differ from GMP", op);
    }
    void check_all() const {
        for (int i = 0; i < NREG; ++i) check(i);
    }
    void sync_from_ref(int i) {
        const size_t n = mpz_size(ref[i]);
        bigint_reserve(&reg[i], n);
        if (n) std::memcpy(reg[i].words, mpz_limbs_read(ref[i]), n * sizeof(uint64_t));
        reg[i].len = n; // words above len stay stale on purpose
    }
};

uint64_t run_word(int lo, int hi) {
    uint64_t w = 0;
    for (int b = lo; b < hi && b < 64; ++b) w |= uint64_t{1} << b;
    return w;
}

/* A value of about n words in one of several shapes that stress carries,
 * borrows and rounding: all ones, long runs of ones and zeros, sparse bits,
 * 2^k +- small, per-word mixtures and plain random words. */
void load_value(Machine &m, int r, Reader &in) {
    static const size_t sizes[] = {1, 2, 3, 4, 5, 31, 32, 33, 63, 64, 65, 127, 128, 129};
    const uint8_t sz = in.byte();
    size_t n;
    if (sz < 200)
        n = sizes[sz % (sizeof sizes / sizeof sizes[0])];
    else if (sz < 240)
        n = 130 + (size_t{in.byte()} * 2) % 300; // long ones, both Karatsuba depths
    else
        n = 1 + (sz & 15);
    const uint8_t shape = in.byte();
    SplitMix g{in.word(2) * 0x100000001ull + shape};
    uint64_t w[MAX_WORDS] = {};
    switch (shape % 8) {
    case 0:
        for (size_t i = 0; i < n; ++i) w[i] = ~uint64_t{0};
        break;
    case 1: { // runs of ones and zeros, lengths from the generator
        size_t bit = 0;
        bool ones = (g.next() & 1) != 0;
        const unsigned scale = 1u + (shape >> 3) % 200;
        while (bit < 64 * n) {
            const size_t len = 1 + g.next() % scale;
            if (ones)
                for (size_t b = bit; b < bit + len && b < 64 * n; ++b)
                    w[b / 64] |= uint64_t{1} << (b % 64);
            bit += len;
            ones = !ones;
        }
        break;
    }
    case 2: // sparse single bits
        for (int k = 0; k < 1 + (shape >> 3) % 6; ++k) {
            const size_t b = g.next() % (64 * n);
            w[b / 64] |= uint64_t{1} << (b % 64);
        }
        break;
    case 3: { // 2^k + d or 2^k - d for a small d
        const size_t k = g.next() % (64 * n);
        const uint64_t d = g.next() % 5;
        w[k / 64] = uint64_t{1} << (k % 64);
        if (shape & 8) {
            // subtract with borrow
            uint64_t borrow = d;
            for (size_t i = 0; i < n && borrow; ++i) {
                const uint64_t old = w[i];
                w[i] = old - borrow;
                borrow = old < borrow;
            }
            if (borrow) std::memset(w, 0, sizeof w);
        } else {
            uint64_t carry = d;
            for (size_t i = 0; i < n && carry; ++i) {
                w[i] += carry;
                carry = w[i] < carry;
            }
        }
        break;
    }
    case 4: // per-word mixture
        for (size_t i = 0; i < n; ++i) {
            switch (g.next() % 6) {
            case 0:
                w[i] = 0;
                break;
            case 1:
                w[i] = ~uint64_t{0};
                break;
            case 2:
                w[i] = 1;
                break;
            case 3:
                w[i] = uint64_t{1} << 63;
                break;
            case 4:
                w[i] = run_word(static_cast<int>(g.next() % 64), 64);
                break;
            default:
                w[i] = g.next();
                break;
            }
        }
        break;
    case 5: // bytes straight from the input for the low words
        for (size_t i = 0; i < n; ++i) w[i] = i < 4 ? in.word(8) : g.next();
        break;
    case 6: // all ones with a hole of zeros
        for (size_t i = 0; i < n; ++i) w[i] = ~uint64_t{0};
        for (size_t b = g.next() % (64 * n), e = b + g.next() % 300; b < e && b < 64 * n; ++b)
            w[b / 64] &= ~(uint64_t{1} << (b % 64));
        break;
    default:
        for (size_t i = 0; i < n; ++i) w[i] = g.next();
        break;
    }
    mpz_import(m.ref[r], n, -1, sizeof(uint64_t), 0, 0, w);
    m.sync_from_ref(r);
}

/* A 64-bit operand: small, a power of two, all ones, near 2^64 or random. */
uint64_t load_k(Reader &in) {
    const uint8_t c = in.byte();
    switch (c % 8) {
    case 0:
        return c >> 3;
    case 1:
        return uint64_t{1} << (in.byte() % 64);
    case 2:
        return ~uint64_t{0} - (c >> 3);
    case 3:
        return (uint64_t{in.byte()} | 1) << (in.byte() % 57);
    case 4:
        return in.word(2);
    case 5:
        return in.word(4);
    case 6:
        return uint64_t{static_cast<uint32_t>(g_primes[in.word(2) % TAVREL_NPRIMES])};
    default:
        return in.word(8);
    }
}

uint64_t load_divisor(Reader &in) {
    const uint64_t d = load_k(in);
    return d ? d : 1 + in.byte();
}

uint64_t load_prime(Reader &in) {
    const uint8_t c = in.byte();
    if (c % 4 == 0) return 2;
    if (c % 4 == 1) return static_cast<uint64_t>(g_primes[c % 16]);
    return static_cast<uint64_t>(g_primes[in.word(2) % TAVREL_NPRIMES]);
}

size_t bits_of(uint64_t p) {
    return 64 - static_cast<size_t>(__builtin_clzll(p));
}

/* The value rounded to P bits, nearest with ties to even, from GMP's bits:
 * x ~ mant * 2^shift with 2^(P-1) <= mant < 2^P (mant == 0 for x == 0). */
void reference_round(const mpz_t x, int P, uint64_t *mant, long *shift) {
    if (mpz_sgn(x) == 0) {
        *mant = 0;
        *shift = 0;
        return;
    }
    const long nb = static_cast<long>(mpz_sizeinbase(x, 2));
    if (nb <= P) { // exact; the mantissa still gets its top bit at P - 1
        *mant = mpz_get_ui(x) << (P - nb);
        *shift = nb - P;
        return;
    }
    long s = nb - P;
    mpz_t q, r, half;
    mpz_inits(q, r, half, nullptr);
    mpz_fdiv_q_2exp(q, x, static_cast<mp_bitcnt_t>(s));
    mpz_fdiv_r_2exp(r, x, static_cast<mp_bitcnt_t>(s));
    mpz_set_ui(half, 1);
    mpz_mul_2exp(half, half, static_cast<mp_bitcnt_t>(s - 1));
    const int c = mpz_cmp(r, half);
    uint64_t mt = mpz_get_ui(q);
    if (c > 0 || (c == 0 && (mt & 1))) {
        ++mt;
        if (P < 64 ? mt == (uint64_t{1} << P) : mt == 0) {
            mt = uint64_t{1} << (P - 1);
            ++s;
        }
    }
    mpz_clears(q, r, half, nullptr);
    *mant = mt;
    *shift = s;
}

template <typename T, int P>
void check_conversion(const Machine &m, int r, T (*to)(const bigint_t *),
                      T (*split)(const bigint_t *, int *)) {
    uint64_t mant;
    long shift;
    reference_round(m.ref[r], P, &mant, &shift);
    // mant is exact in T; ldexp is exact below the overflow, where the
    // correctly rounded value is infinity.
    const T want = std::ldexp(static_cast<T>(mant), static_cast<int>(shift));
    const T got = to(&m.reg[r]);
    if (!(got == want)) fail("conversion is not correctly rounded", m.op);
    int e = -12345;
    const T frac = split(&m.reg[r], &e);
    if (mant == 0) {
        if (frac != T(0) || e != 0) fail("frexp of zero", m.op);
        return;
    }
    const T want_frac = std::ldexp(static_cast<T>(mant), -P);
    if (!(frac == want_frac) || e != shift + P) fail("frexp is not correctly rounded", m.op);
}

void run(const uint8_t *data, size_t size) {
    Reader in{data, size};
    Machine m;
    for (m.op = 0; m.op < MAX_OPS && !in.empty(); ++m.op) {
        const uint8_t code = in.byte();
        const uint8_t regs = in.byte();
        const int r = regs & 3, a = (regs >> 2) & 3, b = (regs >> 4) & 3;
        bigint_t *R = &m.reg[r];
        const bigint_t *A = &m.reg[a], *B = &m.reg[b];
        switch (code % 18) {
        case 0:
        case 1:
            load_value(m, r, in);
            break;
        case 2:
            if (mpz_size(m.ref[a]) + 1 > MAX_WORDS || mpz_size(m.ref[b]) + 1 > MAX_WORDS) break;
            bigint_add(R, A, B);
            mpz_add(m.ref[r], m.ref[a], m.ref[b]);
            break;
        case 3: {
            const int want = mpz_cmp(m.ref[a], m.ref[b]) < 0 ? -1 : 1;
            const int sign = bigint_sub_signed(R, A, B);
            mpz_sub(m.ref[r], m.ref[a], m.ref[b]);
            mpz_abs(m.ref[r], m.ref[r]);
            if (sign != want) fail("sub_signed sign", m.op);
            break;
        }
        case 4: {
            const uint64_t k = load_k(in);
            if (mpz_size(m.ref[a]) + 1 > MAX_WORDS) break;
            bigint_mul_u64(R, A, k);
            mpz_mul_ui(m.ref[r], m.ref[a], k);
            break;
        }
        case 5: {
            const uint64_t d = load_divisor(in);
            bigint_div_u64(R, A, d);
            mpz_fdiv_q_ui(m.ref[r], m.ref[a], d);
            break;
        }
        case 6: { // exact division of a product: r = a * d, then b' = r / d
            const uint64_t d = load_divisor(in);
            if (mpz_size(m.ref[a]) + 1 > MAX_WORDS) break;
            bigint_mul_u64(R, A, d);
            mpz_mul_ui(m.ref[r], m.ref[a], d);
            m.check(r);
            const int q = (regs >> 6) & 3; // may be r itself
            bigint_div_u64_exact(&m.reg[q], R, d);
            mpz_divexact_ui(m.ref[q], m.ref[r], d);
            break;
        }
        case 7: { // exact division of a multiple built in two steps
            const uint64_t d1 = load_divisor(in), d2 = load_divisor(in);
            if (mpz_size(m.ref[a]) + 2 > MAX_WORDS) break;
            bigint_mul_u64(R, A, d1);
            bigint_mul_u64(R, R, d2);
            mpz_mul_ui(m.ref[r], m.ref[a], d1);
            mpz_mul_ui(m.ref[r], m.ref[r], d2);
            m.check(r);
            bigint_div_u64_exact(R, R, d2);
            mpz_divexact_ui(m.ref[r], m.ref[r], d2);
            break;
        }
        case 8: {
            const uint64_t p = load_prime(in);
            const int e = static_cast<int>(in.byte()) - 16;
            bigint_copy(R, A);
            mpz_set(m.ref[r], m.ref[a]);
            m.check(r);
            bigint_div_prime_pow(R, p, e);
            if (e > 0) {
                mpz_t pe;
                mpz_init(pe);
                mpz_ui_pow_ui(pe, p, static_cast<unsigned long>(e));
                mpz_fdiv_q(m.ref[r], m.ref[r], pe);
                mpz_clear(pe);
            }
            break;
        }
        case 9:
        case 10: {
            const uint64_t p = load_prime(in);
            int e = static_cast<int>(in.word(2) % 1200) - 8;
            const size_t used = mpz_size(m.ref[r]) + 2;
            const size_t room = used < MAX_WORDS ? (MAX_WORDS - used) * 64 : 0;
            if (e > 0 && static_cast<size_t>(e) * bits_of(p) > room)
                e = static_cast<int>(room / bits_of(p));
            if (code % 18 == 9)
                bigint_mul_prime_pow(R, p, e);
            else
                bigint_mul_prime_pow_ws(R, p, e, &m.ws);
            if (e > 0) {
                mpz_t pe;
                mpz_init(pe);
                mpz_ui_pow_ui(pe, p, static_cast<unsigned long>(e));
                mpz_mul(m.ref[r], m.ref[r], pe);
                mpz_clear(pe);
            }
            break;
        }
        case 11:
        case 12: {
            if (mpz_size(m.ref[a]) + mpz_size(m.ref[b]) > MAX_WORDS) break;
            if (code % 18 == 11)
                bigint_mul(R, A, B);
            else
                bigint_mul_ws(R, A, B, &m.ws);
            mpz_mul(m.ref[r], m.ref[a], m.ref[b]);
            break;
        }
        case 13: {
            const int want = mpz_cmp(m.ref[a], m.ref[b]);
            const int got = bigint_cmp(A, B);
            if ((want > 0) != (got > 0) || (want < 0) != (got < 0)) fail("cmp", m.op);
            if (bigint_is_zero(A) != (mpz_sgn(m.ref[a]) == 0)) fail("is_zero", m.op);
            break;
        }
        case 14:
            bigint_copy(R, A);
            mpz_set(m.ref[r], m.ref[a]);
            break;
        case 15: {
            const long want =
                mpz_sgn(m.ref[a]) ? static_cast<long>(mpz_sizeinbase(m.ref[a], 2)) : 0;
            if (bigint_bit_length(A) != want) fail("bit_length", m.op);
            check_conversion<float, 24>(m, a, bigint_to_float, bigint_frexpf);
            check_conversion<double, 53>(m, a, bigint_to_double, bigint_frexp);
            check_conversion<long double, 64>(m, a, bigint_to_long_double, bigint_frexpl);
            break;
        }
        case 16: {
            const uint64_t v = load_k(in);
            if (v & 1) {
                bigint_set_zero(R);
                mpz_set_ui(m.ref[r], 0);
            } else {
                bigint_set_u64(R, v);
                mpz_set_ui(m.ref[r], v);
            }
            break;
        }
        default: { // a shift up and back down by a power of two
            const int e = in.byte() * 3;
            if (mpz_size(m.ref[r]) + static_cast<size_t>(e) / 64 + 2 > MAX_WORDS) break;
            bigint_mul_prime_pow(R, 2, e);
            mpz_mul_2exp(m.ref[r], m.ref[r], static_cast<mp_bitcnt_t>(e));
            m.check(r);
            const int d = in.byte() * 3;
            bigint_div_prime_pow(R, 2, d);
            mpz_fdiv_q_2exp(m.ref[r], m.ref[r], static_cast<mp_bitcnt_t>(d));
            break;
        }
        }
        m.check_all();
    }
    // Every register converted once more at the end: the conversions see
    // whatever the program left behind.
    for (int i = 0; i < NREG; ++i) {
        check_conversion<float, 24>(m, i, bigint_to_float, bigint_frexpf);
        check_conversion<double, 53>(m, i, bigint_to_double, bigint_frexp);
        check_conversion<long double, 64>(m, i, bigint_to_long_double, bigint_frexpl);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    run(data, size);
    return 0;
}
