"""The tavrel command: values, the printed matrix, help, and bad input."""

import os
import re
import subprocess
import sys
from decimal import Decimal
from fractions import Fraction

import pytest

import tavrel
from tavrel.cli import main

from conftest import PARAMS

USAGE = {**{name: " ".join(params) for name, params in PARAMS.items()},
         "real_ylm_in_complex_ylm": "l"}


def run(capsys, *argv):
    status = main(list(argv))
    out, err = capsys.readouterr()
    return status, out, err


# argv, the Python call it stands for
VALUES = [
    (["wigner3j", "1/2", "1/2", "1", "1/2", "-1/2", "0"], ("wigner3j", 0.5, 0.5, 1, 0.5, -0.5, 0)),
    (["wigner3j", "0.5", "0.5", "1", "0.5", "-0.5", "0"], ("wigner3j", 0.5, 0.5, 1, 0.5, -0.5, 0)),
    (["wigner3j", "3/2", "1", "1/2", "-3/2", "1", "1/2"],
     ("wigner3j", Fraction(3, 2), 1, 0.5, -1.5, 1, 0.5)),
    (["--precision", "float", "wigner3j", "1", "1", "0", "0", "0", "0"],
     ("wigner3j", 1, 1, 0, 0, 0, 0, "float")),
    (["wigner3j", "1", "1", "0", "0", "0", "0", "--precision=float"],
     ("wigner3j", 1, 1, 0, 0, 0, 0, "float")),
    (["wigner6j", "2", "--precision", "double", "2", "2", "2", "2", "2"],
     ("wigner6j", 2, 2, 2, 2, 2, 2)),
    (["wigner9j", "1", "1", "0", "1", "1", "0", "0", "0", "0"],
     ("wigner9j", 1, 1, 0, 1, 1, 0, 0, 0, 0)),
    (["clebsch_gordan", "1", "1", "1", "-1", "2", "0"], ("clebsch_gordan", 1, 1, 1, -1, 2, 0)),
    (["racah_w", "1", "1", "1", "1", "1", "1"], ("racah_w", 1, 1, 1, 1, 1, 1)),
    (["fano_x", "1", "1", "2", "1", "1", "2", "2", "2", "4"],
     ("fano_x", 1, 1, 2, 1, 1, 2, 2, 2, 4)),
    (["gaunt", "1", "0", "1", "0", "2", "0"], ("gaunt", 1, 0, 1, 0, 2, 0)),
    (["gaunt_real", "2", "-1", "1", "1", "1", "0"], ("gaunt_real", 2, -1, 1, 1, 1, 0)),
    (["--", "wigner3j", "-1/2", "1/2", "0", "0", "0", "0"], ("wigner3j", -0.5, 0.5, 0, 0, 0, 0)),
]


@pytest.mark.parametrize("argv, call", VALUES)
def test_prints_the_repr_of_the_value(capsys, argv, call):
    name, *args = call
    precision = args.pop() if isinstance(args[-1], str) else "double"
    want = getattr(tavrel, name)(*args, precision=precision)
    status, out, err = run(capsys, *argv)
    assert (status, out, err) == (0, repr(want) + "\n", "")


def test_the_quick_start_line(capsys):
    assert run(capsys, "wigner3j", "1/2", "1/2", "1", "1/2", "-1/2", "0") == (
        0, "0.408248290463863\n", "")


def parse_entry(text):
    """Inverse of the printed form: a, bj, a+bj or a-bj."""
    if not text.endswith("j"):
        return complex(float(text), 0)
    split = max(text.rfind("+"), text.rfind("-"))
    if split <= 0:
        return complex(0, float(text[:-1]))
    return complex(float(text[:split]), float(text[split:-1]))


@pytest.mark.parametrize("l", [0, 1, 2, 5])
@pytest.mark.parametrize("precision", ["double", "float"])
def test_matrix_rows_and_columns(capsys, l, precision):
    status, out, err = run(capsys, "real_ylm_in_complex_ylm", str(l), "--precision", precision)
    assert status == 0 and err == ""
    lines = out.splitlines()
    U = tavrel.real_ylm_in_complex_ylm(l, precision=precision)
    assert len(lines) == 2 * l + 1
    rows = [line.split() for line in lines]
    for row, want in zip(rows, U):
        assert len(row) == 2 * l + 1
        for text, z in zip(row, want):
            got = parse_entry(text)
            assert abs(got - z) <= 0.6e-8, (text, z)
    # Aligned: every column ends at the same place on every line.
    ends = [[m.end() for m in re.finditer(r"\S+", line)] for line in lines]
    assert all(e == ends[0] for e in ends)


def test_matrix_of_degree_one(capsys):
    status, out, _ = run(capsys, "real_ylm_in_complex_ylm", "1")
    assert status == 0
    assert [line.split() for line in out.splitlines()] == [
        ["0.70710678j", "0", "0.70710678j"],
        ["0", "1", "0"],
        ["0.70710678", "0", "-0.70710678"],
    ]
    _, out_f, _ = run(capsys, "--precision", "float", "real_ylm_in_complex_ylm", "1")
    assert out_f.split()[0] == "0.70710677j"  # 1/sqrt(2) in binary32 is below 0.707106775


@pytest.mark.parametrize("flag", ["--help", "-h"])
def test_help_lists_every_function_with_its_arguments(capsys, flag):
    status, out, err = run(capsys, flag)
    assert status == 0 and err == ""
    listed = {line.split()[0]: " ".join(line.split()[1:])
              for line in out.splitlines() if line.startswith("  ") and line.split()[0] in USAGE}
    assert listed == USAGE
    assert "--precision" in out


# argv, the message on stderr (a prefix of it when it ends with "...")
BAD = [
    (["foo", "1"], "tavrel: unknown function 'foo'..."),
    ([], "usage: tavrel..."),
    (["wigner3j", "1", "1", "0", "0", "0"], "tavrel: wigner3j takes 6 arguments (j1 j2 j3 m1 m2 m3), got 5"),
    (["wigner3j", "1", "1", "0", "0", "0", "0", "0"], "tavrel: wigner3j takes 6 arguments..."),
    (["real_ylm_in_complex_ylm"], "tavrel: real_ylm_in_complex_ylm takes 1 argument (l), got 0"),
    (["wigner3j", "0.3", "1", "0", "0", "0", "0"], "tavrel: 'j1' is not a half-integer"),
    (["wigner3j", "1", "1/3", "0", "0", "0", "0"], "tavrel: 'j2' = 1/3 is not a half-integer"),
    (["wigner3j", "1", "1", "x", "0", "0", "0"], "tavrel: 'j3' = 'x' is not a number"),
    (["wigner3j", "1/0", "1", "0", "0", "0", "0"], "tavrel: 'j1' = '1/0' is not a number"),
    (["wigner3j", "nan", "1", "0", "0", "0", "0"], "tavrel: 'j1' is not a half-integer"),
    (["wigner3j", "-inf", "1", "0", "0", "0", "0"], "tavrel: 'j1' is not a half-integer"),
    (["wigner3j", str(2**40), "1", "0", "0", "0", "0"],
     "tavrel: 'j1' is too large: twice its value must fit a 32-bit int"),
    (["wigner3j", "10010", "10010", "0", "0", "0", "0"], "tavrel: ...MAX_FACTORIAL_ARG=20020..."),
    (["gaunt", "5005", "0", "5004", "0", "10009", "0"], "tavrel: ...PRIME_SIEVE_LIMIT=20011..."),
    (["--precision", "quad", "wigner3j", "1", "1", "0", "0", "0", "0"],
     "tavrel: precision must be 'float' or 'double'"),
    (["wigner3j", "1", "1", "0", "0", "0", "0", "--precision"], "tavrel: --precision needs a value..."),
    (["--colour", "wigner3j"], "tavrel: unknown option '--colour'..."),
    (["real_ylm_in_complex_ylm", "-1"], "tavrel: real_ylm_in_complex_ylm: l must be non-negative"),
    (["real_ylm_in_complex_ylm", "1.5"], "tavrel: real_ylm_in_complex_ylm: ..."),
    (["real_ylm_in_complex_ylm", str(2**30)],
     "tavrel: real_ylm_in_complex_ylm: l = 1073741824 needs ... GiB, more than the ... GiB of "
     "memory of this machine"),
    (["real_ylm_in_complex_ylm", str(2**31)], "tavrel: real_ylm_in_complex_ylm: ..."),
]


def matches(err, want):
    """err is want, or fits the pattern where want has '...'."""
    pattern = ".*".join(re.escape(p) for p in want.split("..."))
    return re.fullmatch(pattern + r"\n", err, re.DOTALL) is not None


@pytest.mark.parametrize("argv, message", BAD, ids=[" ".join(a) or "nothing" for a, _ in BAD])
def test_bad_input_exits_2_with_the_message(capsys, argv, message):
    status, out, err = run(capsys, *argv)
    assert status == 2 and out == ""
    assert matches(err, message), err
    assert err.count("\n") == 1


def venv_script():
    """The console script installed beside this interpreter."""
    path = os.path.join(os.path.dirname(sys.executable), "tavrel")
    if not os.path.isfile(path):
        pytest.skip("no tavrel script beside %s" % sys.executable)
    return path


@pytest.mark.parametrize("how", ["script", "module"])
def test_installed_command(how):
    cmd = [venv_script()] if how == "script" else [sys.executable, "-m", "tavrel"]
    ok = subprocess.run(cmd + ["wigner3j", "1/2", "1/2", "1", "1/2", "-1/2", "0"],
                        capture_output=True, text=True, timeout=60, cwd="/")
    assert (ok.returncode, ok.stdout, ok.stderr) == (0, "0.408248290463863\n", "")
    bad = subprocess.run(cmd + ["wigner3j", "0.3", "0", "0", "0", "0", "0"],
                         capture_output=True, text=True, timeout=60, cwd="/")
    assert (bad.returncode, bad.stdout) == (2, "")
    assert bad.stderr == "tavrel: 'j1' is not a half-integer\n"


@pytest.mark.parametrize("stdout", ["full device", "closed"])
def test_a_result_that_cannot_be_written_is_one_line_and_status_1(stdout):
    if stdout == "full device" and not os.path.exists("/dev/full"):
        pytest.skip("no /dev/full")
    argv = [sys.executable, "-m", "tavrel", "wigner3j", "1", "1", "0", "0", "0", "0"]
    if stdout == "full device":
        with open("/dev/full", "w") as full:
            run = subprocess.run(argv, stdout=full, stderr=subprocess.PIPE, text=True,
                                 timeout=60, cwd="/")
        reason = "No space left on device"
    else:
        run = subprocess.run(["sh", "-c", '"$@" >&-', "sh", *argv], stderr=subprocess.PIPE,
                             text=True, timeout=60, cwd="/")
        reason = "the standard output is closed"
    assert run.returncode == 1
    assert run.stderr == "tavrel: cannot write the result: %s\n" % reason



# Outputs with more digits than Python prints of an int by default: the
# command's own process is held to the least limit Python allows.
LONG_OUTPUTS = [
    (["--digits", "4400", "wigner3j", "1", "1", "0", "0", "0", "0"], ("wigner3j", 1, 1, 0, 0, 0, 0)),
    (["--exact", "clebsch_gordan", "5000", "1", "5000", "-1", "10000", "0"],
     ("clebsch_gordan", 5000, 1, 5000, -1, 10000, 0)),
    (["--exact", "wigner6j", *["4000"] * 6], ("wigner6j", *[4000] * 6)),
]


@pytest.mark.parametrize("argv, call", LONG_OUTPUTS, ids=[a[2] for a, _ in LONG_OUTPUTS])
def test_long_exact_values_and_digits_print(argv, call):
    from test_exact import check_decimal_rounding, value_of_text

    env = dict(os.environ, PYTHONINTMAXSTRDIGITS="640")
    done = subprocess.run([sys.executable, "-m", "tavrel", *argv], capture_output=True, text=True,
                          timeout=120, cwd="/", env=env)
    assert (done.returncode, done.stderr) == (0, "")
    v = getattr(tavrel.exact, call[0])(*call[1:])
    text = done.stdout.rstrip("\n")
    if argv[0] == "--digits":
        check_decimal_rounding(Decimal(text), v, int(argv[1]))
    else:
        same = value_of_text(text) == (v.sign, v.square, v.over_sqrt_pi)
        assert same and max(map(len, re.findall(r"\d+", text))) > 640, argv
