"""Sphinx configuration of the tavrel site (build: bash docs/build.sh)."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "_ext"))

import tavrel  # noqa: E402  - the installed package, which autodoc reads

project = "tavrel"
author = "the tavrel authors"
copyright = "the tavrel authors"
release = version = tavrel.__version__

extensions = [
    "sphinx.ext.autodoc",
    "sphinx.ext.napoleon",
    "sphinx.ext.doctest",
    "sphinx.ext.mathjax",
    "myst_parser",
    "matplotlib.sphinxext.plot_directive",
    "tavrel_docs",
]

source_suffix = {".rst": "restructuredtext", ".md": "markdown"}
root_doc = "index"
exclude_patterns = ["_build"]
nitpicky = False

# The doc strings are numpydoc.
napoleon_google_docstring = False
napoleon_numpy_docstring = True
napoleon_use_rtype = False
# "j1, j2, j3 : int" stays one entry, as written.
napoleon_use_param = False
autodoc_member_order = "bysource"
autodoc_typehints = "none"

# Every example runs: the doctest builder (second half of docs/build.sh) runs
# the >>> blocks of every page, the API's doc strings included.
doctest_global_setup = """
import tavrel
"""
doctest_test_doctest_blocks = "default"

# Pictures drawn by the build from the library.
plot_include_source = False
plot_html_show_source_link = False
plot_html_show_formats = False
plot_formats = [("png", 110)]
plot_rcparams = {"figure.figsize": (7.0, 4.2), "font.size": 10}

myst_heading_anchors = 3

html_theme = "alabaster"
html_title = "tavrel %s" % release
html_theme_options = {
    "description": "exact angular-momentum coupling coefficients",
    "fixed_sidebar": True,
    "page_width": "1240px",
    "sidebar_width": "230px",
    "body_max_width": "none",
}
html_static_path = []
