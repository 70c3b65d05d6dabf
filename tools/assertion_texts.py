#!/usr/bin/env python3
"""The assertion texts of the C++ sources, and a check that formatting keeps them.

An invariant check QUOR_ASSERT(cond, module) reports the condition as the
preprocessor spells it (#cond), so the layout of the condition is part of the
message: "m_weight>=0" is not "m_weight >= 0". This script lists every check
with the text, the module and, where the line is given (QUOR_ASSERT_LINE),
the line its message names:

    tools/assertion_texts.py list [ROOT]
        one line per check: file:line, text, module, named line or "-"
    tools/assertion_texts.py check [--clang-format PROGRAM] [ROOT]
        formats every C++ source of ROOT with the project's .clang-format (to
        standard output; no file is changed) and compares the checks of each
        file before and after; prints the checks whose text, module or named
        line formatting would change and exits with 1 when there is one.
        Exits with 77 (the test's skip status) when clang-format is missing.

A check whose condition the formatter respells gives its text explicitly:
QUOR_ASSERT_TEXT(cond, "text", module), or QUOR_ASSERT_TEXT_LINE(cond, "text",
module, line) when its line is named too (see src/assertion.h).
"""

import os
import re
import shutil
import subprocess
import sys

# The C++ sources the project owns (the formatter's scope as well).
SOURCE_DIRS = ["src", "include", "mathtool", "graph", "svg", "tests", "python", "fuzz", "bench", "tools",
               "examples", "js/src"]
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
# The version the style file is written for (`make format` uses the same).
CLANG_FORMAT_NAMES = ["clang-format-14", "clang-format"]

CALL = re.compile(r"\b(QUOR_ASSERT(?:_LINE|_TEXT|_TEXT_LINE)?)\s*\(")
STRING_CONSTANT = re.compile(r'\b(?:const\s+)?char\s*\*?\s*const\s+(\w+)\s*=\s*"([^"]*)"\s*;|'
                             r'\bconstexpr\s+(?:const\s+)?char\s+(\w+)\s*\[\s*\]\s*=\s*"([^"]*)"\s*;')


def source_files(root):
    out = []
    for d in SOURCE_DIRS:
        top = os.path.join(root, d)
        for dirpath, dirnames, filenames in os.walk(top):
            dirnames.sort()
            for name in sorted(filenames):
                if name.endswith(SOURCE_SUFFIXES):
                    out.append(os.path.relpath(os.path.join(dirpath, name), root))
    return out


def strip_comments(text):
    """Comments become blanks (newlines kept, so line numbers stay), literals stay."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c == "/" and i + 1 < n and text[i + 1] == "/":
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" ")
            i = j
        elif c == "/" and i + 1 < n and text[i + 1] == "*":
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(" " + "\n" * text.count("\n", i, j))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def split_arguments(text, start):
    """The arguments of a macro call whose '(' ends just before start, split as
    the preprocessor splits them (only parentheses nest), and the index after ')'."""
    args, depth, i, begin = [], 0, start, start
    while i < len(text):
        c = text[i]
        if c in "\"'":
            j = i + 1
            while j < len(text) and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            continue
        if c == "(":
            depth += 1
        elif c == ")":
            if depth == 0:
                args.append(text[begin:i])
                return args, i + 1
            depth -= 1
        elif c == "," and depth == 0:
            args.append(text[begin:i])
            begin = i + 1
        i += 1
    raise ValueError("unterminated macro call")


def stringified(arg):
    """#arg: the argument's tokens with each run of white space between them as one blank."""
    return re.sub(r"\s+", " ", arg.strip())


def string_literal(arg):
    m = re.fullmatch(r'\s*"((?:[^"\\]|\\.)*)"\s*', arg)
    return m.group(1) if m else None


def checks_of(text):
    """(text, module, named line or None) of every check in the source text, in order."""
    code = strip_comments(text)
    constants = {}
    for m in STRING_CONSTANT.finditer(code):
        if m.group(1):
            constants[m.group(1)] = m.group(2)
        else:
            constants[m.group(3)] = m.group(4)
    out = []
    for m in CALL.finditer(code):
        name = m.group(1)
        # The macro definitions themselves are not checks.
        line_start = code.rfind("\n", 0, m.start()) + 1
        if code[line_start:m.start()].strip().startswith("#"):
            continue
        args, _ = split_arguments(code, m.end())
        line = code.count("\n", 0, m.start()) + 1
        given_text = name.startswith("QUOR_ASSERT_TEXT")
        # Argument positions: condition, [text,] module, [line].
        want = 2 + given_text + name.endswith("_LINE")
        if len(args) != want:
            raise ValueError(f"line {line}: {name} takes {want} arguments, found {len(args)}")
        if given_text:
            cond_text = string_literal(args[1])
            if cond_text is None:
                raise ValueError(f"line {line}: the text of {name} must be a string literal")
            # The text given must spell the condition (white space aside).
            if re.sub(r"\s", "", cond_text) != re.sub(r"\s", "", args[0]):
                raise ValueError(f"line {line}: text \"{cond_text}\" does not spell {stringified(args[0])}")
        else:
            cond_text = stringified(args[0])
        module_arg = args[1 + given_text]
        module = string_literal(module_arg)
        if module is None:
            module = constants.get(module_arg.strip(), "?" + module_arg.strip())
        named = args[-1].strip() if name.endswith("_LINE") else None
        out.append((line, cond_text, module, named))
    return out


def find_clang_format(given):
    if given:
        return given if shutil.which(given) else None
    for name in CLANG_FORMAT_NAMES:
        if shutil.which(name):
            return name
    return None


def main(argv):
    args = argv[1:]
    clang_format = None
    if "--clang-format" in args:
        k = args.index("--clang-format")
        clang_format = args[k + 1]
        del args[k:k + 2]
    if not args or args[0] not in ("list", "check"):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    command = args[0]
    root = os.path.abspath(args[1] if len(args) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    files = source_files(root)
    if command == "list":
        for f in files:
            with open(os.path.join(root, f), encoding="utf-8") as fh:
                for line, text, module, named in checks_of(fh.read()):
                    print(f"{f}:{line}\t\"{text}\"\t{module}\t{named or '-'}")
        return 0

    program = find_clang_format(clang_format)
    if program is None:
        print("assertion texts: clang-format not found, check skipped")
        return 77
    changed, total = 0, 0
    for f in files:
        path = os.path.join(root, f)
        with open(path, encoding="utf-8") as fh:
            before = fh.read()
        if not CALL.search(before):
            continue
        formatted = subprocess.run([program, "--style=file", "--assume-filename=" + path], input=before,
                                   capture_output=True, text=True, cwd=root, check=True).stdout
        old = [c[1:] for c in checks_of(before)]
        new = [c[1:] for c in checks_of(formatted)]
        total += len(old)
        if old == new:
            continue
        lines = [c[0] for c in checks_of(before)]
        for k in range(max(len(old), len(new))):
            a = old[k] if k < len(old) else None
            b = new[k] if k < len(new) else None
            if a != b:
                changed += 1
                where = f"{f}:{lines[k]}" if k < len(lines) else f
                print(f"{where}: formatting changes {a} into {b}")
    if changed:
        print(f"assertion texts: {changed} of {total} checks would change under {program}; "
              "give their text with QUOR_ASSERT_TEXT(cond, \"text\", module)")
        return 1
    print(f"assertion texts: {total} checks in {len(files)} files keep text, module and line under {program}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
