// A coefficient family of six arguments as the native tests call it: its
// exact value and its three precisions.
#ifndef TAVREL_TESTS_ROUNDED_FAMILY_H
#define TAVREL_TESTS_ROUNDED_FAMILY_H

#include <tavrel.h>

struct rounded_family {
    const char *name;
    void (*exact)(int, int, int, int, int, int, tavrel_exact_t *);
    float (*f)(int, int, int, int, int, int);
    double (*d)(int, int, int, int, int, int);
    long double (*l)(int, int, int, int, int, int);
};

#endif
