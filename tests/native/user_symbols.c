/* A C99 program that includes tavrel.h alone and gives names of the
 * library's arithmetic layer meanings of its own, as such a program may: an
 * xmalloc of two sizes, a bigint_add of ints and an int g_primes.  They must
 * compile and link beside the library, stay the program's, and leave the
 * library's results alone: the library reaches its own prime table and
 * functions, not these (a 3j at j = 300 read this g_primes as its table and
 * divided by zero when the library reached its data through the dynamic
 * symbol table).
 *
 * The expected values come from closed forms, summed here in long double
 * over logarithms of factorials. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <tavrel.h>

/* The program's own names. */
int g_primes = 7;
static int xmalloc_calls;
void *xmalloc(size_t count, size_t size) {
    ++xmalloc_calls;
    return calloc(count, size);
}
int bigint_add(int a, int b) {
    return a + b;
}

/* Agreement within this relative distance: the library is within a few
 * ulp, the closed forms below within about 1e-15. */
static const double k_tolerance = 1e-12;

static long double log_factorial(int n) {
    long double s = 0;
    int k;
    for (k = 2; k <= n; ++k) s += logl((long double)k);
    return s;
}

static double sign_of_power(int e) {
    return e % 2 == 0 ? 1.0 : -1.0;
}

/* (j j 0; m -m 0) = (-1)^(j - m) / sqrt(2j + 1). */
static double three_j_zero_third(int j, int m) {
    return sign_of_power(j - m) / sqrt(2.0 * j + 1);
}

/* (a b c; 0 0 0) for even J = a + b + c, g = J/2:
 * (-1)^g sqrt((J-2a)! (J-2b)! (J-2c)! / (J+1)!) g! / ((g-a)! (g-b)! (g-c)!). */
static double three_j_zero_m(int a, int b, int c) {
    const int J = a + b + c, g = J / 2;
    const long double l = 0.5L * (log_factorial(J - 2 * a) + log_factorial(J - 2 * b) +
                                  log_factorial(J - 2 * c) - log_factorial(J + 1)) +
                          log_factorial(g) - log_factorial(g - a) - log_factorial(g - b) -
                          log_factorial(g - c);
    return sign_of_power(g) * (double)expl(l);
}

/* The stretched (j1 j2 j1+j2; m1 m2 -m1-m2), M = m1 + m2:
 * (-1)^(j1 - j2 + M) sqrt((2j1)! (2j2)! (j1+j2+M)! (j1+j2-M)! /
 *   ((2j1+2j2+1)! (j1+m1)! (j1-m1)! (j2+m2)! (j2-m2)!)). */
static double three_j_stretched(int j1, int j2, int m1, int m2) {
    const int M = m1 + m2;
    const long double l =
        0.5L *
        (log_factorial(2 * j1) + log_factorial(2 * j2) + log_factorial(j1 + j2 + M) +
         log_factorial(j1 + j2 - M) - log_factorial(2 * j1 + 2 * j2 + 1) - log_factorial(j1 + m1) -
         log_factorial(j1 - m1) - log_factorial(j2 + m2) - log_factorial(j2 - m2));
    return sign_of_power(j1 - j2 + M) * (double)expl(l);
}

/* {a b c; 0 c b} = (-1)^(a + b + c) / sqrt((2b + 1)(2c + 1)). */
static double six_j_zero(int a, int b, int c) {
    return sign_of_power(a + b + c) / sqrt((2.0 * b + 1) * (2.0 * c + 1));
}

static int failures;

static void expect_near(const char *what, double got, double want) {
    if (!(fabs(got - want) <= k_tolerance * fabs(want))) {
        fprintf(stderr, "%s: got %.17g, want %.17g\n", what, got, want);
        ++failures;
    }
}

int main(void) {
    static const int ms[] = {0, 1, -150, 299, 300};
    size_t i;
    char what[96];
    tavrel_exact_t x;
    void *mine;

    /* Every argument below is doubled: 2j or 2m. */
    for (i = 0; i < sizeof ms / sizeof ms[0]; ++i) {
        const int m = ms[i];
        snprintf(what, sizeof what, "(300 300 0; %d %d 0)", m, -m);
        expect_near(what, wigner3j(600, 600, 0, 2 * m, -2 * m, 0), three_j_zero_third(300, m));
    }
    expect_near("(300 250 200; 0 0 0)", wigner3j(600, 500, 400, 0, 0, 0),
                three_j_zero_m(300, 250, 200));
    expect_near("(300 300 300; 0 0 0)", wigner3j(600, 600, 600, 0, 0, 0),
                three_j_zero_m(300, 300, 300));
    expect_near("(300 200 500; 17 -40 23)", wigner3j(600, 400, 1000, 34, -80, 46),
                three_j_stretched(300, 200, 17, -40));
    expect_near("(300 200 500; 17 -40 23), long double",
                (double)wigner3j_l(600, 400, 1000, 34, -80, 46),
                three_j_stretched(300, 200, 17, -40));
    expect_near("{300 250 200; 0 200 250}", wigner6j(600, 500, 400, 0, 400, 500),
                six_j_zero(300, 250, 200));

    /* A symbol with no closed form, against its odd column permutation and
     * its sign-flipped projections, each (-1)^(j1 + j2 + j3) = -1 times it. */
    expect_near("(300 290 201; 5 -15 10) by symmetry", wigner3j(600, 580, 402, 10, -30, 20),
                -wigner3j(580, 600, 402, -30, 10, 20));
    expect_near("(300 290 201; 5 -15 10) by m -> -m", wigner3j(600, 580, 402, 10, -30, 20),
                -wigner3j(600, 580, 402, -10, 30, -20));

    /* The exact value, built over the prime table, rounds to the same. */
    tavrel_exact_init(&x);
    wigner3j_exact(600, 600, 0, 2, -2, 0, &x);
    expect_near("exact (300 300 0; 1 -1 0)", tavrel_exact_to_double(&x),
                three_j_zero_third(300, 1));
    tavrel_exact_free(&x);

    /* The program's names kept their own meanings. */
    mine = xmalloc(3, sizeof(int));
    free(mine);
    if (g_primes != 7 || bigint_add(2, 3) != 5 || xmalloc_calls != 1) {
        fprintf(stderr, "the program's names changed: g_primes %d, xmalloc calls %d\n", g_primes,
                xmalloc_calls);
        ++failures;
    }
    tavrel_thread_cleanup();
    return failures != 0;
}
