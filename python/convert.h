// Conversion of Python arguments, shared by the scalar and batch functions of
// the extension: numbers to doubled ints and the precision keyword, with the
// package's messages.
#ifndef TAVREL_PYTHON_CONVERT_H
#define TAVREL_PYTHON_CONVERT_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "tavrel.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

// How far from a half-integer twice a float may be and still count as one.
constexpr double kHalfIntTolerance = 1e-9;

int raise_too_large(const char *name) {
    PyErr_Format(PyExc_OverflowError,
                 "tavrel: '%s' is too large: twice its value must fit a 32-bit int", name);
    return -1;
}

/* Twice v as an int, or false when it does not fit. */
bool doubled_fits(long v, int *out) {
    if (v > INT_MAX / 2 || v < INT_MIN / 2) return false;
    *out = static_cast<int>(2 * v);
    return true;
}

int raise_not_half_integer(const char *name) {
    PyErr_Format(PyExc_ValueError, "tavrel: '%s' is not a half-integer", name);
    return -1;
}

int raise_wrong_type(const char *name) {
    PyErr_Format(PyExc_TypeError, "tavrel: '%s' must be int, float, or Fraction", name);
    return -1;
}

/* Twice a binary64 number when it lies within kHalfIntTolerance of an
 * integer (rounded half away from zero) that fits an int: true, with that
 * integer in *out; false otherwise. */
inline bool float_doubled(double a, int *out) {
    const double t = a + a;
    // Only a t within one of the int range can pass, and NaN fails here.
    // There the truncations are conversions to a 64-bit int, with no library
    // call, and no branch on the sign, which varies from element to element
    // in arrays of projections.
    if (!(t > INT_MIN - 1.0 && t < INT_MAX + 1.0)) return false;
    const int64_t whole = static_cast<int64_t>(t);
    if (static_cast<double>(whole) == t && whole >= INT_MIN && whole <= INT_MAX) {
        *out = static_cast<int>(whole); // t is exactly an int, b below
        return true;
    }
    const double b =
        std::copysign(static_cast<double>(static_cast<int64_t>(std::fabs(t) + 0.5)), t);
    if (!(std::fabs(t - b) <= kHalfIntTolerance && b >= INT_MIN && b <= INT_MAX)) return false;
    *out = static_cast<int>(b);
    return true;
}

/* A binary64 number as its doubled int, by float_doubled; otherwise the
 * error of the test it fails: infinities and NaN are no half-integers, nor
 * a number beyond the tolerance of one, and a half-integer beyond an int is
 * too large. */
inline int from_double(double a, int *out, const char *name) {
    if (float_doubled(a, out)) return 0;
    const double t = a + a;
    if (!std::isfinite(t)) return raise_not_half_integer(name);
    // Beyond 2**62 every double is an integer, and far beyond an int.
    if (!(std::fabs(t) < 0x1p62)) return raise_too_large(name);
    const double b =
        std::copysign(static_cast<double>(static_cast<int64_t>(std::fabs(t) + 0.5)), t);
    return std::fabs(t - b) <= kHalfIntTolerance ? raise_too_large(name)
                                                 : raise_not_half_integer(name);
}

int parse_number(PyObject *obj, int *out, const char *name, int depth);

/* 1 when obj is a numpy masked array (numpy.ma.MaskedArray), 0 when not,
 * -1 with an exception set.  Only once numpy.ma is imported can there be
 * one, so nothing is imported here. */
int is_masked_array(PyObject *obj) {
    static PyObject *masked_type = nullptr; // found once, under the GIL, and held
    if (!masked_type) {
        PyObject *module_name = PyUnicode_FromString("numpy.ma");
        PyObject *ma = module_name ? PyImport_GetModule(module_name) : nullptr;
        Py_XDECREF(module_name);
        if (!ma) return PyErr_Occurred() ? -1 : 0;
        masked_type = PyObject_GetAttrString(ma, "MaskedArray");
        Py_DECREF(ma);
        if (!masked_type) return -1;
    }
    return PyObject_IsInstance(obj, masked_type);
}

/* 0 unless obj, one element, is a masked array whose element is masked:
 * then -1, with the error that tells the batch functions, which honour
 * masks, from these. */
int refuse_masked(PyObject *obj, const char *name) {
    const int masked_array = is_masked_array(obj);
    if (masked_array <= 0) return masked_array;
    PyObject *mask = PyObject_GetAttrString(obj, "mask");
    const int masked = mask ? PyObject_IsTrue(mask) : -1;
    Py_XDECREF(mask);
    if (masked < 0) return -1;
    if (!masked) return 0;
    PyErr_Format(PyExc_ValueError, "tavrel: '%s' is masked; tavrel.batch honours masks", name);
    return -1;
}

/* A numpy number, or an array of one element, taken by its dtype's kind as
 * tavrel.batch takes arrays: booleans and integers as ints, floats of every
 * width as binary64, objects as the one they hold.  1 when obj has no numpy
 * dtype, so that it is none of these. */
int from_array_like(PyObject *obj, int *out, const char *name, int depth) {
    PyObject *dtype = PyObject_GetAttrString(obj, "dtype");
    PyObject *kind = dtype ? PyObject_GetAttrString(dtype, "kind") : nullptr;
    Py_XDECREF(dtype);
    if (!kind) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return -1;
        PyErr_Clear();
        return 1;
    }
    const char *k = PyUnicode_Check(kind) ? PyUnicode_AsUTF8(kind) : "";
    const char code = k && k[0] && !k[1] && std::strchr("biufO", k[0]) ? k[0] : 0;
    Py_DECREF(kind);
    if (!k) return -1;
    if (!code) return raise_wrong_type(name);
    PyObject *size_obj = PyObject_GetAttrString(obj, "size");
    const Py_ssize_t size = size_obj ? PyLong_AsSsize_t(size_obj) : -1;
    Py_XDECREF(size_obj);
    if (size == -1 && PyErr_Occurred()) return -1;
    if (size != 1) {
        PyErr_Format(PyExc_TypeError,
                     "tavrel: '%s' must be one number, not an array of %zd; tavrel.batch "
                     "takes arrays",
                     name, size);
        return -1;
    }
    if (refuse_masked(obj, name)) return -1;
    PyObject *item = PyObject_CallMethod(obj, "item", nullptr);
    if (!item) return -1;
    int status;
    if (code == 'f') {
        // item() keeps a long double as a numpy number; float() of it is
        // the binary64 conversion that batch applies to its arrays.
        const double a = PyFloat_AsDouble(item);
        status = a == -1.0 && PyErr_Occurred() ? -1 : from_double(a, out, name);
    } else {
        status = parse_number(item, out, name, depth + 1);
    }
    Py_DECREF(item);
    return status;
}

/* A number with integer numerator and denominator attributes, such as a
 * Fraction; 1 when it has no such attributes. */
int from_ratio(PyObject *obj, int *out, const char *name) {
    PyObject *n_obj = PyObject_GetAttrString(obj, "numerator");
    PyObject *d_obj = n_obj ? PyObject_GetAttrString(obj, "denominator") : nullptr;
    if (!n_obj || !d_obj) {
        Py_XDECREF(n_obj);
        // A missing attribute means the wrong kind of object; any other
        // error raised while looking it up is the caller's to see.
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return -1;
        PyErr_Clear();
        return 1;
    }
    int n_overflow, d_overflow = 0;
    const long n = PyLong_AsLongAndOverflow(n_obj, &n_overflow);
    const long d = n == -1 && PyErr_Occurred() ? -1 : PyLong_AsLongAndOverflow(d_obj, &d_overflow);
    Py_DECREF(n_obj);
    Py_DECREF(d_obj);
    if (PyErr_Occurred()) return -1; // a numerator or denominator that is not an integer
    if (d_overflow) return raise_not_half_integer(name);
    if (n_overflow) return raise_too_large(name);
    if (d == 2) {
        if (n > INT_MAX || n < INT_MIN) return raise_too_large(name);
        *out = static_cast<int>(n);
        return 0;
    }
    if (d == 1) return doubled_fits(n, out) ? 0 : raise_too_large(name);
    PyErr_Format(PyExc_ValueError, "tavrel: '%s' = %ld/%ld is not a half-integer", name, n, d);
    return -1;
}

/* One Python number as its doubled int: 0, or -1 with an exception set.
 * depth counts the arrays unwrapped on the way: an object array may hold a
 * numpy number, but nesting ends there. */
int parse_number(PyObject *obj, int *out, const char *name, int depth) {
    if (PyLong_Check(obj)) {
        int overflow;
        const long v = PyLong_AsLongAndOverflow(obj, &overflow);
        if (v == -1 && PyErr_Occurred()) return -1;
        if (overflow || !doubled_fits(v, out)) return raise_too_large(name);
        return 0;
    }
    if (PyFloat_Check(obj)) return from_double(PyFloat_AS_DOUBLE(obj), out, name);
    if (depth < 2) {
        const int status = from_array_like(obj, out, name, depth);
        if (status != 1) return status;
    }
    const int status = from_ratio(obj, out, name);
    return status == 1 ? raise_wrong_type(name) : status;
}

/* A small int's value when the interpreter holds it in one digit (every
 * value below 2**30), which is read in place: false otherwise. */
inline bool small_int_value(PyObject *obj, long *v) {
#if PY_VERSION_HEX >= 0x030C0000
    if (!PyUnstable_Long_IsCompact(reinterpret_cast<PyLongObject *>(obj))) return false;
    *v = static_cast<long>(PyUnstable_Long_CompactValue(reinterpret_cast<PyLongObject *>(obj)));
    return true;
#else
    const Py_ssize_t size = Py_SIZE(obj);
    if (size < -1 || size > 1) return false;
    *v = static_cast<long>(size) *
         static_cast<long>(reinterpret_cast<PyLongObject *>(obj)->ob_digit[0]);
    return true;
#endif
}

/* Whether obj is a float or of a float subclass.  The last subclass seen
 * (numpy.float64, the elements of arrays) is kept, and held, so that the
 * next of its numbers skips the walk through its bases. */
inline bool is_float(PyObject *obj) {
    static PyTypeObject *last_subclass = nullptr; // changed under the GIL only
    PyTypeObject *type = Py_TYPE(obj);
    if (type == &PyFloat_Type || type == last_subclass) return true;
    if (!PyType_IsSubtype(type, &PyFloat_Type)) return false;
    Py_INCREF(type);
    Py_XSETREF(last_subclass, type);
    return true;
}

/* parse_number, with its common cases first: an int of one digit, and a
 * float or a float subclass (which parse_number takes by its value too). */
inline int parse_half_int(PyObject *obj, int *out, const char *name) {
    long v;
    if (PyLong_CheckExact(obj) && small_int_value(obj, &v))
        return doubled_fits(v, out) ? 0 : raise_too_large(name);
    if (is_float(obj)) return from_double(PyFloat_AS_DOUBLE(obj), out, name);
    return parse_number(obj, out, name, 0);
}

const char kLongDoubleMessage[] =
    "tavrel: precision='longdouble' is not offered: a Python float is a C double, so the "
    "extra precision would be lost at the Python boundary; the same holds for binary128, so "
    "there is no 'quad' either. The library's long double functions (wigner3j_l and the "
    "other _l functions) are reachable through ctypes or cffi with tavrel.get_library().";

/* Which of the words first, second and (if given) refused a keyword's
 * string is: 0, 1 or 2; -1 with an exception set for anything else. */
int parse_choice(PyObject *obj, const char *keyword, const char *first, const char *second,
                 const char *refused = nullptr) {
    if (!PyUnicode_Check(obj)) {
        PyErr_Format(PyExc_TypeError, "tavrel: %s must be '%s' or '%s', not %.200s", keyword, first,
                     second, Py_TYPE(obj)->tp_name);
        return -1;
    }
    Py_ssize_t size;
    const char *s = PyUnicode_AsUTF8AndSize(obj, &size);
    if (!s) return -1;
    // Compared with its length, so that an embedded NUL cannot shorten it.
    auto is = [&](const char *word) {
        return word && static_cast<size_t>(size) == std::strlen(word) && std::strcmp(s, word) == 0;
    };
    if (is(first)) return 0;
    if (is(second)) return 1;
    if (is(refused)) return 2;
    PyErr_Format(PyExc_ValueError, "tavrel: %s must be '%s' or '%s'", keyword, first, second);
    return -1;
}

/* The precision keyword: 1 for double (also when absent or None), 0 for
 * float, -1 with an exception set. */
int parse_precision(PyObject *obj) {
    if (!obj || obj == Py_None) return 1;
    const int choice = parse_choice(obj, "precision", "float", "double", "longdouble");
    if (choice != 2) return choice;
    PyErr_SetString(PyExc_ValueError, kLongDoubleMessage);
    return -1;
}

/* 0 for rounding 'fixed' (or none given), 1 for 'nearest'; -1 with the
 * error otherwise. */
int parse_rounding(PyObject *obj) {
    if (!obj || obj == Py_None) return 0;
    return parse_choice(obj, "rounding", "fixed", "nearest");
}

/* The message for arguments beyond the prime table, from a verdict of the
 * library's limit tests (TAVREL_LIMIT_*); null with an exception set if it
 * cannot be made. */
PyObject *limit_message(int verdict) {
    char message[256];
    tavrel_limit_message(verdict, message, sizeof message);
    return PyUnicode_FromString(message);
}

} // namespace

/* The batch functions (batchmodule.cpp), added to the module at its start. */
extern PyMethodDef tavrel_batch_methods[];

#endif
