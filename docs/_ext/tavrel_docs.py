"""Sphinx extension of the tavrel site: examples that run when the site is
built, and the package's plain-text doc strings read as reStructuredText.

compiled-example
    A C, C++ or Fortran program, compiled against the installed package's
    header and library and run; its standard output must equal the text
    after the line ``-- output --``.  The page shows the program and that
    output.
command-example
    Shell commands, each on a line of its own after ``$ ``, each followed
    by the output it must print; run with the interpreter's bin directory
    first on PATH, so that ``tavrel`` is the installed command.
build-output
    Python code run at build time whose standard output is reStructuredText
    put in the page (the measured tables).

Any compiler error, non-zero exit or output other than the one written
fails the build.
"""

import contextlib
import io
import os
import re
import subprocess
import sys
import tempfile

from docutils import nodes
from docutils.parsers.rst import Directive, directives
from docutils.statemachine import StringList

OUTPUT_MARK = "-- output --"

# language: (compiler, file suffix, Pygments lexer)
COMPILERS = {
    "c": (os.environ.get("CC", "cc"), ".c", "c"),
    "cpp": (os.environ.get("CXX", "c++"), ".cpp", "cpp"),
    "fortran": (os.environ.get("FC", "gfortran"), ".f90", "fortran"),
}


def _split_output(lines):
    lines = list(lines)
    if OUTPUT_MARK not in lines:
        return lines, None
    at = lines.index(OUTPUT_MARK)
    return lines[:at], lines[at + 1:]


def _strip_blank(lines):
    lines = list(lines)
    while lines and not lines[0].strip():
        lines.pop(0)
    while lines and not lines[-1].strip():
        lines.pop()
    return lines


def _literal(text, language):
    node = nodes.literal_block(text, text)
    node["language"] = language
    return node


def _caption(text):
    para = nodes.paragraph()
    para += nodes.emphasis(text, text)
    return para


class CompiledExample(Directive):
    """A program in C, C++ or Fortran that is built and run with the site."""

    required_arguments = 1  # c, cpp or fortran
    has_content = True
    option_spec = {"flags": directives.unchanged}

    def run(self):
        language = self.arguments[0]
        if language not in COMPILERS:
            raise self.error("compiled-example: unknown language %r" % language)
        compiler, suffix, lexer = COMPILERS[language]
        source, expected = _split_output(self.content)
        source = _strip_blank(source)
        if expected is None:
            raise self.error("compiled-example: no '%s' line" % OUTPUT_MARK)
        expected = _strip_blank(expected)
        import tavrel

        include, libdir = tavrel.get_include(), os.path.dirname(tavrel.get_library())
        with tempfile.TemporaryDirectory() as tmp:
            src = os.path.join(tmp, "example" + suffix)
            with open(src, "w") as f:
                f.write("\n".join(source) + "\n")
            exe = os.path.join(tmp, "example")
            cmd = [compiler, src, "-I", include, "-o", exe]
            cmd += (self.options.get("flags") or "").split()
            # As the package's users link it: -ltavrel from its directory.
            cmd += ["-L", libdir, "-ltavrel", "-Wl,-rpath," + libdir]
            if language == "fortran":
                # The module tavrel is compiled with the program; its .mod
                # file is written beside the objects.
                cmd[1:1] = ["-J", tmp, os.path.join(include, "tavrel.f90")]
            built = subprocess.run(cmd, cwd=tmp, capture_output=True, text=True)
            if built.returncode != 0:
                raise self.error("compiled-example: %s failed:\n%s%s" % (
                    " ".join(cmd), built.stdout, built.stderr))
            ran = subprocess.run([exe], cwd=tmp, capture_output=True, text=True, timeout=60)
        got = ran.stdout.rstrip("\n").split("\n") if ran.stdout else []
        if ran.returncode != 0 or got != expected:
            raise self.error("compiled-example: exit status %d, output\n%s\nexpected\n%s\n%s" % (
                ran.returncode, "\n".join(got), "\n".join(expected), ran.stderr))
        return [_literal("\n".join(source), lexer), _caption("Output:"),
                _literal("\n".join(got), "text")]


class CommandExample(Directive):
    """A console session of the tavrel command, run with the site."""

    has_content = True

    def run(self):
        bindir = os.path.dirname(sys.executable)
        env = dict(os.environ, PATH=bindir + os.pathsep + os.environ.get("PATH", ""))
        session = _strip_blank(self.content)
        commands, expected = [], []
        for line in session:
            if line.startswith("$ "):
                commands.append(line[2:])
                expected.append([])
            elif commands:
                expected[-1].append(line)
            else:
                raise self.error("command-example: output before the first '$ ' line")
        for cmd, want in zip(commands, expected):
            ran = subprocess.run(cmd, shell=True, env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True, timeout=60)
            got = ran.stdout.rstrip("\n").split("\n")
            if got != _strip_blank(want):
                raise self.error("command-example: %r printed\n%s\nexpected\n%s" % (
                    cmd, "\n".join(got), "\n".join(want)))
        return [_literal("\n".join(session), "console")]


class BuildOutput(Directive):
    """reStructuredText printed by Python code at build time."""

    has_content = True

    def run(self):
        out = io.StringIO()
        here = os.path.dirname(self.state.document.current_source)
        namespace = {"__name__": "build_output", "DOCDIR": here}
        try:
            with contextlib.redirect_stdout(out):
                exec(compile("\n".join(self.content), "<build-output>", "exec"), namespace)
        except Exception as e:  # noqa: BLE001 - any failure fails the page
            raise self.error("build-output: %s: %s" % (type(e).__name__, e))
        container = nodes.container()
        self.state.nested_parse(StringList(out.getvalue().split("\n"), "<build-output>"),
                                self.content_offset, container)
        return container.children


# --- the doc strings ----------------------------------------------------------
#
# tavrel's doc strings are written for help(): plain text in numpydoc
# sections, formulas in indented blocks, and characters such as |m| and
# (-1)**m that reStructuredText would read as markup.  Before napoleon turns
# the sections into fields, indented blocks that follow a blank line become
# literal blocks and the markup characters of the prose are escaped.

_MARKUP = re.compile(r"([*|\\])")
_TRAILING_UNDERSCORE = re.compile(r"(\w)_(?=$|[\s.,;:)\]])")
# Markup a doc string means: inline literals and interpreted text (roles).
_INTENDED = re.compile(r"(``.+?``|(?::[\w:.-]+:)?`[^`]+`_?)")


def _escape(line):
    parts = _INTENDED.split(line)
    for i in range(0, len(parts), 2):  # the text between the intended markup
        parts[i] = _TRAILING_UNDERSCORE.sub(r"\1\\_", _MARKUP.sub(r"\\\1", parts[i]))
    return "".join(parts)


def plain_docstring(lines):
    """The lines of a help() doc string as reStructuredText (in place)."""
    out = []
    in_literal = in_doctest = False
    prev_blank, prev_indented, prev_text = True, False, ""
    for line in lines:
        blank = not line.strip()
        indented = line[:1].isspace() and not blank
        if blank:
            in_doctest = False
        elif line.lstrip().startswith(">>>"):
            in_doctest = True
        if in_literal and not blank and not indented:
            in_literal = False
        if indented and prev_blank and not prev_indented and not in_doctest and not in_literal:
            # A formula or a table under a paragraph: shown as written (a
            # paragraph ending in "::" already says so).
            if not prev_text.endswith("::"):
                out.extend(["::", ""])
            in_literal = True
        if in_literal or in_doctest or blank:
            out.append(line)
        else:
            out.append(_escape(line))
        if not blank:
            prev_indented, prev_text = indented, line.rstrip()
        prev_blank = blank
    lines[:] = out


def _process_docstring(app, what, name, obj, options, lines):
    if name.startswith("tavrel") and what in ("function", "method", "class", "module"):
        plain_docstring(lines)


def setup(app):
    app.add_directive("compiled-example", CompiledExample)
    app.add_directive("command-example", CommandExample)
    app.add_directive("build-output", BuildOutput)
    # Before napoleon (priority 500), which reads the sections.
    app.connect("autodoc-process-docstring", _process_docstring, priority=400)
    return {"version": "1", "parallel_read_safe": True, "parallel_write_safe": True}
