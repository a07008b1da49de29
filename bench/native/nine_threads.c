/* The threaded 9j against one thread: wigner9j_threads on nine equal j
 * (doubled arguments 2j) at every thread count, the counts taking turns
 * within each repetition, the median time per call of each.  Each time is
 * of enough calls to last some milliseconds.  The values must have the
 * same bits on every thread count; a difference ends the run with 1.
 *
 *   bench_9j_threads [--reps N] [--threads 1,2,4,...] [j ...]
 *
 * Without j, the j of the table in bench/README.md. */
#include <tavrel.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { MAX_COUNTS = 16, MAX_REPS = 101, MAX_JS = 64 };
/* Each sample lasts at least this long (seconds), a single call at most. */
static const double SAMPLE_SECONDS = 0.02;

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

static double call(int tj, int threads) {
    return wigner9j_threads(tj, tj, tj, tj, tj, tj, tj, tj, tj, threads);
}

/* Seconds per call over calls calls. */
static double sample(int tj, int threads, long calls, double *value) {
    const double t0 = now();
    for (long i = 0; i < calls; ++i) *value = call(tj, threads);
    return (now() - t0) / (double)calls;
}

static int by_value(const void *a, const void *b) {
    const double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

static double median(double *v, int n) {
    qsort(v, (size_t)n, sizeof *v, by_value);
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

static void print_time(double seconds) {
    if (seconds < 1e-3)
        printf(" %9.1f us", seconds * 1e6);
    else if (seconds < 1)
        printf(" %9.3f ms", seconds * 1e3);
    else
        printf(" %9.3f s ", seconds);
}

int main(int argc, char **argv) {
    int counts[MAX_COUNTS] = {1, 2, 4, 6, 8, 15}, ncounts = 6, reps = 7;
    int js[MAX_JS], njs = 0;
    static const int default_js[] = {10, 20, 31, 32, 35, 40, 50, 60, 80, 100, 200, 500, 1000, 2000};
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--reps") && i + 1 < argc) {
            reps = atoi(argv[++i]);
            if (reps < 1 || reps > MAX_REPS) reps = 7;
        } else if (!strcmp(argv[i], "--threads") && i + 1 < argc) {
            ncounts = 0;
            for (char *s = strtok(argv[++i], ","); s && ncounts < MAX_COUNTS; s = strtok(NULL, ","))
                counts[ncounts++] = atoi(s);
        } else if (njs < MAX_JS) {
            js[njs++] = atoi(argv[i]);
        }
    }
    if (njs == 0)
        for (size_t i = 0; i < sizeof default_js / sizeof *default_js; ++i)
            js[njs++] = default_js[i];

    printf("%6s", "j");
    for (int c = 0; c < ncounts; ++c) printf("  %9d thr", counts[c]);
    for (int c = 1; c < ncounts; ++c) printf(" %6s/1", "");
    printf("\n");
    for (int k = 0; k < njs; ++k) {
        const int tj = 2 * js[k];
        double reference = call(tj, 1), value = 0;
        /* The calls of one sample, from one call on one thread. */
        const double t1 = sample(tj, 1, 1, &value);
        const long calls = t1 >= SAMPLE_SECONDS ? 1 : (long)(SAMPLE_SECONDS / t1) + 1;
        const int r = t1 >= 0.5 ? (reps < 3 ? reps : 3) : reps;
        double times[MAX_COUNTS][MAX_REPS], med[MAX_COUNTS];
        for (int c = 0; c < ncounts; ++c) call(tj, counts[c]); /* warm every count */
        for (int i = 0; i < r; ++i)
            for (int c = 0; c < ncounts; ++c) {
                times[c][i] = sample(tj, counts[c], calls, &value);
                if (memcmp(&value, &reference, sizeof value)) {
                    printf("j = %d, %d threads: %.17g, one thread: %.17g\n", js[k], counts[c],
                           value, reference);
                    return 1;
                }
            }
        printf("%6d", js[k]);
        for (int c = 0; c < ncounts; ++c) print_time(med[c] = median(times[c], r));
        for (int c = 1; c < ncounts; ++c) printf(" %8.2f", med[c] / med[0]);
        printf("\n");
        fflush(stdout);
    }
    return 0;
}
