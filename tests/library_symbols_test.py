#!/usr/bin/env python3
"""The installed library's symbols are all in quor2d's namespace.

A program that links libquor2d.a must not meet one of our names in the
global namespace (or any namespace but quor2d::), where its own names could
clash with ours. This test lists every symbol the archive defines (`nm
--defined-only`) and fails on each one that is ours and outside quor2d::.

Not ours: instantiations and inline functions of the standard library,
CGAL, Boost and GMP (whatever their template arguments), and what the
compiler emits itself (local labels, static initialisers, personality
references, sanitizer tables). Names are judged by their mangled form:
the outermost namespace of the entity (after typeinfo/vtable/guard/thunk
prefixes, and the enclosing function of a local entity) decides. A
symbol that is not mangled is a C name: ours unless the compiler made it.

Usage: library_symbols_test.py LIBRARY [--nm NM]
Exit 77 (skipped) when nm is missing.
"""
import argparse
import re
import shutil
import subprocess
import sys

SKIP = 77

# Outermost namespaces that are not ours.
FOREIGN_NAMESPACES = {"std", "__gnu_cxx", "__cxxabiv1", "CGAL", "boost", "Eigen", "mpfr"}
# Global names of GMP's C++ layer (gmpxx templates and the C structs they wrap).
FOREIGN_GLOBAL_PREFIXES = ("__gmp", "__mpz", "__mpq", "__mpf", "__mpfr")
# Standard library abbreviations (St is std::, the others are std types).
STD_ABBREVIATIONS = ("St", "Sa", "Sb", "Ss", "Si", "So", "Sd")
# Unmangled names the compiler makes, besides those with a dot or a dollar
# sign and those beginning with two underscores: static initialisers and
# exception tables.
COMPILER_C_NAME = re.compile(r"^(_GLOBAL__|GCC_except_table)")


def outer_namespace(mangled):
    """The outermost scope of a mangled C++ name ('' for the global one), or
    None when the entity is a builtin type (the typeinfo of int, say)."""
    s = mangled[2:]  # after _Z
    special = False
    # Special names: typeinfo, typeinfo name, vtable, VTT, construction
    # vtable, TLS init and wrapper, guard variable, thunks.
    while True:
        if s.startswith(("TV", "TI", "TS", "TT", "TH", "TW", "TC", "GV", "GR")):
            s, special = s[2:], True
        elif s.startswith(("Th", "Tv", "Tc")):
            # Call offsets: h <number> _ or v <number> _ <number> _; a
            # covariant thunk (Tc) has two.
            offsets = 2 if s.startswith("Tc") else 1
            s = s[2:] if s.startswith("Tc") else s[1:]
            for _ in range(offsets):
                kind, s = s[0], s[1:]
                s = s[s.index("_") + 1:]
                if kind == "v":
                    s = s[s.index("_") + 1:]
        else:
            break
    # Pointer, reference and qualifier prefixes of a type (typeinfo of T*).
    if special:
        s = s.lstrip("PRKVOr")
        if re.match(r"^(D[a-z]|[a-z])$", s):
            return None  # a builtin type
        if s[:1] in ("F", "A", "M"):
            # The typeinfo of a function, array or member pointer type (the
            # sanitizers' checks emit them): a type made of others, no name.
            return None
    # A local entity: the enclosing function's name decides.
    while s.startswith("Z"):
        s = s[1:]
    if s.startswith("N"):
        s = s[1:].lstrip("rVK")
        if s[:1] in ("R", "O"):
            s = s[1:]
    if s.startswith("L"):  # internal linkage
        s = s[1:]
    if s.startswith(STD_ABBREVIATIONS):
        return "std"
    m = re.match(r"(\d+)", s)
    if m:
        digits = m.group(1)
        name = s[len(digits):len(digits) + int(digits)]
        return "(anonymous)" if name.startswith("_GLOBAL__N") else name
    return ""  # an operator or another name of the global namespace


def ours_outside(mangled):
    """True when a defined symbol is ours and not in quor2d::."""
    if not mangled.startswith("_Z"):
        # A C name of ours is a plain identifier: what has a dot or a dollar
        # sign in it (local labels, string constants, personality references,
        # sanitizer tables) the compiler made, and names that begin with two
        # underscores are the implementation's.
        if "." in mangled or "$" in mangled or mangled.startswith("__"):
            return False
        return not COMPILER_C_NAME.match(mangled)
    scope = outer_namespace(mangled)
    if scope is None or scope == "quor2d" or scope in FOREIGN_NAMESPACES:
        return False
    if scope.startswith(FOREIGN_GLOBAL_PREFIXES):
        return False
    # gmpxx's global function and operator templates (cmp, sgn, operator*,
    # ...) instantiated on its own expression types, as CGAL's exact numbers
    # use them.
    if re.search(r"\d+__(gmp_expr|mp[qzf]_struct)", mangled):
        return False
    return True


# The classification on names of every kind: (mangled name, ours outside quor2d::).
KNOWN = [
    ("_ZN6quor2d6detail9c_polygon7destroyEv", False),       # member function
    ("_ZNK6quor2d6detail5c_ply7getHeadEv", False),           # const member
    ("_ZN6quor2d6detail12_GLOBAL__N_13fooEv", False),        # anonymous namespace inside
    ("_ZZN6quor2d6detail1fEvE7counter", False),              # local static
    ("_ZGVZN6quor2d6detail1fEvE7counter", False),            # its guard variable
    ("_ZTVN6quor2d6detail6ES_PAE", False),                   # vtable
    ("_ZTIPKN6quor2d6detail5c_plyE", False),                 # typeinfo of a pointer
    ("_ZThn8_N6quor2d6detail1AD1Ev", False),                 # non-virtual thunk
    ("_ZTv0_n24_N6quor2d6detail1AD1Ev", False),              # virtual thunk
    ("_ZTchn8_h16_N6quor2d6detail1A5cloneEv", False),        # covariant thunk
    ("_ZTHN6quor2d6detail5stampE", False),                   # TLS init
    ("_ZNSt6vectorIN6quor2d6detail1AESaIS2_EE9push_backERKS2_", False),  # std instantiation
    ("_ZSt4sortIPiEvT_S1_", False),
    ("_ZN4CGAL11Interval_ntILb0EEC2Ed", False),
    ("_Z3cmpIA1_12__mpq_structS1_EiRK10__gmp_exprIT_T0_E", False),  # gmpxx
    ("_ZTIi", False), ("_ZTIFvPvE", False),                  # builtin and function types
    ("MinRatio", True), ("main", True),                       # C names
    (".LC0", False), ("DW.ref.__gxx_personality_v0", False), ("_GLOBAL__sub_I_api.cpp", False),
    ("__unnamed_1", False), ("GCC_except_table12", False),
    ("_Z10checkInputR9c_polygon", True),                       # global function
    ("_ZL7helperv", True),                                     # static global function
    ("_ZN12_GLOBAL__N_13fooEv", True),                         # global anonymous namespace
    ("_ZN5graph5GraphD2Ev", True),                             # another namespace of ours
    ("_ZTV9c_polygon", True), ("_ZTI5c_ply", True),            # vtable, typeinfo of a global class
    ("_ZZ4mainE1x", True), ("_ZlsRSoRK5c_ply", True),          # local of a global function, global operator
    ("_ZTv0_n24_N5c_plyD1Ev", True),
]


def self_check():
    wrong = [(name, want) for name, want in KNOWN if ours_outside(name) != want]
    for name, want in wrong:
        print("library_symbols: misjudged %s (ours outside quor2d: %s expected)" % (name, want))
    return not wrong


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("library")
    ap.add_argument("--nm", default="nm")
    args = ap.parse_args()
    if not self_check():
        return 1
    nm = shutil.which(args.nm)
    if nm is None:
        print("library_symbols: skipped: nm not found (install binutils)")
        return SKIP
    out = subprocess.run([nm, "--defined-only", "-P", args.library], check=True,
                         stdout=subprocess.PIPE, universal_newlines=True).stdout
    symbols = set()
    for line in out.splitlines():
        parts = line.split()
        # Member headers of the archive end with ':' ("lib.a[file.o]:").
        if len(parts) >= 2 and not parts[0].endswith(":"):
            name = parts[0]
            # A clone of a function (name.cold, name.isra.0) counts as the function.
            if name.startswith("_Z"):
                name = name.split(".", 1)[0]
            symbols.add(name)
    if not symbols:
        print("library_symbols: no symbols found in %s" % args.library)
        return 1
    bad = sorted(s for s in symbols if ours_outside(s))
    if bad:
        shown = bad
        demangler = shutil.which("c++filt")
        if demangler:
            shown = subprocess.run([demangler], input="\n".join(bad), stdout=subprocess.PIPE,
                                   universal_newlines=True, check=True).stdout.splitlines()
        print("library_symbols: %d symbols of ours outside namespace quor2d in %s:" % (len(bad), args.library))
        for mangled, text in zip(bad, shown):
            print("  %s  (%s)" % (text, mangled))
        return 1
    print("library_symbols: %d symbols, none of ours outside namespace quor2d" % len(symbols))
    return 0


if __name__ == "__main__":
    sys.exit(main())
