// The batch functions of the extension _tavrel: the library's batch entry
// points over buffers (any object with the buffer protocol, numpy arrays among
// them), and the scalar functions' argument and precision rules for the
// package's tavrel.batch.  They need no numpy to build or import.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "tavrel.h"
#include "convert.h"
#include "families.h"
#include "interrupt.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

/* The scalar module's limit error, with the index of the first tuple beyond
 * the limits as its attribute `index`. */
void raise_limit(int verdict, size_t index) {
    PyObject *message = limit_message(verdict);
    if (!message) return;
    PyObject *exc = PyObject_CallOneArg(PyExc_ValueError, message);
    Py_DECREF(message);
    if (!exc) return;
    PyObject *where = PyLong_FromSize_t(index);
    if (where && PyObject_SetAttrString(exc, "index", where) == 0)
        PyErr_SetObject(PyExc_ValueError, exc);
    Py_XDECREF(where);
    Py_DECREF(exc);
}

// --- the batch entry points -----------------------------------------------------

using tavrel_python::batch_fn;
using tavrel_python::family;
using tavrel_python::kFamilies;

const family *find_family(PyObject *name) {
    Py_ssize_t size;
    const char *s = PyUnicode_AsUTF8AndSize(name, &size);
    if (!s) return nullptr;
    for (const family &f : kFamilies)
        if (static_cast<size_t>(size) == std::strlen(f.name) && std::strcmp(s, f.name) == 0)
            return &f;
    PyErr_Format(PyExc_ValueError, "tavrel: unknown coefficient %R", name);
    return nullptr;
}

/* A buffer view released on every way out. */
struct view {
    Py_buffer b{};
    bool held = false;
    ~view() {
        if (held) PyBuffer_Release(&b);
    }
    bool get(PyObject *obj, int flags) { return held = PyObject_GetBuffer(obj, &b, flags) == 0; }
};

/* The element type of a buffer format: the code after an optional native
 * byte-order mark, or 0 for anything else. */
char format_code(const char *format) {
    if (!format) return 'B';
    const char native = PY_LITTLE_ENDIAN ? '<' : '>';
    if (*format == '@' || *format == '=' || *format == native) ++format;
    return format[0] && !format[1] ? format[0] : 0;
}

// The answer of run() when a signal handler raised: the batch was stopped,
// and the handler's exception is set.
constexpr int kInterrupted = INT_MIN;

// Batches at least this long, or with a doubled argument at least this
// large, may take long enough for the user to give up on them; smaller ones
// run on the calling thread, without the cost of starting another.
constexpr Py_ssize_t kLongBatch = 4096;
constexpr int kLargeArgument = 64;

bool may_take_long(const int *args, Py_ssize_t n, size_t arity) {
    if (n >= kLongBatch) return true;
    int largest = 0;
    for (size_t i = 0; i < static_cast<size_t>(n) * arity; ++i)
        largest = std::max(largest, std::abs(args[i]));
    return largest >= kLargeArgument;
}

/* The batch, without the GIL.  One that may take long runs on a helper
 * thread (with its workers) while this one waits and runs the signal
 * handlers; when one raises, the workers are told to stop, and the call
 * returns once they have, leaving nothing running. */
template <typename T>
int run(batch_fn<T> fn, const view &args, Py_ssize_t n, size_t arity, const view &out, int threads,
        size_t *first_bad) {
    const auto *in = static_cast<const int *>(args.b.buf);
    T *result = static_cast<T *>(out.b.buf);
    const auto count = static_cast<size_t>(n);
    int status;
    tavrel_python::report_failures_here();
    if (may_take_long(in, n, arity)) {
        tavrel_python::task<int> job;
        try {
            // The batch's workers take the helper's stop flag and reports.
            tavrel_python::helper_pool::get().run([&] {
                tavrel_python::run_call(job,
                                        [&] { return fn(in, count, result, threads, first_bad); });
            });
            // Interrupted, the workers stop within their tuples, and the
            // batch returns, before this frame may go.
            return tavrel_python::wait_for(job) ? job.result : kInterrupted;
        } catch (const std::system_error &) {
            // No thread to be had: the batch runs here, uninterruptible.
        }
    }
    Py_BEGIN_ALLOW_THREADS;
    status = fn(in, count, result, threads, first_bad);
    Py_END_ALLOW_THREADS;
    return status;
}

const char *const evaluate_kwlist[] = {"family", "args", "out", "threads", "rounding", nullptr};

PyObject *py_evaluate(PyObject *, PyObject *pargs, PyObject *kwargs) {
    PyObject *name, *args_obj, *out_obj;
    PyObject *rounding = nullptr;
    int threads = 0;
    if (!PyArg_ParseTupleAndKeywords(pargs, kwargs, "UOO|iO", const_cast<char **>(evaluate_kwlist),
                                     &name, &args_obj, &out_obj, &threads, &rounding))
        return nullptr;
    const int nearest = parse_rounding(rounding);
    if (nearest < 0) return nullptr;
    const family *f = find_family(name);
    if (!f) return nullptr;
    if (threads < 0) {
        PyErr_SetString(PyExc_ValueError, "tavrel: threads must be non-negative");
        return nullptr;
    }
    view args, out;
    if (!args.get(args_obj, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT)) return nullptr;
    const char code = format_code(args.b.format);
    if ((code != 'i' && code != 'l') || args.b.itemsize != static_cast<Py_ssize_t>(sizeof(int)) ||
        args.b.ndim != 2 || args.b.shape[1] != static_cast<Py_ssize_t>(f->arity)) {
        PyErr_Format(PyExc_ValueError,
                     "tavrel: args must be C-contiguous 32-bit ints of shape (n, %zu)", f->arity);
        return nullptr;
    }
    const Py_ssize_t n = args.b.shape[0];
    if (!out.get(out_obj, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT | PyBUF_WRITABLE)) return nullptr;
    const char out_code = format_code(out.b.format);
    if (out.b.ndim != 1 || out.b.shape[0] != n) {
        PyErr_Format(PyExc_ValueError, "tavrel: out must be one-dimensional of length %zd", n);
        return nullptr;
    }
    size_t first_bad = 0;
    int status;
    if (out_code == 'd' && out.b.itemsize == static_cast<Py_ssize_t>(sizeof(double)))
        status = run(nearest ? f->batch_cr : f->batch, args, n, f->arity, out, threads, &first_bad);
    else if (out_code == 'f' && out.b.itemsize == static_cast<Py_ssize_t>(sizeof(float)))
        status =
            run(nearest ? f->batch_cr_f : f->batch_f, args, n, f->arity, out, threads, &first_bad);
    else if (out_code == 'g' && out.b.itemsize == static_cast<Py_ssize_t>(sizeof(long double)))
        status =
            run(nearest ? f->batch_cr_l : f->batch_l, args, n, f->arity, out, threads, &first_bad);
    else {
        PyErr_SetString(PyExc_ValueError, "tavrel: out must hold float, double or long double");
        return nullptr;
    }
    if (status == kInterrupted) return nullptr;
    if (status == TAVREL_LIMIT_FACTORIAL || status == TAVREL_LIMIT_PRIME) {
        raise_limit(status, first_bad);
        return nullptr;
    }
    if (status == TAVREL_BATCH_OUT_OF_MEMORY) return PyErr_NoMemory();
    if (status != 0) {
        PyErr_Format(PyExc_SystemError, "tavrel: batch evaluation failed with status %d", status);
        return nullptr;
    }
    Py_RETURN_NONE;
}

const char *const doubled_kwlist[] = {"values", "name", "out", nullptr};

PyObject *py_doubled(PyObject *, PyObject *pargs, PyObject *kwargs) {
    PyObject *values, *out_obj;
    const char *name;
    if (!PyArg_ParseTupleAndKeywords(pargs, kwargs, "OsO", const_cast<char **>(doubled_kwlist),
                                     &values, &name, &out_obj))
        return nullptr;
    PyObject *seq = PySequence_Fast(values, "tavrel: values must be a sequence");
    if (!seq) return nullptr;
    view out;
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(seq);
    bool ok = out.get(out_obj, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT | PyBUF_WRITABLE);
    if (ok) {
        const char code = format_code(out.b.format);
        ok = (code == 'i' || code == 'l') &&
             out.b.itemsize == static_cast<Py_ssize_t>(sizeof(int)) && out.b.ndim == 1 &&
             out.b.shape[0] == n;
        if (!ok)
            PyErr_Format(PyExc_ValueError, "tavrel: out must be %zd C-contiguous 32-bit ints", n);
    }
    int *dst = ok ? static_cast<int *>(out.b.buf) : nullptr;
    for (Py_ssize_t i = 0; ok && i < n; ++i)
        ok = parse_half_int(PySequence_Fast_GET_ITEM(seq, i), &dst[i], name) == 0;
    Py_DECREF(seq);
    if (!ok) return nullptr;
    Py_RETURN_NONE;
}

// --- the conversion of arrays -------------------------------------------------

/* The scalar functions' error for one element, with its position. */
void raise_element(PyObject *value, const char *name, Py_ssize_t index) {
    int discard;
    if (!value || parse_half_int(value, &discard, name) == 0) {
        if (!PyErr_Occurred())
            PyErr_Format(PyExc_SystemError, "tavrel: element %zd of '%s' was rejected", index,
                         name);
    } else {
        PyObject *type, *exc, *tb;
        PyErr_Fetch(&type, &exc, &tb);
        PyErr_NormalizeException(&type, &exc, &tb);
        PyObject *where = PyLong_FromSsize_t(index);
        if (where) PyObject_SetAttrString(exc, "index", where);
        Py_XDECREF(where);
        PyErr_Restore(type, exc, tb);
    }
    Py_XDECREF(value);
}

/* Twice x by the scalar functions' rules, or false. */
template <typename T> bool doubled_element(T x, int *out) {
    if constexpr (std::is_floating_point_v<T>) {
        return float_doubled(static_cast<double>(x), out);
    } else if constexpr (std::is_same_v<T, bool>) {
        *out = x ? 2 : 0;
        return true;
    } else if constexpr (std::is_signed_v<T>) {
        if (x < INT_MIN / 2 || x > INT_MAX / 2) return false;
        *out = static_cast<int>(2 * x);
        return true;
    } else {
        if (x > static_cast<unsigned>(INT_MAX / 2)) return false;
        *out = static_cast<int>(2 * x);
        return true;
    }
}

/* x as the Python number the scalar functions would have been given. */
template <typename T> PyObject *as_python(T x) {
    if constexpr (std::is_floating_point_v<T>)
        return PyFloat_FromDouble(static_cast<double>(x));
    else if constexpr (std::is_signed_v<T>)
        return PyLong_FromLongLong(x);
    else
        return PyLong_FromUnsignedLongLong(x);
}

/* One argument: a buffer of the broadcast shape (any strides) and the
 * conversion of its element type. */
struct column {
    view v;
    const char *name = nullptr;
    // Elements begin .. end - 1, in C order, into every k-th int of rows:
    // the index of the first that fails, or -1.
    Py_ssize_t (*convert)(const Py_buffer &, Py_ssize_t, Py_ssize_t, int *, Py_ssize_t) = nullptr;
    PyObject *(*element)(const Py_buffer &, Py_ssize_t) = nullptr;
};

/* The address of element i (in C order) of a strided buffer. */
const char *element_at(const Py_buffer &v, Py_ssize_t i) {
    const char *p = static_cast<const char *>(v.buf);
    for (int d = v.ndim - 1; d >= 0; --d) {
        p += (i % v.shape[d]) * v.strides[d];
        i /= v.shape[d];
    }
    return p;
}

/* Twice each of the first of n consecutive doubles at p into every k-th
 * int of rows, as long as each is exactly twice an int: how many were.
 * That is float_doubled's first case, two at a time where SSE2 is, which
 * converts what no int holds (and NaN) to INT_MIN, so that only numbers
 * that are twice an int come back equal. */
Py_ssize_t exact_doubles(const char *p, Py_ssize_t n, int *rows, Py_ssize_t k) {
    Py_ssize_t j = 0;
#if defined(__SSE2__)
    const auto *x = reinterpret_cast<const double *>(p);
    for (; j + 2 <= n; j += 2) {
        const __m128d a = _mm_loadu_pd(x + j);
        const __m128d t = _mm_add_pd(a, a);
        const __m128i twice = _mm_cvttpd_epi32(t);
        if (_mm_movemask_pd(_mm_cmpneq_pd(_mm_cvtepi32_pd(twice), t))) break;
        rows[j * k] = _mm_cvtsi128_si32(twice);
        rows[(j + 1) * k] = _mm_cvtsi128_si32(_mm_srli_si128(twice, 4));
    }
#else
    (void)p, (void)n, (void)rows, (void)k;
#endif
    return j;
}

/* Rows begin .. end - 1 of K contiguous columns of doubles, each element
 * exactly twice an int, into rows: how many rows were.  exact_doubles'
 * test two rows at a time, all K columns of them at once, so that a row's
 * ints are written together and one branch serves them all. */
template <size_t K>
Py_ssize_t exact_double_rows(const double *const *cols, Py_ssize_t begin, Py_ssize_t end,
                             int *rows) {
    Py_ssize_t i = begin;
#if defined(__SSE2__)
    for (; i + 2 <= end; i += 2) {
        __m128i twice[K];
        __m128d inexact = _mm_setzero_pd();
        for (size_t c = 0; c < K; ++c) {
            const __m128d a = _mm_loadu_pd(cols[c] + i);
            const __m128d t = _mm_add_pd(a, a);
            twice[c] = _mm_cvttpd_epi32(t);
            inexact = _mm_or_pd(inexact, _mm_cmpneq_pd(_mm_cvtepi32_pd(twice[c]), t));
        }
        if (_mm_movemask_pd(inexact)) break;
        int *row = rows + i * static_cast<Py_ssize_t>(K);
        for (size_t c = 0; c < K; ++c) {
            row[c] = _mm_cvtsi128_si32(twice[c]);
            row[K + c] = _mm_cvtsi128_si32(_mm_srli_si128(twice[c], 4));
        }
    }
#else
    (void)cols, (void)end, (void)rows;
#endif
    return i - begin;
}

template <typename T>
Py_ssize_t convert_range(const Py_buffer &v, Py_ssize_t begin, Py_ssize_t end, int *rows,
                         Py_ssize_t k) {
    // Along the last axis the elements are one stride apart.
    const Py_ssize_t inner = v.ndim ? v.shape[v.ndim - 1] : 1;
    const Py_ssize_t step = v.ndim ? v.strides[v.ndim - 1] : 0;
    for (Py_ssize_t i = begin; i < end;) {
        const char *p = element_at(v, i);
        const Py_ssize_t stop = std::min(end, i + inner - i % inner);
        if constexpr (std::is_same_v<T, double>) {
            if (step == static_cast<Py_ssize_t>(sizeof(double))) {
                const Py_ssize_t done = exact_doubles(p, stop - i, rows + i * k, k);
                i += done, p += done * step;
            }
        }
        for (; i < stop; ++i, p += step) {
            T x;
            std::memcpy(&x, p, sizeof x);
            if (!doubled_element(x, rows + i * k)) return i;
        }
    }
    return -1;
}

template <typename T> PyObject *element_object(const Py_buffer &v, Py_ssize_t i) {
    T x;
    std::memcpy(&x, element_at(v, i), sizeof x);
    return as_python(x);
}

/* The conversion for a buffer's element type, or false. */
bool choose_conversion(column &c) {
    const Py_ssize_t size = c.v.b.itemsize;
    switch (format_code(c.v.b.format)) {
#define TAVREL_COLUMN(code, T)                                                                     \
    case code:                                                                                     \
        if (size != static_cast<Py_ssize_t>(sizeof(T))) return false;                              \
        c.convert = convert_range<T>;                                                              \
        c.element = element_object<T>;                                                             \
        return true;
        TAVREL_COLUMN('?', bool)
        TAVREL_COLUMN('b', signed char)
        TAVREL_COLUMN('B', unsigned char)
        TAVREL_COLUMN('h', short)
        TAVREL_COLUMN('H', unsigned short)
        TAVREL_COLUMN('i', int)
        TAVREL_COLUMN('I', unsigned)
        TAVREL_COLUMN('l', long)
        TAVREL_COLUMN('L', unsigned long)
        TAVREL_COLUMN('q', long long)
        TAVREL_COLUMN('Q', unsigned long long)
        TAVREL_COLUMN('f', float)
        TAVREL_COLUMN('d', double)
        TAVREL_COLUMN('g', long double)
#undef TAVREL_COLUMN
    default:
        return false;
    }
}

// Rows converted together, all columns of one chunk before the next, so that
// the chunk of rows stays in the cache while its columns are written.
constexpr Py_ssize_t kChunkRows = 2048;

const char *const doubled_columns_kwlist[] = {"values", "names", "args", nullptr};

PyObject *py_doubled_columns(PyObject *, PyObject *pargs, PyObject *kwargs) {
    PyObject *values_obj, *names_obj, *args_obj;
    if (!PyArg_ParseTupleAndKeywords(pargs, kwargs, "OOO",
                                     const_cast<char **>(doubled_columns_kwlist), &values_obj,
                                     &names_obj, &args_obj))
        return nullptr;
    if (!PyTuple_Check(values_obj) || !PyTuple_Check(names_obj) ||
        PyTuple_GET_SIZE(values_obj) != PyTuple_GET_SIZE(names_obj) ||
        PyTuple_GET_SIZE(values_obj) > static_cast<Py_ssize_t>(tavrel_python::kMaxArity)) {
        PyErr_SetString(PyExc_TypeError, "tavrel: values and names must be tuples of one length");
        return nullptr;
    }
    const Py_ssize_t k = PyTuple_GET_SIZE(values_obj);
    view args;
    if (!args.get(args_obj, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT | PyBUF_WRITABLE)) return nullptr;
    const char code = format_code(args.b.format);
    if ((code != 'i' && code != 'l') || args.b.itemsize != static_cast<Py_ssize_t>(sizeof(int)) ||
        args.b.ndim != 2 || args.b.shape[1] != k) {
        PyErr_Format(PyExc_ValueError,
                     "tavrel: args must be C-contiguous 32-bit ints of shape (n, %zd)", k);
        return nullptr;
    }
    const Py_ssize_t n = args.b.shape[0];
    int *rows = static_cast<int *>(args.b.buf);
    column cols[tavrel_python::kMaxArity];
    for (Py_ssize_t c = 0; c < k; ++c) {
        PyObject *value = PyTuple_GET_ITEM(values_obj, c);
        cols[c].name = PyUnicode_AsUTF8(PyTuple_GET_ITEM(names_obj, c));
        if (!cols[c].name) return nullptr;
        if (value == Py_None) continue; // a column the caller fills
        if (!cols[c].v.get(value, PyBUF_STRIDES | PyBUF_FORMAT)) return nullptr;
        Py_ssize_t size = 1;
        for (int d = 0; d < cols[c].v.b.ndim; ++d) size *= cols[c].v.b.shape[d];
        if (size != n) {
            PyErr_Format(PyExc_ValueError, "tavrel: '%s' must have %zd elements", cols[c].name, n);
            return nullptr;
        }
        if (!choose_conversion(cols[c])) {
            PyErr_Format(PyExc_TypeError, "tavrel: '%s' must be int, float, or Fraction",
                         cols[c].name);
            return nullptr;
        }
    }
    // Where every column is contiguous doubles, as arrays of half-integers
    // are, a chunk's leading rows of exact ones go together; the column
    // loop takes the rest of the chunk, from the first row that is not.
    const double *doubles[tavrel_python::kMaxArity];
    bool fused = k == 6 || k == 9;
    for (Py_ssize_t c = 0; fused && c < k; ++c) {
        const Py_buffer &b = cols[c].v.b;
        fused = cols[c].convert == convert_range<double> && PyBuffer_IsContiguous(&b, 'C');
        doubles[c] = static_cast<const double *>(b.buf);
    }
    // The first element that fails, of the first column in parameter order
    // with one: later chunks of earlier columns are looked at only then.
    Py_ssize_t bad_column = -1, bad_index = -1;
    for (Py_ssize_t begin = 0; begin < n && bad_column < 0; begin += kChunkRows) {
        const Py_ssize_t end = std::min(n, begin + kChunkRows);
        const Py_ssize_t done = !fused   ? 0
                                : k == 6 ? exact_double_rows<6>(doubles, begin, end, rows)
                                         : exact_double_rows<9>(doubles, begin, end, rows);
        for (Py_ssize_t c = 0; c < k && bad_column < 0; ++c) {
            if (!cols[c].convert) continue;
            const Py_ssize_t bad = cols[c].convert(cols[c].v.b, begin + done, end, rows + c, k);
            if (bad >= 0) bad_column = c, bad_index = bad;
        }
        if (bad_column < 0) continue;
        for (Py_ssize_t c = 0; c < bad_column; ++c) {
            if (!cols[c].convert) continue;
            const Py_ssize_t bad = cols[c].convert(cols[c].v.b, end, n, rows + c, k);
            if (bad >= 0) {
                bad_column = c, bad_index = bad;
                break;
            }
        }
    }
    if (bad_column >= 0) {
        const column &c = cols[bad_column];
        raise_element(c.element(c.v.b, bad_index), c.name, bad_index);
        return nullptr;
    }
    Py_RETURN_NONE;
}

// --- dense blocks -------------------------------------------------------------------

using block_fn = int (*)(int, int, int, double *);
struct block_family {
    const char *name;
    block_fn fill;
    block_fn to_real;
};
const block_family kBlockFamilies[] = {
    {"wigner3j", tavrel_wigner3j_block, tavrel_wigner3j_block_to_real},
    {"clebsch_gordan", tavrel_clebsch_gordan_block, tavrel_clebsch_gordan_block_to_real},
};

/* The arguments of block and block_to_real: the family, three doubled
 * momenta and a writable C-contiguous buffer of the block's doubles. */
const block_family *block_arguments(PyObject *args, int (&t)[3], view &out) {
    const char *name;
    PyObject *out_obj;
    if (!PyArg_ParseTuple(args, "siiiO", &name, &t[0], &t[1], &t[2], &out_obj)) return nullptr;
    const block_family *f = nullptr;
    for (const block_family &b : kBlockFamilies)
        if (std::strcmp(name, b.name) == 0) f = &b;
    if (!f) {
        PyErr_Format(PyExc_ValueError, "tavrel: no blocks of '%s'", name);
        return nullptr;
    }
    if (!out.get(out_obj, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT | PyBUF_WRITABLE)) return nullptr;
    double elements = 1;
    for (int x : t) elements *= x < 0 ? 0 : x + 1.0;
    if (format_code(out.b.format) != 'd' ||
        static_cast<double>(out.b.len) != elements * static_cast<double>(sizeof(double))) {
        PyErr_SetString(PyExc_ValueError, "tavrel: out must hold the block's doubles");
        return nullptr;
    }
    return f;
}

PyObject *block_status(int status) {
    if (status == TAVREL_BATCH_OUT_OF_MEMORY) return PyErr_NoMemory();
    if (status == TAVREL_LIMIT_FACTORIAL || status == TAVREL_LIMIT_PRIME) {
        PyObject *message = limit_message(status);
        if (message) PyErr_SetObject(PyExc_ValueError, message);
        Py_XDECREF(message);
        return nullptr;
    }
    if (status != 0) {
        PyErr_SetString(PyExc_ValueError, "tavrel: no such block");
        return nullptr;
    }
    Py_RETURN_NONE;
}

/* block and block_to_real: the family's function of the two, run without
 * the GIL. */
template <block_fn block_family::*Form> PyObject *py_block(PyObject *, PyObject *args) {
    int t[3];
    view out;
    const block_family *f = block_arguments(args, t, out);
    if (!f) return nullptr;
    int status;
    tavrel_python::report_failures_here();
    Py_BEGIN_ALLOW_THREADS;
    status = (f->*Form)(t[0], t[1], t[2], static_cast<double *>(out.b.buf));
    Py_END_ALLOW_THREADS;
    return block_status(status);
}

// --- rows ------------------------------------------------------------------------

template <typename T> using row_fn = long (*)(const int *, T *, size_t, int *);

/* A row function of K ints called with an array of them. */
template <auto Fn, typename T, typename Seq> struct spread_row;
template <auto Fn, typename T, size_t... I> struct spread_row<Fn, T, std::index_sequence<I...>> {
    static long call(const int *a, T *out, size_t n, int *first) {
        return Fn(a[I]..., out, n, first);
    }
};
template <auto Fn, typename T, size_t K>
constexpr row_fn<T> row_on_array = &spread_row<Fn, T, std::make_index_sequence<K>>::call;

constexpr size_t kMaxRowArity = 5;

/* A family's rows: its parameters' names and its four functions. */
struct row_family {
    const char *name;
    size_t arity;
    const char *params[kMaxRowArity];
    row_fn<double> fixed, nearest;
    row_fn<float> fixed_f, nearest_f;
};

#define TAVREL_ROW_NAMES4(a, b, c, d) #a, #b, #c, #d
#define TAVREL_ROW_NAMES5(a, b, c, d, e) TAVREL_ROW_NAMES4(a, b, c, d), #e
#define TAVREL_ROW(fn, k, params, first, keywords)                                                 \
    row_family{#fn,                                                                                \
               k,                                                                                  \
               {TAVREL_ROW_NAMES##k keywords},                                                     \
               row_on_array<tavrel_##fn##_row, double, k>,                                         \
               row_on_array<tavrel_##fn##_row_cr, double, k>,                                      \
               row_on_array<tavrel_##fn##_row_f, float, k>,                                        \
               row_on_array<tavrel_##fn##_row_cr_f, float, k>},
const row_family kRowFamilies[] = {
#include "../src/rows.inc"
};
#undef TAVREL_ROW
#undef TAVREL_ROW_NAMES5
#undef TAVREL_ROW_NAMES4

/* The row, without the GIL: on a helper thread, interruptible, where it
 * is long enough to take a while (at worst some microseconds an element). */
template <typename T>
long run_row(row_fn<T> fn, const int *t, T *out, size_t n, int *first, bool small) {
    auto call = [&] { return fn(t, out, n, first); };
    tavrel_python::report_failures_here();
    if (n >= static_cast<size_t>(kLongBatch)) {
        tavrel_python::task<long> job;
        try {
            tavrel_python::helper_pool::get().run([&] { tavrel_python::run_call(job, call); });
            return tavrel_python::wait_for(job) ? job.result : LONG_MIN;
        } catch (const std::system_error &) {
            // No thread to be had: the row runs here, uninterruptible.
        }
    }
    // A short row of small momenta takes less than releasing the GIL does.
    if (small && n <= 64) return call();
    long length;
    Py_BEGIN_ALLOW_THREADS;
    length = call();
    Py_END_ALLOW_THREADS;
    return length;
}

const char *const row_kwlist[] = {"family", "args", "precision", "rounding", nullptr};

/* The exception of a row's negative answer (set), or false for a length. */
bool row_failed(long length) {
    if (length >= 0) return false;
    if (length == LONG_MIN) return true; // interrupted, the handler's exception set
    if (length == -TAVREL_LIMIT_FACTORIAL || length == -TAVREL_LIMIT_PRIME) {
        PyObject *message = limit_message(static_cast<int>(-length));
        if (message) PyErr_SetObject(PyExc_ValueError, message);
        Py_XDECREF(message);
    } else if (length == TAVREL_ROW_OUT_OF_MEMORY) {
        (void)tavrel_call_status();
        PyErr_NoMemory();
    } else {
        PyErr_Format(PyExc_SystemError, "tavrel: row failed with status %ld", length);
    }
    return true;
}

/* numpy.empty(n, dtype): numpy imported at the first row, so that importing
 * the module never needs it; the function and the two dtypes kept. */
PyObject *empty_array(long n, bool doubles) {
    static PyObject *empty = nullptr, *dtypes[2] = {nullptr, nullptr};
    if (!empty) {
        PyObject *numpy = PyImport_ImportModule("numpy");
        if (!numpy) return nullptr;
        PyObject *f = PyObject_GetAttrString(numpy, "empty");
        PyObject *d = PyObject_GetAttrString(numpy, "float64");
        PyObject *s = PyObject_GetAttrString(numpy, "float32");
        Py_DECREF(numpy);
        if (!f || !d || !s) {
            Py_XDECREF(f), Py_XDECREF(d), Py_XDECREF(s);
            return nullptr;
        }
        dtypes[0] = s, dtypes[1] = d, empty = f;
    }
    PyObject *length = PyLong_FromLong(n);
    if (!length) return nullptr;
    PyObject *array = PyObject_CallFunctionObjArgs(empty, length, dtypes[doubles], nullptr);
    Py_DECREF(length);
    return array;
}

/* A momentum from its double: an int, or a float for a half-integer. */
PyObject *momentum(int doubled) {
    return doubled % 2 == 0 ? PyLong_FromLong(doubled / 2) : PyFloat_FromDouble(doubled / 2.0);
}

PyObject *py_row(PyObject *, PyObject *pargs, PyObject *kwargs) {
    const char *name;
    PyObject *values, *precision = nullptr, *rounding = nullptr;
    if (!PyArg_ParseTupleAndKeywords(pargs, kwargs, "sO!|OO", const_cast<char **>(row_kwlist),
                                     &name, &PyTuple_Type, &values, &precision, &rounding))
        return nullptr;
    const row_family *f = nullptr;
    for (const row_family &r : kRowFamilies)
        if (std::strcmp(name, r.name) == 0) f = &r;
    if (!f) {
        PyErr_Format(PyExc_ValueError, "tavrel: no rows of '%s'", name);
        return nullptr;
    }
    if (static_cast<size_t>(PyTuple_GET_SIZE(values)) != f->arity) {
        PyErr_Format(PyExc_TypeError, "tavrel: a row of %s takes %zu arguments, not %zd", name,
                     f->arity, PyTuple_GET_SIZE(values));
        return nullptr;
    }
    int t[kMaxRowArity];
    for (size_t i = 0; i < f->arity; ++i)
        if (parse_half_int(PyTuple_GET_ITEM(values, i), &t[i], f->params[i]) != 0) return nullptr;
    const int doubles = precision ? parse_precision(precision) : 1;
    if (doubles < 0) return nullptr;
    const int nearest = parse_rounding(rounding);
    if (nearest < 0) return nullptr;
    // The length first (no element is evaluated), then the row into an
    // array of that length.
    int first = 0;
    const long length = f->nearest(t, nullptr, 0, &first);
    if (row_failed(length)) return nullptr;
    PyObject *array = empty_array(length, doubles);
    if (!array) return nullptr;
    if (length > 0) {
        view out;
        if (!out.get(array, PyBUF_C_CONTIGUOUS | PyBUF_WRITABLE)) {
            Py_DECREF(array);
            return nullptr;
        }
        const auto n = static_cast<size_t>(length);
        bool small = true;
        for (size_t i = 0; i < f->arity; ++i) small &= std::abs(t[i]) <= 200;
        const long written = doubles ? run_row(nearest ? f->nearest : f->fixed, t,
                                               static_cast<double *>(out.b.buf), n, &first, small)
                                     : run_row(nearest ? f->nearest_f : f->fixed_f, t,
                                               static_cast<float *>(out.b.buf), n, &first, small);
        if (row_failed(written)) {
            Py_DECREF(array);
            return nullptr;
        }
    }
    PyObject *start = momentum(first);
    if (!start) {
        Py_DECREF(array);
        return nullptr;
    }
    return Py_BuildValue("(NN)", start, array);
}

PyObject *py_precision(PyObject *, PyObject *arg) {
    const int p = parse_precision(arg);
    if (p < 0) return nullptr;
    return PyUnicode_FromString(p ? "double" : "float");
}

const char evaluate_doc[] =
    "evaluate(family, args, out, threads=0, rounding='fixed')\n--\n\n"
    "Evaluate n tuples of one coefficient into out, without the GIL.\n"
    "\n"
    "family names the coefficient ('wigner3j', ..., 'gaunt_real'); args is a\n"
    "C-contiguous buffer of 32-bit ints of shape (n, k), one tuple of doubled\n"
    "arguments per row in the scalar function's order (k = 9 for wigner9j and\n"
    "fano_x, else 6); out a writable C-contiguous buffer of n doubles, floats\n"
    "or long doubles, which selects the library's double, float or long double\n"
    "results.  threads: 0 for one per core, else the number of threads.\n"
    "rounding='nearest' selects the correctly rounded results instead.\n"
    "\n"
    "Every tuple is checked against the prime table first; if one is beyond\n"
    "it, ValueError is raised with the scalar functions' message, its index\n"
    "(the row) as the attribute index, and out is left untouched.\n";

const char doubled_doc[] =
    "doubled(values, name, out)\n--\n\n"
    "Write twice each number of the sequence values into out, a writable\n"
    "buffer of as many 32-bit ints, by the scalar functions' rules; the first\n"
    "value that fails raises their error, naming the parameter name.\n";

const char doubled_columns_doc[] =
    "doubled_columns(values, names, args)\n--\n\n"
    "Write twice each element of the k buffers of values (ints, bools or\n"
    "floats of one shape with n elements, any strides; None for a column left\n"
    "alone) in C order into the columns of args, a writable C-contiguous buffer\n"
    "of 32-bit ints of shape (n, k), by the scalar functions' rules.  The first\n"
    "element that fails, of the first argument in order with one, raises their\n"
    "error naming its parameter from names, with its position in the C order\n"
    "as the attribute index.\n";

const char block_doc[] =
    "block($module, family, tj1, tj2, tj3, out, /)\n--\n\n"
    "Write the dense block of 'wigner3j' or 'clebsch_gordan' of the doubled\n"
    "momenta into out, a writable C-contiguous buffer of (tj1+1)(tj2+1)(tj3+1)\n"
    "doubles, without the GIL; each element is the scalar function's.  The\n"
    "limit error (without an index) when the block is beyond the limits.\n";

const char block_to_real_doc[] =
    "block_to_real($module, family, tl1, tl2, tl3, block, /)\n--\n\n"
    "Turn such a block of integer momenta into the real harmonics, in place,\n"
    "without the GIL; see tavrel_wigner3j_block_to_real in tavrel.h.\n";

const char row_doc[] = "row(family, args, precision='double', rounding='fixed')\n--\n\n"
                       "The row of family ('wigner3j', ..., 'gaunt_real') of the tuple args, its\n"
                       "row function's arguments in order as tavrel.rows names them, converted as\n"
                       "by the scalar functions, evaluated without the GIL: (first, values), the\n"
                       "first momentum (an int, or a float for a half-integer) and a new numpy\n"
                       "array of float64 (float32 for precision='float').  The limit error when\n"
                       "the row is beyond the tables.\n";

const char precision_doc[] =
    "precision($module, value, /)\n--\n\n"
    "'double' or 'float', for a precision the scalar functions accept (None\n"
    "is 'double'); otherwise their error.\n";

#define TAVREL_KW_METHOD(name)                                                                     \
    {#name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(py_##name)),                \
     METH_VARARGS | METH_KEYWORDS, name##_doc}

} // namespace

PyMethodDef tavrel_batch_methods[] = {
    TAVREL_KW_METHOD(evaluate),
    TAVREL_KW_METHOD(doubled),
    TAVREL_KW_METHOD(doubled_columns),
    {"block", py_block<&block_family::fill>, METH_VARARGS, block_doc},
    {"block_to_real", py_block<&block_family::to_real>, METH_VARARGS, block_to_real_doc},
    TAVREL_KW_METHOD(row),
    {"precision", py_precision, METH_O, precision_doc},
    {nullptr, nullptr, 0, nullptr},
};
