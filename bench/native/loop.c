/* A plain C loop over a 3j function on rows of six doubled arguments: the C
 * function's own time, taken inside the Python process that times the
 * Python-side calls, on the same core and the same symbols. */
#include <stddef.h>

typedef double (*wigner3j_fn)(int, int, int, int, int, int);

void bench_loop_3j(wigner3j_fn f, const int *rows, size_t n, double *out) {
    for (size_t i = 0; i < n; ++i, rows += 6)
        out[i] = f(rows[0], rows[1], rows[2], rows[3], rows[4], rows[5]);
}
