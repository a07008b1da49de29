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

/* The batch, without the GIL.  One that may take long runs on a thread of
 * its own (with its workers) while this one waits and runs the signal
 * handlers; when one raises, the workers are told to stop, and the call
 * returns once they have, having started nothing that outlives it. */
template <typename T>
int run(batch_fn<T> fn, const view &args, Py_ssize_t n, size_t arity, const view &out, int threads,
        size_t *first_bad) {
    const auto *in = static_cast<const int *>(args.b.buf);
    T *result = static_cast<T *>(out.b.buf);
    const auto count = static_cast<size_t>(n);
    int status;
    if (may_take_long(in, n, arity)) {
        tavrel_python::task<int> job;
        volatile int stop = 0;
        try {
            std::thread driver([&] {
                tavrel_batch_set_stop_flag(&stop);
                const int s = fn(in, count, result, threads, first_bad);
                tavrel_batch_set_stop_flag(nullptr);
                tavrel_thread_cleanup();
                job.finish(s);
            });
            const bool done = tavrel_python::wait_for(job);
            if (!done) __atomic_store_n(&stop, 1, __ATOMIC_RELAXED);
            Py_BEGIN_ALLOW_THREADS;
            driver.join();
            Py_END_ALLOW_THREADS;
            return done ? job.result : kInterrupted;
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
    {"precision", py_precision, METH_O, precision_doc},
    {nullptr, nullptr, 0, nullptr},
};
