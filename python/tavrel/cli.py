"""The tavrel command: one coefficient, or the basis matrix, per call.

    tavrel [--precision float|double] [--rounding fixed|nearest]
           [--exact | --digits N] FUNCTION ARG...

Options and arguments may come in any order.  Options are spelt with two
dashes (and -h), so that negative numbers such as -1/2 need no quoting.
"""

import os
import re
import sys
from fractions import Fraction

from . import __version__, _tavrel, exact

MATRIX = "real_ylm_in_complex_ylm"
FUNCTIONS = tuple(_tavrel.FAMILIES) + (MATRIX,)
PRECISIONS = ("float", "double")
ROUNDINGS = ("fixed", "nearest")
USAGE = ("usage: tavrel [--precision float|double] [--rounding fixed|nearest] "
         "[--exact | --digits N] FUNCTION ARG...")
DIGITS = 8  # decimals of the matrix entries as printed

_INT = re.compile(r"^[+-]?\d+$")
_RATIO = re.compile(r"^[+-]?\d+/[+-]?\d+$")


class UsageError(Exception):
    """Bad input; the message is printed as it is."""


def signature(name):
    """The parameter names of a function, without precision."""
    if name == MATRIX:
        return ["l"]
    return [param for param, _ in _tavrel.FAMILIES[name]]


def help_text():
    width = max(len(n) for n in FUNCTIONS)
    lines = [
        USAGE,
        "",
        "Evaluates one angular-momentum coupling coefficient exactly and prints the",
        "rounded value as a Python float repr, e.g.",
        "",
        "    $ tavrel wigner3j 1/2 1/2 1 1/2 -1/2 0",
        "    0.408248290463863",
        "",
        "Functions and their arguments:",
    ]
    lines += ["  %-*s  %s" % (width, n, " ".join(signature(n))) for n in FUNCTIONS]
    lines += [
        "",
        "Arguments are integers (3, -2), ratios (1/2, -3/2) or decimals (0.5, -1.5);",
        "j and m are the values themselves, not doubled.",
        "",
        "real_ylm_in_complex_ylm l prints the (2l+1) x (2l+1) matrix U with",
        "S_l,m_r = sum over m_c of U[m_r][m_c] Y_l^m_c: one row per m_r and one",
        "column per m_c, both from -l to l, each entry a+bj rounded to %d decimals," % DIGITS,
        "with zero parts left out (0.70710678j, -0.70710678, 1, 0).",
        "",
        "options:",
        "  --precision float|double  round the result to binary32 (float) or keep",
        "                            binary64 (double, the default)",
        "  --rounding fixed|nearest  the fixed sequence of operations (the default),",
        "                            or the exact value correctly rounded",
        "  --exact                   print the exact value, such as -sqrt(2/15) or",
        "                            sqrt(5/pi)/7",
        "  --digits N                print N significant digits, correctly rounded",
        "  --version                 print the version and exit",
        "  -h, --help                print this help and exit",
        "",
        "Bad input prints the reason on stderr and exits with status 2; a result",
        "that cannot be written, with status 1.",
    ]
    return "\n".join(lines) + "\n"


def parse_number(text, name):
    """An int, a Fraction for a/b, otherwise a float."""
    try:
        if _INT.match(text):
            return int(text)
        if _RATIO.match(text):
            value = Fraction(text)
            return int(value) if value.denominator == 1 else value
        return float(text)
    except (ValueError, ZeroDivisionError, OverflowError):
        raise UsageError("tavrel: '%s' = %r is not a number" % (name, text)) from None


def _option_value(argv, i, name, choices):
    """(value, next index) of --name VALUE or --name=VALUE at argv[i]."""
    a = argv[i]
    if a == "--" + name:
        i += 1
        if i == len(argv):
            raise UsageError("tavrel: --%s needs a value: %s" % (name, " or ".join(choices)))
        value = argv[i]
    else:
        value = a.split("=", 1)[1]
    if name == "digits":
        if not re.match(r"^\d+$", value) or int(value) < 1:
            raise UsageError("tavrel: --digits needs a positive integer, not %r" % value)
        return int(value), i
    if value not in choices:
        raise UsageError("tavrel: %s must be %s" % (
            name, " or ".join("'%s'" % c for c in choices)))
    return value, i


def parse_args(argv):
    """(function name, argument strings, options, action); options maps
    precision, rounding, digits and exact to their values (None when not
    given); action is 'help', 'version' or None."""
    function, args = None, []
    options = {"precision": None, "rounding": None, "digits": None, "exact": None}
    choices = {"precision": PRECISIONS, "rounding": ROUNDINGS, "digits": ("N",)}
    i = 0
    while i < len(argv):
        a = argv[i]
        name = a[2:].split("=", 1)[0] if a.startswith("--") else None
        if a in ("-h", "--help"):
            return None, [], options, "help"
        if a == "--version":
            return None, [], options, "version"
        if name in choices:
            options[name], i = _option_value(argv, i, name, choices[name])
        elif a == "--exact":
            options["exact"] = True
        elif a == "--":
            rest = argv[i + 1 :]
            if function is None and rest:
                function, rest = rest[0], rest[1:]
            args += rest
            break
        elif a.startswith("--"):
            raise UsageError("tavrel: unknown option %r (see tavrel --help)" % a)
        elif function is None:
            function = a
        else:
            args.append(a)
        i += 1
    if options["exact"] and options["digits"] is not None:
        raise UsageError("tavrel: --exact and --digits exclude each other")
    return function, args, options, None


def format_part(x):
    text = "%.*f" % (DIGITS, x)
    text = text.rstrip("0").rstrip(".")
    return "0" if text in ("", "-0") else text


def format_entry(z):
    re_, im = format_part(z.real), format_part(z.imag)
    if im == "0":
        return re_
    if re_ == "0":
        return im + "j"
    return "%s%s%sj" % (re_, "" if im.startswith("-") else "+", im)


def format_matrix(rows):
    cells = [[format_entry(z) for z in row] for row in rows]
    widths = [max(len(r[c]) for r in cells) for c in range(len(cells[0]))] if cells else []
    return "\n".join("  ".join(s.rjust(w) for s, w in zip(r, widths)) for r in cells)


def run(argv):
    function, texts, options, action = parse_args(argv)
    if action == "help":
        return help_text()
    if action == "version":
        return "tavrel %s" % __version__
    if function is None:
        raise UsageError(USAGE + " (see tavrel --help)")
    if function not in FUNCTIONS:
        raise UsageError("tavrel: unknown function %r; one of: %s"
                         % (function, ", ".join(FUNCTIONS)))
    names = signature(function)
    if len(texts) != len(names):
        raise UsageError("tavrel: %s takes %d argument%s (%s), got %d"
                         % (function, len(names), "" if len(names) == 1 else "s",
                            " ".join(names), len(texts)))
    values = [parse_number(t, n) for t, n in zip(texts, names)]
    wants_exact = options["exact"] or options["digits"] is not None
    if function == MATRIX and (wants_exact or options["rounding"]):
        raise UsageError("tavrel: --exact, --digits and --rounding are for the coefficients")
    try:
        if wants_exact:
            value = getattr(exact, function)(*values)
            return str(value) if options["exact"] else str(value.decimal(options["digits"]))
        if function == MATRIX:
            result = _tavrel.real_ylm_in_complex_ylm(*values, precision=options["precision"])
        else:
            result = getattr(_tavrel, function)(*values, precision=options["precision"],
                                                rounding=options["rounding"])
    except (TypeError, ValueError, OverflowError, MemoryError) as e:
        message = str(e) or type(e).__name__
        if not message.startswith("tavrel: "):
            message = "tavrel: %s: %s" % (function, message)
        raise UsageError(message) from None
    if function == MATRIX:
        return format_matrix(result)
    return repr(result)


def _discard_stdout():
    """Points the standard output at /dev/null, so that the interpreter's
    final flush of what could not be written does not complain."""
    devnull = os.open(os.devnull, os.O_WRONLY)
    os.dup2(devnull, sys.stdout.fileno())
    os.close(devnull)


def main(argv=None):
    """Runs the command with argv (default sys.argv[1:]); returns the exit
    status: 0, 2 after a message on stderr for bad input, or 1 when the
    result cannot be written."""
    if argv is None:
        argv = sys.argv[1:]
    try:
        out = run(list(argv))
    except UsageError as e:
        print(e, file=sys.stderr)
        return 2
    if sys.stdout is None:  # started with the standard output closed
        print("tavrel: cannot write the result: the standard output is closed",
              file=sys.stderr)
        return 1
    try:
        sys.stdout.write(out if out.endswith("\n") else out + "\n")
        sys.stdout.flush()
    except BrokenPipeError:
        # A reader such as head went away: nobody wants the rest.
        _discard_stdout()
    except OSError as e:
        _discard_stdout()
        print("tavrel: cannot write the result: %s" % (e.strerror or e), file=sys.stderr)
        return 1
    return 0
