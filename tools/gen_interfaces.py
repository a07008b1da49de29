#!/usr/bin/env python3
"""Writes the per-family parts of include/tavrel.hpp and include/tavrel.f90
from src/families.inc, the one list of the coefficient families, and their
rows' parts from src/rows.inc, the one list of the families with rows.

Each file keeps its hand-written machinery outside the markers; between
them is what this script writes.  With --check, nothing is written: the
exit status is 1 when a checked-in file differs from what would be written,
or when a coefficient function of include/tavrel.h named after a family
(<name>..., tavrel_<name>_...) is missing from either interface.  A row of
src/rows.inc whose arguments are not those of its tavrel.h declarations
stops the script.

The one-line description of each family is the comment that tavrel.h puts
before its <name>_exact, up to ", arguments doubled" or its first full stop.
"""

import argparse
import difflib
import re
import sys
import textwrap
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
TABLE = ROOT / "src" / "families.inc"
ROWS_TABLE = ROOT / "src" / "rows.inc"
C_HEADER = ROOT / "include" / "tavrel.h"
CPP_HEADER = ROOT / "include" / "tavrel.hpp"
FORTRAN_MODULE = ROOT / "include" / "tavrel.f90"

CPP_BEGIN = "// ---- generated from src/families.inc by tools/gen_interfaces.py: do not edit ----"
CPP_END = "// ---- end of the generated part ----"
FORTRAN_BEGIN = "! ---- generated from src/families.inc by tools/gen_interfaces.py: do not edit ----"
FORTRAN_END = "! ---- end of the generated part ----"
ROWS_CPP_BEGIN = "// ---- generated from src/rows.inc by tools/gen_interfaces.py: do not edit ----"
ROWS_FORTRAN_BEGIN = "! ---- generated from src/rows.inc by tools/gen_interfaces.py: do not edit ----"

# Longest line written: the C++ header's column limit; Fortran's free form
# allows 132, kept to the same width for reading.
CPP_WIDTH = 100
FORTRAN_WIDTH = 96

# The three precisions: C suffix, C++ type, Fortran kind.
PRECISIONS = (("_f", "float", "c_float"), ("", "double", "c_double"),
              ("_l", "long double", "c_long_double"))

# The four forms of a row: C suffix, Fortran kind.
ROW_FORMS = (("", "c_double"), ("_cr", "c_double"), ("_f", "c_float"), ("_cr_f", "c_float"))


@dataclass(frozen=True)
class Family:
    name: str
    params: tuple  # the C parameters, doubled: tj1, tm1, ...
    kinds: tuple
    slow: int
    threads: bool
    about: str  # one line on what it is, from tavrel.h

    @property
    def arity(self):
        return len(self.params)

    @property
    def names(self):
        """The parameters as the Python package and the C++ interface name them."""
        return tuple(p[1:] for p in self.params)


@dataclass(frozen=True)
class Row:
    name: str
    params: tuple  # the C parameters, doubled
    first: str  # the out-parameter of the first doubled momentum
    names: tuple  # the parameters as the Python package and the C++ interface name them

    @property
    def functions(self):
        return tuple("tavrel_%s_row%s" % (self.name, s) for s, _ in ROW_FORMS)


def split_top_level(text):
    """The comma-separated items of text, commas inside parentheses kept."""
    items, depth, start = [], 0, 0
    for i, ch in enumerate(text):
        if ch == "(":
            depth += 1
        elif ch == ")":
            depth -= 1
        elif ch == "," and depth == 0:
            items.append(text[start:i].strip())
            start = i + 1
    items.append(text[start:].strip())
    return items


def parenthesised(item):
    if not (item.startswith("(") and item.endswith(")")):
        raise SystemExit("families.inc: %r is not a parenthesised list" % item)
    return tuple(x.strip() for x in item[1:-1].split(","))


def descriptions(header):
    """Each family's one-line description, from the comment before its _exact."""
    found = {}
    for m in re.finditer(r"/\*((?:(?!\*/).)*)\*/\s*TAVREL_API void (\w+)_exact\(", header, re.S):
        text = " ".join(line.strip().lstrip("*").strip() for line in m.group(1).splitlines())
        text = " ".join(text.split())
        text = re.split(r", arguments doubled|\.(?:\s|$)", text, maxsplit=1)[0]
        found[m.group(2)] = text + "."
    return found


def c_functions(header):
    return set(re.findall(r"TAVREL_API\s+[\w\s\*]*?\b(\w+)\s*\(", header))


def macro_calls(path, macro):
    """The arguments of each call of macro in path, comments left out."""
    table = re.sub(r"//[^\n]*", "", path.read_text())
    calls, pos = [], 0
    while (start := table.find(macro + "(", pos)) >= 0:
        depth, i = 0, start + len(macro)
        while True:
            depth += {"(": 1, ")": -1}.get(table[i], 0)
            if depth == 0:
                break
            i += 1
        calls.append(split_top_level(table[start + len(macro) + 1:i]))
        pos = i
    if not calls:
        raise SystemExit("%s: no %s line" % (path.name, macro))
    return calls


def read_families():
    about = descriptions(C_HEADER.read_text())
    families = []
    for name, arity, params, kinds, slow, threads in macro_calls(TABLE, "TAVREL_FAMILY"):
        params, kinds = parenthesised(params), parenthesised(kinds)
        if int(arity) != len(params) or len(kinds) != len(params):
            raise SystemExit("families.inc: %s: arity %s, %d parameters, %d kinds"
                             % (name, arity, len(params), len(kinds)))
        if name not in about:
            raise SystemExit("tavrel.h: no comment before %s_exact to describe it" % name)
        families.append(Family(name, params, kinds, int(slow), threads == "1", about[name]))
    return families


def row_declarations(header):
    """Each tavrel_*_row* of tavrel.h: its int parameters, the real type of
    its buffer and its first out-parameter."""
    found = {}
    for m in re.finditer(r"TAVREL_API long (tavrel_\w+_row\w*)\(([^)]*)\)", header):
        *ints, out, n, first = [" ".join(a.split()) for a in m.group(2).split(",")]
        found[m.group(1)] = (tuple(re.sub(r"^int ", "", a) for a in ints), out, n,
                             re.sub(r"^int \*", "", first))
    return found


def read_rows():
    declared = row_declarations(C_HEADER.read_text())
    rows = []
    for name, arity, params, first, names in macro_calls(ROWS_TABLE, "TAVREL_ROW"):
        row = Row(name, parenthesised(params), first, parenthesised(names))
        if int(arity) != len(row.params) or len(row.names) != len(row.params):
            raise SystemExit("rows.inc: %s: arity %s, %d parameters, %d names"
                             % (name, arity, len(row.params), len(row.names)))
        for fn, (_, kind) in zip(row.functions, ROW_FORMS):
            real = "double *out" if kind == "c_double" else "float *out"
            want = (row.params, real, "size_t n", first)
            if declared.get(fn) != want:
                raise SystemExit("rows.inc: %s: tavrel.h declares %s as %r, not %r"
                                 % (name, fn, declared.get(fn), want))
        rows.append(row)
    return rows


def wrap(head, items, tail, width, indent, cont="", sep=", "):
    """head + items joined by sep + tail, broken after a separator into lines
    of at most width characters; cont ends each broken line (Fortran's &)."""
    lines, line = [], head
    for n, item in enumerate(items):
        piece = item + (sep if n + 1 < len(items) else tail)
        room = width - len(cont) if n + 1 < len(items) else width
        if len(line) + len(piece.rstrip()) > room and line.strip():
            lines.append(line.rstrip() + cont)
            line = indent
        line += piece
    if not items:
        line += tail
    lines.append(line)
    return lines


def comment(prefix, text, width):
    return textwrap.wrap(text, width, initial_indent=prefix, subsequent_indent=prefix)


# ---- C++ ---------------------------------------------------------------------


def cpp_ints(n):
    return ", ".join(["int"] * n)


def cpp_signature(ret, name, fam, extra=()):
    args = ["spin " + a for a in fam.names] + list(extra)
    return wrap(ret + " " + name + "(", args, ") {", CPP_WIDTH, " " * 4)


def cpp_call(prefix, args):
    return wrap("    " + prefix + "(", list(args), ");", CPP_WIDTH, " " * 8)


def cpp_family(fam):
    """The detail:: record of one family's C functions."""
    n = fam.name

    def row(items, tail=","):
        return wrap("    {", items, "}" + tail, CPP_WIDTH, " " * 5)

    out = ["inline constexpr family<%s> %s_family{" % (cpp_ints(fam.arity), n)]
    out += wrap("    ", ['"%s"' % n] + ["::%s_%s" % (n, f) for f in
                                         ("exceeds_limits", "max_factorial", "exact")],
                ",", CPP_WIDTH, " " * 4)
    out += row(["::%s%s" % (n, p) for p, _, _ in PRECISIONS])
    out += row(["::%s_cr%s" % (n, p) for p, _, _ in PRECISIONS])
    for suffix in ("_batch", "_batch_cr"):
        out += row(['"%s"' % suffix] + ["::tavrel_%s%s%s" % (n, suffix, p)
                                        for p, _, _ in PRECISIONS],
                   "};" if suffix == "_batch_cr" else ",")
    if fam.threads:
        for r, table in (("", "fixed"), ("_cr", "cr")):
            out += ["inline constexpr roundings<%s>" % cpp_ints(fam.arity + 1),
                    "    %s_threads_%s{" % (n, table)]
            out += wrap("        ", ["::%s%s_threads%s" % (n, r, p) for p, _, _ in PRECISIONS],
                        "};", CPP_WIDTH, " " * 8)
    return out


def cpp_functions(fam):
    n, rec, args = fam.name, "detail::%s_family" % fam.name, fam.names
    real = "template <class Real = double>"
    out = comment("// ", fam.about, CPP_WIDTH)
    out += [real] + cpp_signature("Real", n, fam)
    out += cpp_call("return %s.value<Real>" % rec, args) + ["}"]
    out += [real] + cpp_signature("Real", n + "_cr", fam)
    out += cpp_call("return %s.value_cr<Real>" % rec, args) + ["}"]
    out += cpp_signature("inline exact", n + "_exact", fam)
    out += cpp_call("return %s.exact" % rec, args) + ["}"]
    out += cpp_signature("inline int", n + "_exceeds_limits", fam)
    out += cpp_call("return %s.exceeds_limits" % rec, args) + ["}"]
    out += cpp_signature("inline int", n + "_max_factorial", fam)
    out += cpp_call("return %s.max_factorial" % rec, args) + ["}"]
    if fam.threads:
        for suffix, table in (("_threads", "fixed"), ("_cr_threads", "cr")):
            out += [real] + cpp_signature("Real", n + suffix, fam, ["int threads"])
            out += cpp_call("return %s.threaded<Real>" % rec,
                            ("detail::%s_threads_%s" % (n, table), "threads") + args) + ["}"]
        out += cpp_signature("inline exact", n + "_exact_threads", fam, ["int threads"])
        out += cpp_call("return %s.exact_threaded" % rec,
                        ("::%s_exact_threads" % n, "threads") + args) + ["}"]
    for suffix in ("_batch", "_batch_cr"):
        method = suffix[1:]
        out += ["template <class Real>",
                "void %s%s(const int *args, std::size_t n, Real *out, int threads = 0) {"
                % (n, suffix),
                "    %s.%s(args, n, out, threads);" % (rec, method), "}",
                "#ifdef TAVREL_HPP_SPAN",
                "template <class Out>",
                "void %s%s(std::span<const int> args, Out &&out, int threads = 0) {"
                % (n, suffix),
                "    %s.%s(args, std::span(out), threads);" % (rec, method), "}",
                "#endif"]
    return out


def cpp_generated(families):
    out = [CPP_BEGIN, "// clang-format off", "namespace detail {", ""]
    for fam in families:
        out += cpp_family(fam)
    out += ["", "} // namespace detail", ""]
    for fam in families:
        out += cpp_functions(fam) + [""]
    out += ["// clang-format on", CPP_END]
    return out


def cpp_rows(rows):
    """Each row as <name>_row<Real> and <name>_row_cr<Real>, over
    detail::make_row's choice of the float or the double C function."""
    out = [ROWS_CPP_BEGIN, "// clang-format off"]
    for row in rows:
        for rounding in ("", "_cr"):
            fns = ["::tavrel_%s_row%s%s" % (row.name, rounding, p) for p in ("_f", "")]
            out += wrap("template <class Real = double> row<Real> %s_row%s("
                        % (row.name, rounding), ["spin " + a for a in row.names], ") {",
                        CPP_WIDTH, " " * 4)
            out += cpp_call("return detail::make_row<Real>", fns + list(row.names)) + ["}"]
    out += ["// clang-format on", CPP_END]
    return out


# ---- Fortran -----------------------------------------------------------------


def f_procedure(kind, result, name, cname, args, decls, imports):
    """One interface body: a function returning result (or a subroutine)."""
    head = ("%s function " % result if kind == "function" else "subroutine ") + name + "("
    lines = wrap("        " + head, list(args), ") bind(c, name='%s')" % cname, FORTRAN_WIDTH,
                 " " * 12, " &")
    lines += wrap("            import :: ", sorted(set(imports), key=imports.index), "",
                  FORTRAN_WIDTH, " " * 12, " &")
    for decl in decls:
        lines += wrap("            " + decl[0], list(decl[1]), "", FORTRAN_WIDTH, " " * 16, " &")
    lines.append("        end %s %s" % (kind, name))
    return lines


def f_scalar(fam, name, kind, extra=()):
    args = list(fam.params) + list(extra)
    return f_procedure("function", "real(%s)" % kind, name, name, args,
                       [("integer(c_int), value :: ", args)], ["c_int", kind])


def f_int(fam, name):
    args = list(fam.params)
    return f_procedure("function", "integer(c_int)", name, name, args,
                       [("integer(c_int), value :: ", args)], ["c_int"])


def f_exact(fam, name, extra=()):
    args = list(fam.params) + list(extra)
    return f_procedure("subroutine", None, name, name, args + ["out"],
                       [("integer(c_int), value :: ", args),
                        ("type(tavrel_exact_t), intent(inout) :: ", ["out"])],
                       ["c_int", "tavrel_exact_t"])


def f_batch(name, kind):
    return f_procedure("function", "integer(c_int)", name, name,
                       ["args", "n", "out", "threads", "first_bad"],
                       [("integer(c_int), intent(in) :: ", ["args(*)"]),
                        ("integer(c_size_t), value :: ", ["n"]),
                        ("real(%s), intent(inout) :: " % kind, ["out(*)"]),
                        ("integer(c_int), value :: ", ["threads"]),
                        ("integer(c_size_t), intent(out) :: ", ["first_bad"])],
                       ["c_int", "c_size_t", kind])


def f_names(fam):
    """Every name the module gives one family, in the order of its interfaces."""
    n = fam.name
    names = [n + r + p for r in ("", "_cr") for p, _, _ in PRECISIONS]
    names += [n + "_exceeds_limits", n + "_max_factorial", n + "_exact"]
    if fam.threads:
        names += [n + r + "_threads" + p for r in ("", "_cr") for p, _, _ in PRECISIONS]
        names += [n + "_exact_threads"]
    names += ["tavrel_%s_batch%s%s" % (n, r, p) for r in ("", "_cr") for p, _, _ in PRECISIONS]
    return names


def f_interfaces(fam):
    n = fam.name
    out = comment("        ! ", fam.about, FORTRAN_WIDTH)
    for r in ("", "_cr"):
        for p, _, kind in PRECISIONS:
            out += f_scalar(fam, n + r + p, kind)
    out += f_int(fam, n + "_exceeds_limits") + f_int(fam, n + "_max_factorial")
    out += f_exact(fam, n + "_exact")
    if fam.threads:
        for r in ("", "_cr"):
            for p, _, kind in PRECISIONS:
                out += f_scalar(fam, n + r + "_threads" + p, kind, ["threads"])
        out += f_exact(fam, n + "_exact_threads", ["threads"])
    for r in ("", "_cr"):
        for p, _, kind in PRECISIONS:
            out += f_batch("tavrel_%s_batch%s%s" % (n, r, p), kind)
    return out


def fortran_generated(families):
    out = [FORTRAN_BEGIN]
    names = [x for fam in families for x in f_names(fam)]
    out += wrap("    public :: ", names, "", FORTRAN_WIDTH, " " * 8, " &")
    out += ["", "    interface"]
    for n, fam in enumerate(families):
        out += ([""] if n else []) + f_interfaces(fam)
    out += ["    end interface", FORTRAN_END]
    return out


def f_row(row, name, kind):
    args = list(row.params)
    return f_procedure("function", "integer(c_long)", name, name, args + ["out", "n", row.first],
                       [("integer(c_int), value :: ", args),
                        ("real(%s), intent(inout) :: " % kind, ["out(*)"]),
                        ("integer(c_size_t), value :: ", ["n"]),
                        ("integer(c_int), intent(out) :: ", [row.first])],
                       ["c_int", "c_long", "c_size_t", kind])


def fortran_rows(rows):
    out = [ROWS_FORTRAN_BEGIN]
    out += wrap("    public :: ", [fn for row in rows for fn in row.functions], "",
                FORTRAN_WIDTH, " " * 8, " &")
    out += ["", "    interface"]
    for row in rows:
        for fn, (_, kind) in zip(row.functions, ROW_FORMS):
            out += f_row(row, fn, kind)
    out += ["    end interface", FORTRAN_END]
    return out


# ---- Files -------------------------------------------------------------------


def replace_between(text, path, begin, end, lines):
    head, sep, rest = text.partition(begin + "\n")
    if not sep:
        raise SystemExit("%s: no line %r" % (path, begin))
    _, sep, tail = rest.partition(end + "\n")
    if not sep:
        raise SystemExit("%s: no line %r" % (path, end))
    return head + "\n".join(lines) + "\n" + tail


def missing_bindings(families):
    """The coefficient functions of tavrel.h that an interface does not name."""
    functions = c_functions(C_HEADER.read_text())
    missing = []
    for path in (CPP_HEADER, FORTRAN_MODULE):
        text = path.read_text()
        for fam in families:
            own = re.compile(r"(?:tavrel_)?%s(?:_\w+)?$" % fam.name)
            others = [f.name for f in families if f.name != fam.name and f.name.startswith(fam.name)]
            for fn in sorted(functions):
                if not own.match(fn) or any(re.match(r"(?:tavrel_)?%s(?:_|$)" % o, fn) for o in others):
                    continue
                if not re.search(r"\b%s\b" % fn, text):
                    missing.append("%s: %s" % (path.name, fn))
    return missing


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--check", action="store_true",
                    help="write nothing; fail if a file is not what would be written")
    opt = ap.parse_args()
    families, rows = read_families(), read_rows()
    parts = {
        CPP_HEADER: ((CPP_BEGIN, CPP_END, cpp_generated(families)),
                     (ROWS_CPP_BEGIN, CPP_END, cpp_rows(rows))),
        FORTRAN_MODULE: ((FORTRAN_BEGIN, FORTRAN_END, fortran_generated(families)),
                         (ROWS_FORTRAN_BEGIN, FORTRAN_END, fortran_rows(rows))),
    }
    stale = False
    for path, generated in parts.items():
        old = text = path.read_text()
        for begin, end, lines in generated:
            text = replace_between(text, path, begin, end, lines)
        if old == text:
            continue
        if opt.check:
            stale = True
            rel = str(path.relative_to(ROOT))
            sys.stdout.writelines(difflib.unified_diff(
                old.splitlines(True), text.splitlines(True), rel, rel + " (generated)"))
        else:
            path.write_text(text)
            print("wrote", path.relative_to(ROOT))
    missing = missing_bindings(families)
    for m in missing:
        print("not bound:", m)
    if stale:
        print("run python3 tools/gen_interfaces.py to write the generated parts")
    return 1 if stale or missing else 0


if __name__ == "__main__":
    sys.exit(main())
