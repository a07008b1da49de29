/* A C program built against the Python package's bundled library and header
 * alone, linked with -ltavrel.  Exits non-zero on a wrong value. */
#include <math.h>
#include <stdio.h>
#include <tavrel.h>

/* Known exact values, doubled arguments. */
static int check(const char *what, double got, double want) {
    if (fabs(got - want) <= 4 * 2.220446049250313e-16 * fabs(want)) return 0;
    fprintf(stderr, "%s gave %.17g, want %.17g\n", what, got, want);
    return 1;
}

int main(void) {
    int bad = 0;
    bad |= check("wigner3j(1/2 1/2 1; 1/2 -1/2 0)", wigner3j(1, 1, 2, 1, -1, 0), 1 / sqrt(6.0));
    bad |= check("wigner6j{1 1 1; 1 1 1}", wigner6j(2, 2, 2, 2, 2, 2), 1.0 / 6);
    bad |= check("<1/2 1/2; 1/2 -1/2 | 1 0>", clebsch_gordan(1, 1, 1, -1, 2, 0), sqrt(0.5));
    if (wigner3j_exceeds_limits(20020, 20020, 20020, 0, 0, 0) != TAVREL_LIMIT_FACTORIAL) {
        fprintf(stderr, "wigner3j_exceeds_limits missed a factorial beyond the table\n");
        bad = 1;
    }
    if (!bad) printf("C program against the package's library ok\n");
    return bad;
}
