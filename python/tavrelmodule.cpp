// The CPython module _tavrel: the coefficients as Python functions taking
// int, float or Fraction arguments, the real-to-complex basis matrix, and the
// batch functions of batchmodule.cpp.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "tavrel.h"
#include "convert.h"
#include "families.h"
#include "interrupt.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using tavrel_python::family;
using tavrel_python::family_index;
using tavrel_python::kFamilies;
using tavrel_python::kMaxArity;

// Python argument objects become doubled C ints here, are checked against the library's limits,
// evaluated, and turned back into Python floats, tuples of ints or lists of complex numbers. One
// template, coefficient, serves the families of kFamilies by index, while exact_fields looks a
// family up by name at run time; both hand long evaluations to the helper pool and then wait in
// wait_for. The steps signal failure as false, null or a negative int with a Python exception
// already set, so callers just return. Module creation adds these functions first, then the batch
// functions and the constants.
constexpr size_t kNineJ = family_index("wigner9j");

/* Arguments that the library would answer by ending the process raise
 * instead; everything else, selection-rule zeros included, evaluates. */
bool within_limits(int verdict) {
    if (verdict == 0) return true;
    // PyErr_SetObject takes a reference of its own to the message, so the one held here is dropped
    // straight after.
    if (PyObject *message = limit_message(verdict)) {
        PyErr_SetObject(PyExc_ValueError, message);
        Py_DECREF(message);
    }
    return false;
}

/* The argument objects of a call in parameter order, then precision and
 * rounding (null when not given); false with the interpreter's error for a
 * bad binding. */
bool bind(const family &f, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames,
          PyObject **objs) {
    // Plain positional calls, the common case in loops, bind here.
    const auto arity = static_cast<Py_ssize_t>(f.arity);
    // For a family of six numbers this takes six to eight positional arguments. The caller must
    // pass objs with all its entries null: slots that are not filled here mean "not given", and
    // the duplicate test below reads them.
    if (nargs >= arity && nargs <= arity + 2) {
        for (Py_ssize_t i = 0; i < nargs; ++i) objs[i] = args[i];
        if (!kwnames) return true;
        // So do the numbers followed by precision and rounding as keywords.
        bool plain = true;
        // The interpreter's fast calling convention puts the keyword values right after the
        // positional ones, in the order of kwnames, so the value of keyword k is args[nargs + k].
        for (Py_ssize_t k = 0; plain && k < PyTuple_GET_SIZE(kwnames); ++k) {
            PyObject *key = PyTuple_GET_ITEM(kwnames, k);
            const Py_ssize_t slot = PyUnicode_CompareWithASCIIString(key, "precision") == 0 ? arity
                                    : PyUnicode_CompareWithASCIIString(key, "rounding") == 0
                                        ? arity + 1
                                        : -1;
            // A slot below nargs was already filled by position, and an unknown name has slot -1,
            // which fails the same test before objs is indexed. With six numbers and a positional
            // precision, nargs is 7, so a keyword precision (slot 6) is not plain and goes to the
            // general parser, which raises the error.
            plain = slot >= nargs && !objs[slot];
            if (plain) objs[slot] = args[nargs + k];
        }
        if (plain) return true;
        // The general parser leaves the addresses of optional arguments that were not given
        // untouched, so what the quick attempt stored must be cleared or it would pass for a given
        // precision or rounding.
        for (Py_ssize_t i = 0; i < arity + 2; ++i) objs[i] = nullptr;
    }
    // Anything else goes through the interpreter's general parser, for its
    // checks and messages: arity objects then an optional precision and
    // rounding, read into as many of the addresses as the format names.
    PyObject *tuple = PyTuple_New(nargs);
    // Without keywords the dict stays null, which the parser accepts; ok therefore asks for a dict
    // just when there are names to put in it.
    PyObject *dict = kwnames ? PyDict_New() : nullptr;
    bool ok = tuple && (!kwnames || dict);
    for (Py_ssize_t i = 0; ok && i < nargs; ++i) {
        // PyTuple_SET_ITEM takes over a reference, and args holds borrowed ones, so one is added
        // first. The dict below needs no such step, because PyDict_SetItem adds its own.
        Py_INCREF(args[i]);
        PyTuple_SET_ITEM(tuple, i, args[i]);
    }
    for (Py_ssize_t i = 0; ok && kwnames && i < PyTuple_GET_SIZE(kwnames); ++i)
        ok = PyDict_SetItem(dict, PyTuple_GET_ITEM(kwnames, i), args[nargs + i]) == 0;
    // Skipping leading letters fits the format to the family: an arity of 6 skips three and leaves
    // "OOOOOO|OO". The parser then stores through the first eight addresses and ignores the other
    // three. The keyword list must have as many names as the format has letters, which is why it
    // ends with precision and rounding too.
    const char *format = "OOOOOOOOO|OO" + (kMaxArity - f.arity);
    ok = ok &&
         PyArg_ParseTupleAndKeywords(tuple, dict, format, const_cast<char **>(f.keywords), &objs[0],
                                     &objs[1], &objs[2], &objs[3], &objs[4], &objs[5], &objs[6],
                                     &objs[7], &objs[8], &objs[9], &objs[10]);
    // The objects outlive the tuple and the dict: the caller's arguments
    // hold them.
    Py_XDECREF(tuple);
    Py_XDECREF(dict);
    return ok;
}

/* The exception of a call that failed for the reason status
 * (tavrel_call_status): MemoryError for memory; false. */
bool raise_failure(int status) {
    // An evaluation interrupted by a signal does not get here, since wait_for returns false first
    // and the handler's exception stands. The other branch is for a call that reports a stop
    // without such an exception.
    if (status == TAVREL_CALL_OUT_OF_MEMORY)
        PyErr_NoMemory();
    else
        PyErr_SetString(PyExc_SystemError, "tavrel: the call was stopped");
    return false;
}

/* x from a call on this thread: false with MemoryError where it ran out
 * of memory (no coefficient is NaN otherwise). */
bool checked(double x) {
    // The NaN test keeps the usual path cheap: the call's status is asked for just when the value
    // could be a failure. A NaN with status 0 is passed on as a value.
    if (!std::isnan(x)) return true;
    const int status = tavrel_call_status();
    return status == 0 || raise_failure(status);
}

/* One coefficient's value: false with a signal handler's exception set, or
 * MemoryError.  An evaluation whose plan foretells a millisecond or more
 * runs on a helper thread while this one waits without the GIL, so that
 * other Python threads run and Ctrl-C is honoured at once: it stops the
 * evaluation too, which frees what it held. */
template <typename Value>
bool evaluate(const family &f, Value value, const int *doubled, unsigned largest, double *x) {
    // This has to come before the value is computed on this thread, both in the quick path and in
    // the fallback taken when no helper can be started; otherwise checked would have no failure
    // status to turn into MemoryError.
    tavrel_python::report_failures_here();
    // No factorial argument exceeds about 8 times the largest doubled
    // argument (TAVREL_WITHIN_LIMITS_DOUBLED), so small calls, the common
    // ones, skip the plan.
    if (largest <= static_cast<unsigned>(f.long_factorial / 8) ||
        f.max_factorial(doubled) <= f.long_factorial) {
        *x = value(doubled);
        // The GIL is held all through this path. If long_factorial were 800, doubled arguments up
        // to 100 would come here without a plan, since 8 times 100 is still within it; larger ones
        // come here when max_factorial says that the evaluation is short after all.
        return checked(*x);
    }
    // The task carries its own copy of the arguments, so the job refers to nothing in this
    // function's frame. Both sides hold the task through a shared_ptr, and it is freed by
    // whichever lets go last.
    struct call : tavrel_python::task<double> {
        int args[kMaxArity];
    };
    auto shared = std::make_shared<call>();
    // Just the family's own arguments are copied; the array has room for the largest arity.
    std::copy(doubled, doubled + f.arity, shared->args);
    try {
        // The job captures the callable by value, so value must be copyable and must own what it
        // needs. When no thread can be started, run takes the job off its queue again before it
        // throws, so the fallback below does not compute the same value a second time.
        tavrel_python::helper_pool::get().run([shared, value] {
            tavrel_python::run_call(*shared, [&] { return value(shared->args); });
        });
    } catch (const std::system_error &) {
        // No thread to be had: the evaluation runs here, uninterruptible.
        Py_BEGIN_ALLOW_THREADS;
        *x = value(doubled);
        // The GIL is taken back before checked, which may set a Python exception. Without it the
        // evaluation may run, as it works on C ints alone.
        Py_END_ALLOW_THREADS;
        return checked(*x);
    }
    // On false the signal handler's exception is set and the helper has already finished, as
    // wait_for does not return before the task is done.
    if (!tavrel_python::wait_for(*shared)) return false;
    // Status and result can be read without the lock: done was seen under the task's mutex, after
    // both had been written, and nothing writes them again.
    if (shared->status) return raise_failure(shared->status);
    *x = shared->result;
    return true;
}

/* The largest magnitude of K doubled arguments. */
template <size_t K> unsigned largest_magnitude(const int *doubled) {
    // Zero is also the answer when all arguments are zero, which takes the quickest path in the
    // callers.
    unsigned largest = 0;
    for (size_t i = 0; i < K; ++i) {
        // The sign is removed in unsigned arithmetic because the magnitude of INT_MIN, 2147483648,
        // does not fit an int. For -3, u is 4294967293 and 0u - u wraps around to 3.
        const auto u = static_cast<unsigned>(doubled[i]);
        largest = std::max(largest, doubled[i] < 0 ? 0u - u : u);
    }
    return largest;
}

/* The common wrapper of the eight coefficients: their numbers, then
 * precision and rounding.  Rounding 'nearest' is the correctly rounded value
 * in the precision asked for (binary32 directly for 'float'); 'fixed' the
 * fixed sequence in binary64, rounded once more for 'float'.  The 9j
 * symbol takes a thread count besides. */
template <size_t F>
PyObject *coefficient(PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames,
                      [[maybe_unused]] int threads) {
    // The index is a template argument, so the arity is known at compile time and sizes the array
    // of doubled arguments, while the functions are still called through the table's pointers.
    const family &f = kFamilies[F];
    constexpr size_t arity = kFamilies[F].arity;
    // All entries start null: bind relies on that, and when bind is skipped the two last ones tell
    // parse_precision and parse_rounding that nothing was given.
    PyObject *objs[kMaxArity + 2] = {};
    // The numbers alone, by position, need no binding.
    PyObject *const *numbers = args;
    // Exactly the numbers, by position, are read straight from args. One more argument, or a
    // keyword, goes through bind, and numbers then points at the bound objects, which are borrowed
    // from the caller.
    if (nargs != static_cast<Py_ssize_t>(arity) || kwnames) {
        if (!bind(f, args, nargs, kwnames, objs)) return nullptr;
        numbers = objs;
    }
    // Half-integers are held as twice their value, which makes them ints: wigner3j(0.5, 0.5, 1,
    // 0.5, -0.5, 0) becomes 1, 1, 2, 1, -1, 0, with a largest magnitude of 2. Numbers are parsed
    // before the options, so a bad number is reported ahead of a bad precision.
    int doubled[arity];
    for (size_t i = 0; i < arity; ++i)
        if (parse_half_int(numbers[i], &doubled[i], f.keywords[i]) < 0) return nullptr;
    // The result is 1 for 'double' and 0 for 'float', with a negative value when an exception is
    // set; the tests of p below depend on this coding.
    const int p = parse_precision(objs[arity]);
    if (p < 0) return nullptr;
    const int nearest = parse_rounding(objs[arity + 1]);
    if (nearest < 0) return nullptr;
    // One pass over the arguments serves two shortcuts: it skips the limit check for small
    // arguments here, and the factorial plan in evaluate.
    const unsigned largest = largest_magnitude<arity>(doubled);
    // The full check runs just for arguments above the bound under which the limits cannot be
    // exceeded. It must come before any evaluation, because beyond the limits the library ends the
    // process.
    if (largest > TAVREL_WITHIN_LIMITS_DOUBLED && !within_limits(f.exceeds_limits(doubled)))
        return nullptr;
    double x;
    // Precision picks the function just for 'nearest', where each format needs a rounding of its
    // own from the exact value. 'fixed' is evaluated in binary64 for either precision and narrowed
    // at the end. A float result widens to double without change.
    const auto by_rounding = [&](auto fixed, auto cr, auto cr_f) {
        return !nearest ? evaluate(f, fixed, doubled, largest, &x)
               : p == 1 ? evaluate(f, cr, doubled, largest, &x)
                        : evaluate(f, cr_f, doubled, largest, &x);
    };
    bool done;
    // The branch is decided at compile time, so the nine-argument lambdas are not instantiated for
    // the other families, whose arrays may be shorter than a[8].
    if constexpr (F == kNineJ) {
        // Function and thread count are captured by value in both lambdas, as evaluate may copy
        // the callable into a job that runs on another thread.
        const auto on = [threads](auto fn) {
            return [fn, threads](const int *a) {
                return fn(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], threads);
            };
        };
        // A count of 1 uses the table's plain functions. Zero does not arrive here, since
        // parse_threads has already replaced it by the number of cores.
        done = threads > 1 ? by_rounding(on(wigner9j_threads), on(wigner9j_cr_threads),
                                         on(wigner9j_cr_threads_f))
                           : by_rounding(f.value, f.nearest, f.nearest_f);
    } else {
        done = by_rounding(f.value, f.nearest, f.nearest_f);
    }
    if (!done) return nullptr;
    // The second rounding belongs to 'fixed' with 'float' alone: a 'nearest' float is binary32
    // already. The narrowing shows in the Python float, as when 0.1 becomes 0.10000000149011612.
    if (p == 0 && !nearest)
        x = static_cast<double>(static_cast<float>(x)); // binary32, widened back
    return PyFloat_FromDouble(x);
}

// Each family gets an instantiation with the signature of a fast keyword call, so the method table
// can hold one pointer per coefficient. A keyword threads is not known to bind and ends as the
// general parser's TypeError.
template <size_t F>
PyObject *py_coefficient(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return coefficient<F>(args, nargs, kwnames, 1);
}

/* A thread count: None for the calling thread alone, 0 for one per core,
 * else the count; -1 with the error for anything else. */
int parse_threads(PyObject *obj) {
    if (obj == Py_None) return 1;
    // PyNumber_Index takes ints and objects with __index__, so a float such as 2.0 is refused
    // rather than cut to 2. Its own error is then replaced by one that names the parameter.
    PyObject *n = PyNumber_Index(obj);
    if (!n) {
        PyErr_SetString(PyExc_TypeError, "tavrel: threads must be a non-negative int or None");
        return -1;
    }
    // n is an int: beyond a long, the call tells the overflow's sign alone.
    int overflow;
    // Beyond the range of a long this returns -1 and sets overflow to 1 or -1.
    const long v = PyLong_AsLongAndOverflow(n, &overflow);
    // For 2**70 both flags come out true, since overflow is 1 and v is -1; the message is right
    // because large is tested first. For -5 just negative is true.
    const bool large = overflow > 0 || v > INT_MAX, negative = overflow < 0 || v < 0;
    if (large)
        PyErr_Format(PyExc_OverflowError,
                     "tavrel: threads = %S is too large: it must fit a 32-bit int", n);
    else if (negative)
        PyErr_SetString(PyExc_ValueError, "tavrel: threads must be a non-negative int or None");
    // The reference is kept until here because the overflow message prints n.
    Py_DECREF(n);
    if (large || negative) return -1;
    // hardware_concurrency may answer 0 when the number of cores is unknown, hence the floor of 1.
    // A successful call therefore returns at least 1, which leaves -1 free to mean an error.
    return v ? static_cast<int>(v)
             : static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
}

/* wigner9j: the common wrapper, with a keyword threads taken out first. */
PyObject *py_wigner9j(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    Py_ssize_t at = 0;
    // The comparison gives 0 for equal strings, so the loop stops at the keyword threads, or at
    // nkw when it is absent.
    while (at < nkw && PyUnicode_CompareWithASCIIString(PyTuple_GET_ITEM(kwnames, at), "threads"))
        ++at;
    if (at == nkw) return coefficient<kNineJ>(args, nargs, kwnames, 1);
    // The thread count is parsed before the numbers, so a bad count is the error reported when
    // both are bad.
    const int threads = parse_threads(args[nargs + at]);
    if (threads < 0) return nullptr;
    // The other arguments, and the other keywords' names (null for none).
    std::vector<PyObject *> rest(args, args + nargs + nkw);
    // Taking out one value shifts the later ones down, in step with the names tuple below. With
    // nine numbers and the keywords precision, threads, rounding, at is 1 and index 10 goes;
    // precision stays at 9 and rounding moves from 11 to 10. The vector holds borrowed references.
    rest.erase(rest.begin() + nargs + at);
    // When threads was the sole keyword, names stays null, so that nine plain numbers still take
    // the path without binding in coefficient.
    PyObject *names = nkw > 1 ? PyTuple_New(nkw - 1) : nullptr;
    if (nkw > 1 && !names) return nullptr;
    // j counts the names kept and k the names read. With a single keyword the loop skips its one
    // turn, so the null names is not written to.
    for (Py_ssize_t k = 0, j = 0; k < nkw; ++k) {
        if (k == at) continue;
        PyObject *key = PyTuple_GET_ITEM(kwnames, k);
        Py_INCREF(key);
        PyTuple_SET_ITEM(names, j++, key);
    }
    PyObject *result = coefficient<kNineJ>(rest.data(), nargs, names, threads);
    // The tuple can go as soon as the call returns, as the result does not refer to it; XDECREF
    // allows for the null case.
    Py_XDECREF(names);
    return result;
}

/* A big integer as the Python int it holds. */
PyObject *int_from_bigint(const tavrel_bigint_t *b) {
    // A length of 0 stands for zero and has no word to read. One word fits an unsigned long long,
    // so the byte conversion is left to longer numbers.
    if (b->len <= 1) return PyLong_FromUnsignedLongLong(b->len ? b->words[0] : 0);
    // The words are least significant first, and so are their bytes on the
    // little-endian machines the library is built for.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
    const auto *bytes = reinterpret_cast<const unsigned char *>(b->words);
    // The count is in bytes: three words make 24.
    const size_t n = b->len * sizeof(uint64_t);
#if PY_VERSION_HEX >= 0x030D0000
    return PyLong_FromUnsignedNativeBytes(bytes, n, Py_ASNATIVEBYTES_LITTLE_ENDIAN);
#else
    // The two last arguments say little-endian and unsigned. Read as signed, a number whose top
    // bit is set would come out negative.
    return _PyLong_FromByteArray(bytes, n, 1, 0);
#endif
}

/* The exact record of this thread's exact_fields calls, kept between them. */
struct exact_record {
    // The record owns memory that its destructor frees, so copying is deleted: two copies would
    // free the same memory twice.
    tavrel_exact_t value;
    exact_record() { tavrel_exact_init(&value); }
    ~exact_record() { tavrel_exact_free(&value); }
    exact_record(const exact_record &) = delete;
    exact_record &operator=(const exact_record &) = delete;
};

/* exact_fields(name, *values): the exact value of the family `name` at the
 * values as (sign, sum, num, den, sqrt_num, sqrt_den), the value being
 * sign * sum * (num/den) * sqrt(sqrt_num/sqrt_den) (times 1/sqrt(pi) for
 * the Gaunt coefficients), or (0,) for a zero. */
PyObject *py_exact_fields(PyObject *, PyObject *const *args, Py_ssize_t nargs) {
    // The UTF-8 text is kept inside the string object, which the caller holds for the whole call,
    // so name needs no copy.
    const char *name = nargs > 0 ? PyUnicode_AsUTF8(args[0]) : nullptr;
    if (!name) {
        // Two cases meet here: without arguments no exception is set yet, while a first argument
        // that has no UTF-8 text has already raised its own.
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_TypeError, "exact_fields: no family name");
        return nullptr;
    }
    const family *f = nullptr;
    for (const family &g : kFamilies)
        if (std::string_view(name) == g.name) f = &g;
    if (!f) return PyErr_Format(PyExc_ValueError, "exact_fields: no family %s", name);
    // The family name counts in nargs, so wigner3j with its six values arrives as seven arguments.
    if (nargs - 1 != static_cast<Py_ssize_t>(f->arity))
        return PyErr_Format(PyExc_TypeError, "%s() takes %zu arguments (%zd given)", name, f->arity,
                            nargs - 1);
    // The family is chosen at run time, so the array has room for the largest arity, and only the
    // first f->arity entries are filled.
    int doubled[kMaxArity];
    for (size_t i = 0; i < f->arity; ++i)
        if (parse_half_int(args[i + 1], &doubled[i], f->keywords[i]) < 0) return nullptr;
    // The limits are checked for all arguments here, without the shortcut by magnitude that
    // coefficient takes.
    if (!within_limits(f->exceeds_limits(doubled))) return nullptr;
    // A long evaluation runs on a helper, as the rounded values' do, into a
    // record of its own call.
    struct call : tavrel_python::task<int> {
        // The task's int result is a placeholder, 0 from the job; the exact value goes into
        // record. As part of the task, record stays valid until the last holder of the task lets
        // go, so it can be read after the helper has finished.
        int args[kMaxArity];
        exact_record record;
    };
    // A null shared means that the evaluation runs on the calling thread, either because it is
    // short or because no helper could be started.
    std::shared_ptr<call> shared;
    // One record per thread is needed because the evaluation below releases the GIL, so two Python
    // threads can be inside this function at once.
    thread_local exact_record own;
    tavrel_exact_t *value = &own.value;
    if (f->max_factorial(doubled) > f->long_factorial) {
        shared = std::make_shared<call>();
        std::copy(doubled, doubled + f->arity, shared->args);
        try {
            tavrel_python::helper_pool::get().run([shared, exact = f->exact] {
                tavrel_python::run_call(*shared, [&] {
                    exact(shared->args, &shared->record.value);
                    return 0;
                });
            });
        } catch (const std::system_error &) {
            // Resetting the pointer sends the call to the branch that evaluates here. It cannot be
            // interrupted there, but still gives the value.
            shared = nullptr;
        }
    }
    if (shared) {
        if (!tavrel_python::wait_for(*shared)) return nullptr;
        // raise_failure returns false, which is not a pointer; the comma discards it and returns
        // null.
        if (shared->status) return raise_failure(shared->status), nullptr;
        // The pointer leads into the task, which the local shared keeps alive until the function
        // returns, after the Python ints have been made.
        value = &shared->record.value;
    } else {
        tavrel_python::report_failures_here();
        Py_BEGIN_ALLOW_THREADS;
        f->exact(doubled, value);
        Py_END_ALLOW_THREADS;
        // A failed call leaves phase 0, which no value has.
        if (value->phase == 0 && !value->is_zero)
            return raise_failure(tavrel_call_status()), nullptr;
    }
    const tavrel_exact_t &e = *value;
    PyObject *result;
    // A zero is recognised by its flag or by a sum without words. The parentheses in the format
    // make a tuple of one; "i" alone would give a bare int.
    if (e.is_zero || e.sum.len == 0) {
        result = Py_BuildValue("(i)", 0);
    } else {
        // All five conversions run even if one fails, so the array can hold nulls, which the test
        // and the release loop below both allow for.
        PyObject *parts[5] = {int_from_bigint(&e.sum), int_from_bigint(&e.num),
                              int_from_bigint(&e.den), int_from_bigint(&e.sqrt_num),
                              int_from_bigint(&e.sqrt_den)};
        const bool ok = parts[0] && parts[1] && parts[2] && parts[3] && parts[4];
        // The sign is a product of two: a phase of -1 with a sum_sign of -1 gives 1. The "O" codes
        // add references of their own, so the five parts are released afterwards whether or not
        // the tuple was made.
        result = ok ? Py_BuildValue("(iOOOOO)", e.phase * e.sum_sign, parts[0], parts[1], parts[2],
                                    parts[3], parts[4])
                    : nullptr;
        for (PyObject *p : parts) Py_XDECREF(p);
    }
    return result;
}

// The sum is returned as a magnitude, with its sign folded into the first entry, and the factor
// 1/sqrt(pi) is not among the fields; callers must apply it themselves for the two Gaunt families.
const char exact_fields_doc[] =
    "exact_fields(name, /, *values)\n--\n\n"
    "The exact value of the coefficient family `name` (a key of FAMILIES) at\n"
    "its values, as (sign, sum, num, den, sqrt_num, sqrt_den): the value is\n"
    "sign * sum * num / den * sqrt(sqrt_num / sqrt_den), divided by sqrt(pi)\n"
    "for gaunt and gaunt_real.  (0,) for a zero.  tavrel.exact builds its\n"
    "values from this.\n";

// The order and number of names must match the "O|O" format they are parsed with, and the null
// ends the list.
const char *const matrix_kwlist[] = {"l", "precision", nullptr};

/* The bytes of memory the process may have: the machine's physical memory,
 * or its control group's limit when that is lower. */
double memory_limit() {
    // Sizes are handled as doubles here and in the callers, so that the products cannot wrap
    // around for very large matrices.
    double limit =
        static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGESIZE));
    // The two paths belong to version 2 and version 1 of Linux control groups. One that does not
    // exist is passed over, and a limit above the physical memory changes nothing, so the lowest
    // figure found wins.
    for (const char *path :
         {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory/memory.limit_in_bytes"}) {
        if (FILE *f = std::fopen(path, "r")) {
            double v; // "max" (no limit) does not scan
            if (std::fscanf(f, "%lf", &v) == 1 && v > 0 && v < limit) limit = v;
            std::fclose(f);
        }
    }
    return limit;
}

constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

/* MemoryError for a result of the given size, which what names. */
PyObject *raise_no_memory(double bytes, const char *what, const char *why) {
    // snprintf cuts a longer message to the buffer. The null result lets a caller that returns an
    // object raise and return in one statement.
    char message[256];
    std::snprintf(message, sizeof message, "tavrel: %s needs %.3g GiB, %s", what, bytes / kGiB,
                  why);
    PyErr_SetString(PyExc_MemoryError, message);
    return nullptr;
}

/* Whether a result of the given size can be made; MemoryError at once,
 * before anything is allocated, when it is larger than the machine. */
bool memory_suffices(double bytes, const char *what) {
    // The limit is read afresh for each request, so a control group's limit changed while the
    // process runs is honoured. It is a bound on the whole machine or group, not on what is free
    // now, so an allocation may still fail afterwards.
    const double limit = memory_limit();
    if (bytes <= limit) return true;
    char why[96];
    std::snprintf(why, sizeof why, "more than the %.3g GiB of memory of this machine",
                  limit / kGiB);
    raise_no_memory(bytes, what, why);
    return false;
}

/* The complex numbers of a matrix, one Python object for all entries that
 * are equal bit for bit: a basis matrix holds a handful of distinct values
 * (0, 1, 1/sqrt(2) with signs and i), so its lists take a pointer an entry
 * rather than a number object each. */
class complex_pool {
  public:
    complex_pool() = default;
    complex_pool(const complex_pool &) = delete;
    complex_pool &operator=(const complex_pool &) = delete;
    ~complex_pool() {
        // The pool holds one reference to each stored number; the lists hold their own, so the
        // numbers outlive the pool.
        for (int k = 0; k < count_; ++k) Py_DECREF(objs_[k]);
    }

    /* A new reference to the number re + im j, or null with an exception. */
    PyObject *get(double re, double im) {
        // Comparing bytes rather than values keeps 0.0 and -0.0 apart, which == would merge, so a
        // signed zero in the matrix reaches Python with its sign.
        const double key[2] = {re, im};
        for (int k = 0; k < count_; ++k)
            if (std::memcmp(keys_[k], key, sizeof key) == 0) {
                Py_INCREF(objs_[k]);
                return objs_[k];
            }
        PyObject *z = PyComplex_FromDoubles(re, im);
        // Once 16 distinct numbers are stored, a further one is created anew each time it is asked
        // for. The matrix is still right and merely takes more memory. A failed creation skips
        // this block and returns null.
        if (z && count_ < kSize) {
            std::memcpy(keys_[count_], key, sizeof key);
            // Two references are needed from here on: the one from the creation goes to the
            // caller, the added one stays with the pool.
            Py_INCREF(z);
            objs_[count_++] = z;
        }
        return z;
    }

  private:
    // The linear search in get stays short thanks to this cap. Only the first count_ entries of
    // both arrays are set, and nothing reads beyond them.
    static constexpr int kSize = 16;
    double keys_[kSize][2];
    PyObject *objs_[kSize];
    int count_ = 0;
};

/* The n x n matrix buffer as rows of complex numbers, transposed back:
 * result[i][j] is buffer entry j*n + i. */
template <typename T> PyObject *matrix_as_lists(const T *buf, Py_ssize_t n) {
    complex_pool pool;
    PyObject *outer = PyList_New(n);
    if (!outer) return nullptr;
    // Each row is put into outer before it is filled, so that on a failure releasing outer frees
    // all that was built; list entries not yet set are null, which the list's release accepts.
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject *row = PyList_New(n);
        if (!row) return Py_DECREF(outer), nullptr;
        PyList_SET_ITEM(outer, i, row);
        for (Py_ssize_t j = 0; j < n; ++j) {
            // Each entry takes two numbers, real part then imaginary part. For n = 3, the element
            // in row 0 and column 2 is entry 6, read from buf[12] and buf[13].
            const T *entry = buf + 2 * (j * n + i);
            PyObject *z = pool.get(entry[0], entry[1]);
            if (!z) return Py_DECREF(outer), nullptr;
            // PyList_SET_ITEM takes over the new reference that get returned, so nothing is
            // released here.
            PyList_SET_ITEM(row, j, z);
        }
    }
    return outer;
}

// T must match the library function passed as fill, which writes n * n pairs of T. The size is
// computed in double, as 2 * l + 1 would overflow an int for l near INT_MAX.
template <typename T> PyObject *basis_matrix(int l, void (*fill)(int, T *)) {
    // At its peak the call holds the library's buffer and the lists: two
    // numbers and a pointer an entry, and a list object a row.
    const double n = 2.0 * l + 1;
    // In double with 8-byte pointers an entry costs 24 bytes and a row is counted as 64: l = 1
    // gives 9 * 24 + 3 * 64 = 408 bytes, and l = 20000 about 35.8 GiB.
    const double peak = n * n * (2 * sizeof(T) + sizeof(PyObject *)) + n * 64;
    char what[64];
    std::snprintf(what, sizeof what, "real_ylm_in_complex_ylm: l = %d", l);
    if (!memory_suffices(peak, what)) return nullptr;
    // The conversion comes after the memory check, which bounds the byte count below, so the
    // integer product stays in range.
    const auto rows = static_cast<size_t>(n);
    T *buf = static_cast<T *>(PyMem_Malloc(rows * rows * 2 * sizeof(T)));
    // PyMem_Malloc sets no exception when it fails, so one is raised here, with the size of the
    // whole peak rather than of this buffer alone.
    if (!buf) return raise_no_memory(peak, what, "more than could be allocated");
    fill(l, buf);
    PyObject *result = matrix_as_lists(buf, static_cast<Py_ssize_t>(rows));
    // The lists hold copies of the numbers, so the buffer is freed on success and on failure
    // alike; a null result is passed on with its exception.
    PyMem_Free(buf);
    return result;
}

/* The degree l of the basis matrix: 0, or -1 with an exception set. */
int parse_degree(PyObject *obj, int *l) {
    PyObject *index = PyNumber_Index(obj);
    if (!index) {
        // Just a TypeError is reworded to name the function; another exception, raised by the
        // object's own __index__, goes through unchanged.
        if (!PyErr_ExceptionMatches(PyExc_TypeError)) return -1;
        PyErr_Clear();
        PyErr_Format(PyExc_TypeError,
                     "tavrel: real_ylm_in_complex_ylm: l must be an int, not %.200s",
                     Py_TYPE(obj)->tp_name);
        return -1;
    }
    int overflow;
    const long v = PyLong_AsLongAndOverflow(index, &overflow);
    // The range is tested before the sign, so -2**40 raises OverflowError while -1 raises
    // ValueError. A long may be wider than an int, hence the two comparisons besides the overflow
    // flag.
    if (overflow || v > INT_MAX || v < INT_MIN) {
        PyErr_Format(PyExc_OverflowError,
                     "tavrel: real_ylm_in_complex_ylm: l = %S does not fit a 32-bit int", index);
        // Released after the message, which prints index.
        Py_DECREF(index);
        return -1;
    }
    Py_DECREF(index);
    if (v < 0) {
        PyErr_SetString(PyExc_ValueError,
                        "tavrel: real_ylm_in_complex_ylm: l must be non-negative");
        return -1;
    }
    *l = static_cast<int>(v);
    return 0;
}

PyObject *py_real_ylm_in_complex_ylm(PyObject *, PyObject *args, PyObject *kwargs) {
    // Both objects are borrowed from the call's arguments, and precision stays null when it is not
    // given. The degree is parsed after the binding has succeeded, as l_obj has no value before.
    PyObject *l_obj, *precision = nullptr;
    int l;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|O", const_cast<char **>(matrix_kwlist),
                                     &l_obj, &precision) ||
        parse_degree(l_obj, &l) < 0)
        return nullptr;
    const int p = parse_precision(precision);
    if (p < 0) return nullptr;
    // The precision selects the element type and the matching library function together; float
    // entries are widened when the complex numbers are made.
    if (p == 1) return basis_matrix<double>(l, tavrel_real_ylm_in_complex_ylm);
    return basis_matrix<float>(l, tavrel_real_ylm_in_complex_ylm_f);
}

// A doc string's opening: the text signature that inspect.signature reads
// (which the interpreter strips from __doc__), then the signature line the
// reader sees, with the type of the result.
#define TAVREL_SIGNATURE(call, result) call "\n--\n\n" call " -> " result "\n"

// This text continues the description of the parameters, so it must directly follow their own
// lines. The two Gaunt texts leave it out, because they ask for integer degrees and orders.
#define TAVREL_ARGS_DOC                                                                            \
    "    Each argument is an int for integer values, or a float (such as 0.5) or\n"                \
    "    fractions.Fraction for half-integers; a float counts as the\n"                            \
    "    half-integer h when twice it lies within 1e-9 of 2h.  numpy numbers\n"                    \
    "    and one-element arrays count as the number they hold, as in\n"                            \
    "    tavrel.batch, but a masked element raises ValueError.\n"

// The words "the fixed sequence of operations below" point to TAVREL_RETURNS_DOC, so a text using
// this block has to place that one after it.
#define TAVREL_PRECISION_DOC                                                                       \
    "precision : {'double', 'float'}, optional\n"                                                  \
    "    IEEE 754 binary format of the returned value: 'double' (binary64, the\n"                  \
    "    default) or 'float' (binary32, returned as a Python float).\n"                            \
    "rounding : {'fixed', 'nearest'}, optional\n"                                                  \
    "    'fixed' (the default): the fixed sequence of operations below.\n"                         \
    "    'nearest': the exact value correctly rounded, to nearest with ties to\n"                  \
    "    even, in the precision asked for.\n"

// It opens with the section heading, so the text before it must end with an empty line for the
// section to stand apart.
#define TAVREL_RETURNS_DOC                                                                         \
    "Returns\n"                                                                                    \
    "-------\n"                                                                                    \
    "float\n"                                                                                      \
    "    The coefficient; 0.0, without any error, when a selection rule fails.\n"                  \
    "    The exact value's integers are each rounded to binary64 and combined\n"                   \
    "    by division, multiplication and one square root: within a few units in\n"                 \
    "    the last place of the correctly rounded value, not always that value,\n"                  \
    "    and always the same bits for the same arguments; 'float' rounds that\n"                   \
    "    binary64 value once more.  rounding='nearest' gives the correctly\n"                      \
    "    rounded value instead: at the same cost up to j of about 100, and up\n"                   \
    "    to 6 times it for the long sums beyond (see help(tavrel)).\n"

// The eight coefficients share this list; the basis matrix has a list of its own, as it alone can
// raise MemoryError for its size before allocating.
#define TAVREL_RAISES_DOC                                                                          \
    "Raises\n"                                                                                     \
    "------\n"                                                                                     \
    "ValueError\n"                                                                                 \
    "    An argument that is not a half-integer, or a masked element, a precision\n"               \
    "    other than 'float' or 'double', or arguments beyond the library's prime\n"                \
    "    table.\n"                                                                                 \
    "TypeError\n"                                                                                  \
    "    An argument that is not an int, float or Fraction (or a numpy number),\n"                 \
    "    or a precision that is not a string.\n"                                                   \
    "OverflowError\n"                                                                              \
    "    An argument whose doubled value does not fit a 32-bit int.\n"

// The method table finds a text by pasting _doc to the function's Python name, so these arrays
// must be named after the functions. The first example is -1/sqrt(3), the second 1/sqrt(6).
const char wigner3j_doc[] = TAVREL_SIGNATURE(
    "wigner3j(j1, j2, j3, m1, m2, m3, precision='double', rounding='fixed')",
    "float") "\n"
             "Wigner 3j symbol, computed exactly, then rounded.\n"
             "\n"
             "    ( j1 j2 j3 )\n"
             "    ( m1 m2 m3 )\n"
             "\n"
             "Parameters\n"
             "----------\n"
             "j1, j2, j3, m1, m2, m3 : int, float or Fraction\n"
             "    Angular momenta and their projections.\n" TAVREL_ARGS_DOC TAVREL_PRECISION_DOC
             "    Higher precisions are not offered: a Python float is a binary64 number,\n"
             "    so more bits would be lost on the way back.  The library's long double\n"
             "    functions (wigner3j_l and the other _l functions) are reachable through\n"
             "    ctypes or cffi with tavrel.get_library().\n"
             "\n" TAVREL_RETURNS_DOC "\n" TAVREL_RAISES_DOC "\n"
             "Notes\n"
             "-----\n"
             "The 3j symbol is a pure SU(2) object and carries no spherical-harmonic\n"
             "phase convention; see help(tavrel) for the conventions of the package.\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> import tavrel\n"
             ">>> tavrel.wigner3j(1, 1, 0, 0, 0, 0)\n"
             "-0.5773502691896257\n"
             ">>> tavrel.wigner3j(0.5, 0.5, 1, 0.5, -0.5, 0)\n"
             "0.408248290463863\n"
             ">>> from fractions import Fraction\n"
             ">>> tavrel.wigner3j(Fraction(1, 2), Fraction(1, 2), 1, Fraction(1, 2), Fraction(-1, "
             "2), 0)\n"
             "0.408248290463863\n"
             "\n"
             "See Also\n"
             "--------\n"
             "clebsch_gordan, gaunt\n";

// The examples are the exact values 1/6 and -3/70.
const char wigner6j_doc[] = TAVREL_SIGNATURE(
    "wigner6j(j1, j2, j3, j4, j5, j6, precision='double', rounding='fixed')",
    "float") "\n"
             "Wigner 6j symbol, computed exactly, then rounded.\n"
             "\n"
             "    { j1 j2 j3 }\n"
             "    { j4 j5 j6 }\n"
             "\n"
             "The four triangle conditions (j1 j2 j3), (j1 j5 j6), (j4 j2 j6) and\n"
             "(j4 j5 j3) must all hold for a non-zero value.\n"
             "\n"
             "Parameters\n"
             "----------\n"
             "j1, j2, j3, j4, j5, j6 : int, float or Fraction\n"
             "    Angular momenta, top row then bottom row.\n" TAVREL_ARGS_DOC TAVREL_PRECISION_DOC
             "\n" TAVREL_RETURNS_DOC "\n" TAVREL_RAISES_DOC "\n"
             "Examples\n"
             "--------\n"
             ">>> import tavrel\n"
             ">>> tavrel.wigner6j(1, 1, 1, 1, 1, 1)\n"
             "0.16666666666666666\n"
             ">>> tavrel.wigner6j(2, 2, 2, 2, 2, 2)\n"
             "-0.04285714285714286\n"
             "\n"
             "See Also\n"
             "--------\n"
             "racah_w, wigner9j\n";

// threads stands after the * because py_wigner9j looks for it among the keywords alone; a twelfth
// positional argument is an error. The example is 1/3 one unit off in the last place, which
// 'fixed' permits and 'nearest' would not give.
const char wigner9j_doc[] = TAVREL_SIGNATURE(
    "wigner9j(j11, j12, j13, j21, j22, j23, j31, j32, j33, precision='double', rounding='fixed', "
    "*, threads=None)",
    "float") "\n"
             "Wigner 9j symbol, computed exactly, then rounded.\n"
             "\n"
             "    { j11 j12 j13 }\n"
             "    { j21 j22 j23 }\n"
             "    { j31 j32 j33 }\n"
             "\n"
             "The value is zero unless every row and every column satisfies the\n"
             "triangle condition.\n"
             "\n"
             "Parameters\n"
             "----------\n"
             "j11, j12, j13, j21, j22, j23, j31, j32, j33 : int, float or Fraction\n"
             "    Angular momenta in row-major order.\n" TAVREL_ARGS_DOC TAVREL_PRECISION_DOC
             "threads : int or None, optional, keyword only\n"
             "    None (the default): the calling thread alone.  An int n: up to n\n"
             "    threads (0: one per core), never more than the cores, for symbols\n"
             "    large enough to gain; the value is the same bits for every count.\n"
             "\n" TAVREL_RETURNS_DOC "\n" TAVREL_RAISES_DOC "\n"
             "Notes\n"
             "-----\n"
             "With the library's prime table the largest equal j is 5004: some 20 s\n"
             "on one core, under 4 s on eight.\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> import tavrel\n"
             ">>> tavrel.wigner9j(1, 1, 0, 1, 1, 0, 0, 0, 0)\n"
             "0.33333333333333337\n"
             "\n"
             "See Also\n"
             "--------\n"
             "fano_x, wigner6j\n";

// Each momentum is followed by its projection here, unlike wigner3j, which takes the three momenta
// first. The first example is 1/sqrt(2), one unit below the nearest double.
const char clebsch_gordan_doc[] = TAVREL_SIGNATURE(
    "clebsch_gordan(j1, m1, j2, m2, J, M, precision='double', rounding='fixed')",
    "float") "\n"
             "Clebsch-Gordan coefficient <j1 m1; j2 m2 | J M>, computed exactly, then\n"
             "rounded.\n"
             "\n"
             "    <j1 m1; j2 m2 | J M> = (-1)**(j1 - j2 + M) * sqrt(2J + 1)\n"
             "                           * wigner3j(j1, j2, J, m1, m2, -M)\n"
             "\n"
             "in the Condon-Shortley sign convention, so that every coefficient is\n"
             "real.  It is zero unless M = m1 + m2, |M| <= J and the triangle\n"
             "inequality holds.\n"
             "\n"
             "Parameters\n"
             "----------\n"
             "j1, m1, j2, m2, J, M : int, float or Fraction\n"
             "    The two coupled momenta with their projections, then the "
             "total.\n" TAVREL_ARGS_DOC TAVREL_PRECISION_DOC "\n" TAVREL_RETURNS_DOC
             "\n" TAVREL_RAISES_DOC "\n"
             "Examples\n"
             "--------\n"
             ">>> import tavrel\n"
             ">>> tavrel.clebsch_gordan(0.5, 0.5, 0.5, -0.5, 1, 0)\n"
             "0.7071067811865475\n"
             ">>> tavrel.clebsch_gordan(1, 1, 1, -1, 2, 0)\n"
             "0.408248290463863\n"
             "\n"
             "See Also\n"
             "--------\n"
             "wigner3j\n";

// In the example the exponent j1 + j2 + J + j3 is 4, so the sign is positive and the value equals
// that of the 6j symbol of six ones, 1/6.
const char racah_w_doc[] = TAVREL_SIGNATURE(
    "racah_w(j1, j2, J, j3, j12, j23, precision='double', rounding='fixed')",
    "float") "\n"
             "Racah W coefficient, computed exactly, then rounded.\n"
             "\n"
             "    W(j1, j2, J, j3; j12, j23) = (-1)**(j1 + j2 + J + j3)\n"
             "                                 * wigner6j(j1, j2, j12, j3, J, j23)\n"
             "\n"
             "All four triangles of that 6j symbol must hold for a non-zero value.  The\n"
             "sign is applied to the rounded 6j symbol, so a vanishing W with a\n"
             "negative sign is -0.0.\n"
             "\n"
             "Parameters\n"
             "----------\n"
             "j1, j2, J, j3, j12, j23 : int, float or Fraction\n"
             "    Angular momenta in Racah's order.\n" TAVREL_ARGS_DOC TAVREL_PRECISION_DOC
             "\n" TAVREL_RETURNS_DOC "\n" TAVREL_RAISES_DOC "\n"
             "Examples\n"
             "--------\n"
             ">>> import tavrel\n"
             ">>> tavrel.racah_w(1, 1, 1, 1, 1, 1)\n"
             "0.16666666666666666\n"
             "\n"
             "See Also\n"
             "--------\n"
             "wigner6j\n";

// In the second example the four momenta under the root are 2, which makes the factor sqrt(5 * 5 *
// 5 * 5) = 25 and the 9j symbol 1/25. In the first they are 1, the factor is 9 and the symbol
// 1/18.
const char fano_x_doc[] = TAVREL_SIGNATURE(
    "fano_x(j1, j2, j12, j3, j4, j34, j13, j24, J, precision='double', rounding='fixed')",
    "float") "\n"
             "Fano X coefficient, computed exactly, then rounded.\n"
             "\n"
             "    X(j1, j2, j12; j3, j4, j34; j13, j24, J)\n"
             "        = sqrt((2j12+1)(2j34+1)(2j13+1)(2j24+1))\n"
             "          * wigner9j(j1, j2, j12, j3, j4, j34, j13, j24, J)\n"
             "\n"
             "a normalisation of the 9j symbol used for polarisation correlations and\n"
             "for decomposing two-body matrix elements.\n"
             "\n"
             "Parameters\n"
             "----------\n"
             "j1, j2, j12, j3, j4, j34, j13, j24, J : int, float or Fraction\n"
             "    Angular momenta in the row-major order of that 9j "
             "symbol.\n" TAVREL_ARGS_DOC TAVREL_PRECISION_DOC "\n" TAVREL_RETURNS_DOC
             "\n" TAVREL_RAISES_DOC "\n"
             "Notes\n"
             "-----\n"
             "The same ceiling (equal j up to 5004) and cost as wigner9j.\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> import tavrel\n"
             ">>> tavrel.fano_x(1, 1, 1, 1, 1, 1, 1, 1, 2)\n"
             "0.5\n"
             ">>> tavrel.fano_x(1, 1, 2, 1, 1, 2, 2, 2, 4)\n"
             "1.0000000000000002\n"
             "\n"
             "See Also\n"
             "--------\n"
             "wigner9j\n";

// The example is 1/sqrt(5 pi): the root sqrt(45 / (4 pi)) times 2/15, the square of the 3j symbol
// with zero projections.
const char gaunt_doc[] = TAVREL_SIGNATURE(
    "gaunt(l1, m1, l2, m2, l3, m3, precision='double', rounding='fixed')",
    "float") "\n"
             "Gaunt coefficient: the integral over the unit sphere of three complex\n"
             "spherical harmonics (Condon-Shortley phase), none of them conjugated,\n"
             "\n"
             "    integral of Y_l1^m1 Y_l2^m2 Y_l3^m3 dOmega\n"
             "        = sqrt((2l1+1)(2l2+1)(2l3+1) / (4 pi))\n"
             "          * wigner3j(l1, l2, l3, 0, 0, 0) * wigner3j(l1, l2, l3, m1, m2, m3)\n"
             "\n"
             "exact up to the final division by sqrt(pi).  m1 + m2 + m3 = 0,\n"
             "|m_i| <= l_i and an even l1 + l2 + l3 are needed for a non-zero value.\n"
             "\n"
             "Parameters\n"
             "----------\n"
             "l1, m1, l2, m2, l3, m3 : int, float or Fraction\n"
             "    Non-negative integer degrees l and integer orders m, one (l, m) pair\n"
             "    per harmonic.\n" TAVREL_PRECISION_DOC "\n" TAVREL_RETURNS_DOC
             "\n" TAVREL_RAISES_DOC "\n"
             "Examples\n"
             "--------\n"
             ">>> import tavrel\n"
             ">>> tavrel.gaunt(1, 0, 1, 0, 2, 0)\n"
             "0.252313252202016\n"
             "\n"
             "See Also\n"
             "--------\n"
             "gaunt_real\n";

// The last example holds because S_l,0 equals Y_l^0, so with all orders zero both functions give
// the same integral.
const char gaunt_real_doc[] = TAVREL_SIGNATURE(
    "gaunt_real(l1, m1, l2, m2, l3, m3, precision='double', rounding='fixed')",
    "float") "\n"
             "Real-harmonic Gaunt coefficient: the integral over the unit sphere of\n"
             "three real spherical harmonics S_l,m, built from the complex ones\n"
             "(Condon-Shortley phase) in the standard way:\n"
             "\n"
             "    S_l,0 = Y_l^0\n"
             "    S_l,m = (Y_l^-m + (-1)**m Y_l^m) / sqrt(2)          for m > 0 (cosine type)\n"
             "    S_l,m = i (Y_l^m - (-1)**|m| Y_l^-m) / sqrt(2)      for m < 0 (sine type)\n"
             "\n"
             "The value is computed exactly with a single complex Gaunt evaluation per\n"
             "call; src/gaunt.cpp of the library describes the reduction.\n"
             "\n"
             "Parameters\n"
             "----------\n"
             "l1, m1, l2, m2, l3, m3 : int, float or Fraction\n"
             "    Non-negative integer degrees l and integer orders m, one (l, m) pair\n"
             "    per harmonic.\n" TAVREL_PRECISION_DOC "\n" TAVREL_RETURNS_DOC
             "\n" TAVREL_RAISES_DOC "\n"
             "Examples\n"
             "--------\n"
             ">>> import tavrel\n"
             ">>> tavrel.gaunt_real(1, 0, 1, 0, 2, 0)\n"
             "0.252313252202016\n"
             ">>> tavrel.gaunt_real(1, 0, 1, 0, 2, 0) == tavrel.gaunt(1, 0, 1, 0, 2, 0)\n"
             "True\n"
             "\n"
             "See Also\n"
             "--------\n"
             "gaunt, real_ylm_in_complex_ylm\n";

// The degree is an ordinary int here, while the coefficients double their arguments. For l = 1 the
// orders -1, 0, 1 are rows and columns 0, 1, 2, so the sine-type harmonic is the first row.
const char real_ylm_in_complex_ylm_doc[] = TAVREL_SIGNATURE(
    "real_ylm_in_complex_ylm(l, precision='double')",
    "list[list[complex]]") "\n"
                           "The unitary (2l+1) x (2l+1) change of basis from real to complex\n"
                           "spherical harmonics, S_l,m_r = sum over m_c of U[m_r, m_c] Y_l^m_c, "
                           "with\n"
                           "the real harmonics of gaunt_real.\n"
                           "\n"
                           "Parameters\n"
                           "----------\n"
                           "l : int\n"
                           "    The degree, a non-negative int (not doubled).\n"
                           "precision : {'double', 'float'}, optional\n"
                           "    Binary format of the 1/sqrt(2) entries: 'float' rounds them to\n"
                           "    binary32 before they are widened back, since a Python complex "
                           "holds\n"
                           "    two binary64 numbers.\n"
                           "\n"
                           "Returns\n"
                           "-------\n"
                           "list of list of complex\n"
                           "    2l+1 rows of 2l+1 numbers; element [m_r + l][m_c + l] is the\n"
                           "    coefficient of Y_l^m_c in S_l,m_r, both axes ordered m = -l ... "
                           "l.\n"
                           "    The matrix is unitary: its conjugate transpose performs the "
                           "opposite\n"
                           "    change of basis.\n"
                           "\n"
                           "Raises\n"
                           "------\n"
                           "ValueError\n"
                           "    A negative l, or a precision other than 'float' or 'double'.\n"
                           "TypeError\n"
                           "    A non-integer l.\n"
                           "OverflowError\n"
                           "    An l beyond a 32-bit int.\n"
                           "MemoryError\n"
                           "    A matrix larger than the machine's memory, at once, with its "
                           "size.\n"
                           "\n"
                           "Examples\n"
                           "--------\n"
                           ">>> import tavrel\n"
                           ">>> tavrel.real_ylm_in_complex_ylm(0)\n"
                           "[[(1+0j)]]\n"
                           ">>> for row in tavrel.real_ylm_in_complex_ylm(1):\n"
                           "...     print(row)\n"
                           "[0.7071067811865476j, 0j, 0.7071067811865476j]\n"
                           "[0j, (1+0j), 0j]\n"
                           "[(0.7071067811865476+0j), 0j, (-0.7071067811865476+0j)]\n"
                           "\n"
                           "With an array library, the matrix is unitary, and the z component of\n"
                           "angular momentum, diag(-1, 0, 1) in the complex basis, becomes purely\n"
                           "imaginary and antisymmetric (so still Hermitian) in the real basis:\n"
                           "\n"
                           ">>> import numpy as np\n"
                           ">>> U = np.array(tavrel.real_ylm_in_complex_ylm(1))\n"
                           ">>> bool(np.allclose(U @ U.conj().T, np.eye(3)))\n"
                           "True\n"
                           ">>> Lz = np.conj(U) @ np.diag([-1, 0, 1]) @ U.T\n"
                           ">>> bool(np.allclose(Lz.real, 0)), bool(np.allclose(Lz, -Lz.T))\n"
                           "(True, True)\n"
                           "\n"
                           "See Also\n"
                           "--------\n"
                           "gaunt_real\n";

// Wrappers are stored as plain PyCFunction, as the method table requires;
// the flags tell the interpreter their real signature.
#define TAVREL_METHOD(name, fn, flags)                                                             \
    {#name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn)), flags, name##_doc}
// The name is looked up at compile time. A name missing from the table gives an index one past its
// end, and reading the arity there in a constant expression does not compile, so a misspelling
// cannot reach run time.
#define TAVREL_COEFFICIENT(name)                                                                   \
    TAVREL_METHOD(name, py_coefficient<family_index(#name)>, METH_FASTCALL | METH_KEYWORDS)

// The flags must agree with each wrapper's real signature, as the interpreter calls through them.
// wigner9j has a wrapper of its own for threads, exact_fields takes no keywords, and the null
// entry ends the table.
PyMethodDef tavrel_methods[] = {
    TAVREL_COEFFICIENT(wigner3j),
    TAVREL_COEFFICIENT(wigner6j),
    TAVREL_METHOD(wigner9j, py_wigner9j, METH_FASTCALL | METH_KEYWORDS),
    TAVREL_COEFFICIENT(clebsch_gordan),
    TAVREL_COEFFICIENT(racah_w),
    TAVREL_COEFFICIENT(fano_x),
    TAVREL_COEFFICIENT(gaunt),
    TAVREL_COEFFICIENT(gaunt_real),
    TAVREL_METHOD(real_ylm_in_complex_ylm, py_real_ylm_in_complex_ylm,
                  METH_VARARGS | METH_KEYWORDS),
    TAVREL_METHOD(exact_fields, py_exact_fields, METH_FASTCALL),
    {nullptr, nullptr, 0, nullptr},
};

// The size -1 tells the interpreter that the module keeps its state in globals, such as the helper
// pool and the per-thread records, so it does not support several instances of itself.
PyModuleDef tavrelmodule = {
    PyModuleDef_HEAD_INIT,
    "_tavrel",
    "Exact Wigner 3j/6j/9j symbols and related coefficients.",
    -1,
    tavrel_methods,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

} // namespace

namespace {

/* FAMILIES: a read-only mapping of each coefficient's name to its parameters
 * in order, as (name, kind) pairs. */
PyObject *families_mapping() {
    PyObject *dict = PyDict_New();
    if (!dict) return nullptr;
    for (const family &f : kFamilies) {
        // The tuple is filled in place, and its release copes with entries still null, so a
        // failure halfway needs just the two releases below.
        PyObject *params = PyTuple_New(static_cast<Py_ssize_t>(f.arity));
        if (!params) return Py_DECREF(dict), nullptr;
        for (size_t i = 0; i < f.arity; ++i) {
            // A parameter j1 of kind kMomentum becomes ("j1", "momentum").
            PyObject *pair = Py_BuildValue("(ss)", f.keywords[i], f.kinds[i]);
            if (!pair) return Py_DECREF(params), Py_DECREF(dict), nullptr;
            PyTuple_SET_ITEM(params, static_cast<Py_ssize_t>(i), pair);
        }
        const int status = PyDict_SetItemString(dict, f.name, params);
        // PyDict_SetItemString adds its own reference, so this one is dropped before the status is
        // looked at, on success and failure alike.
        Py_DECREF(params);
        if (status < 0) return Py_DECREF(dict), nullptr;
    }
    // The proxy keeps the dict alive. After the release below nothing else refers to the dict, so
    // Python code has no way to change it through the module.
    PyObject *proxy = PyDictProxy_New(dict);
    Py_DECREF(dict);
    return proxy;
}

/* The module's constants: the table of the families and the conversion
 * rules of the numbers, for the package's array functions. */
#define TAVREL_STRING(x) TAVREL_STRING_OF(x)
// Two steps are needed, since # does not expand its argument: TAVREL_STRING expands the version
// macro first, and this one quotes the number. With one step the text would be the macro's name.
#define TAVREL_STRING_OF(x) #x

bool add_constants(PyObject *module) {
    // The library's version, from its header.
    if (PyModule_AddStringConstant(
            module, "__version__",
            TAVREL_STRING(TAVREL_VERSION_MAJOR) "." TAVREL_STRING(
                TAVREL_VERSION_MINOR) "." TAVREL_STRING(TAVREL_VERSION_PATCH)) < 0)
        return false;
    PyObject *families = families_mapping();
    // PyModule_AddObject takes over the reference on success alone, so a failure must release it
    // here; the XDECREF also covers a mapping that was not made.
    if (!families || PyModule_AddObject(module, "FAMILIES", families) < 0) {
        Py_XDECREF(families);
        return false;
    }
    // The two int limits are the range of a doubled argument, so a half-integer may reach about
    // half of INT_MAX before parsing refuses it.
    return PyModule_AddObject(module, "HALF_INT_TOLERANCE",
                              PyFloat_FromDouble(kHalfIntTolerance)) == 0 &&
           PyModule_AddIntConstant(module, "DOUBLED_MIN", INT_MIN) == 0 &&
           PyModule_AddIntConstant(module, "DOUBLED_MAX", INT_MAX) == 0;
}

} // namespace

// The interpreter finds this function by its name, which must be PyInit_ followed by the module's
// name, _tavrel.
PyMODINIT_FUNC PyInit__tavrel(void) {
    PyObject *module = PyModule_Create2(&tavrelmodule, PYTHON_API_VERSION);
    // Py_CLEAR drops the half-built module and sets the pointer to null, so the import fails with
    // the exception already set. The constants are added last, and not at all when the batch
    // functions could not be.
    if (module &&
        (PyModule_AddFunctions(module, tavrel_batch_methods) < 0 || !add_constants(module)))
        Py_CLEAR(module);
    return module;
}
