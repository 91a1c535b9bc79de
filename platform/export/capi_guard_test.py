#!/usr/bin/env python3
"""Checks that no exception can leave a C function of the libraries, and that every handle a C
function is given is reached through the checked cast.

Usage: capi_guard_test.py NM --library LIB... --source FILE... [--header FILE...]

Every function defined with C linkage in a source file must run its work behind an entry guard:
its body is one call of a guard (`guarded`, `quietly`, `quietlyInAnyProcess`, `runAsync`,
`startAsync`, or a helper of the same file whose every body passes this rule), whose arguments are plain names, literals, `&name`
or lambdas, so that nothing runs before the guard. Leading `if (...) return ...;` checks may
precede it when they only compare names and literals, and so may `using` declarations and static
assertions; a body may also just return such a plain value. Function-like macros of the given
files are expanded, so that the functions they define are checked as well. Every C function that
the given shared libraries export must be among those checked: one that the scan cannot see fails
the check too.

A parameter whose type is a handle of the given C headers (an opaque struct or an alias of one) is
used only through the checked cast (`requireHandle`, `optionalHandle`, `handleOrNull`, `errorAs`;
a list of handles through `requireHandles`), compared as a pointer, or handed to a helper of the
same file that keeps to this rule: C hands over `void *`, so a handle of any class may arrive.
"""

import argparse
import re
import subprocess
import sys

CORE_GUARDS = {"guarded", "quietly", "quietlyInAnyProcess", "runAsync", "startAsync"}
PAIRS = {"(": ")", "[": "]", "{": "}"}


def blank(text):
    """`text` with every character but line breaks replaced by a space."""
    return re.sub(r"[^\n]", " ", text)


def strip(text):
    """The text with comments and the contents of string and character literals blanked: every
    character keeps its place."""
    out = []
    i, n = 0, len(text)
    while i < n:
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2) + 2
        elif text[i] in "\"'" and not (text[i] == "'" and i > 0 and text[i - 1].isalnum()):
            end = i + 1
            while text[end] != text[i]:
                end += 2 if text[end] == "\\" else 1
            out.append(text[i] + blank(text[i + 1:end]) + text[i])
            i = end + 1
            continue
        else:
            out.append(text[i])
            i += 1
            continue
        out.append(blank(text[i:end]))
        i = end
    return "".join(out)


def closing(text, at):
    """The index of the bracket that closes the one at `at`."""
    stack = []
    for j in range(at, len(text)):
        if text[j] in PAIRS:
            stack.append(PAIRS[text[j]])
        elif text[j] in ")]}":
            if not stack or stack.pop() != text[j]:
                raise ValueError("unbalanced brackets")
            if not stack:
                return j
    raise ValueError("unclosed bracket")


def split_arguments(text):
    """The top-level comma-separated parts of `text`."""
    parts, depth, start = [], 0, 0
    for j, c in enumerate(text):
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == "," and depth == 0:
            parts.append(text[start:j].strip())
            start = j + 1
    last = text[start:].strip()
    return parts + [last] if last or parts else parts


def directives(text):
    """The text without preprocessor lines, and the function-like macros it defines."""
    macros, kept = {}, []
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.lstrip().startswith("#"):
            directive = line
            while directive.endswith("\\") and i + 1 < len(lines):
                i += 1
                directive = directive[:-1] + "\n" + lines[i]
                kept.append(blank(lines[i - 1]))
            kept.append(blank(lines[i]))
            found = re.match(r"\s*#\s*define\s+(\w+)\(([^)]*)\)(.*)", directive, re.S)
            if found:
                macros[found.group(1)] = ([p.strip() for p in found.group(2).split(",")], found.group(3))
        else:
            kept.append(line)
        i += 1
    return "\n".join(kept), macros


def expand(text, macros, depth=0):
    """`text` with the invocations of `macros` replaced by their bodies, recursively."""
    if depth > 8 or not macros:
        return text
    pattern = re.compile(r"\b(" + "|".join(map(re.escape, macros)) + r")\s*\(")
    out, at = [], 0
    for found in pattern.finditer(text):
        if found.start() < at:
            continue
        params, body = macros[found.group(1)]
        end = closing(text, found.end() - 1)
        arguments = split_arguments(text[found.end():end])
        for param, argument in zip(params, arguments):
            body = re.sub(r"(?<!#)#(?!#)\s*" + re.escape(param) + r"\b", '""', body)
            body = re.sub(r"\b" + re.escape(param) + r"\b", lambda _m, a=argument: a, body)
        body = re.sub(r"\s*##\s*", "", body)
        out.append(text[at:found.start()])
        out.append(" " + expand(body, macros, depth + 1).replace("\n", " ") + " ")
        out.append("\n" * text.count("\n", found.start(), end))  # later lines keep their numbers
        at = end + 1
    out.append(text[at:])
    return "".join(out)


def c_linkage_regions(text):
    """The (start, end) spans of text with C linkage: extern "C" blocks and single declarations."""
    regions = []
    for found in re.finditer(r"\bextern\s*\"\s*\"\s*", text):
        if text.startswith("{", found.end()):
            regions.append((found.end() + 1, closing(text, found.end())))
        else:
            brace = text.find("{", found.end())
            semicolon = text.find(";", found.end())
            if brace >= 0 and (semicolon < 0 or brace < semicolon):
                regions.append((found.end(), closing(text, brace) + 1))
    return regions


def definitions(region):
    """(name, head, offset of the body, body) of each function defined at the top level of `region`."""
    found, start, i = [], 0, 0
    while i < len(region):
        c = region[i]
        if c in "([":
            i = closing(region, i) + 1
        elif c == ";":
            start = i = i + 1
        elif c == "{":
            end = closing(region, i)
            head = " ".join(region[start:i].split())
            is_type = re.match(r"(struct|class|union|enum|namespace)\b", head)
            if re.search(r"\)\s*(noexcept|const)?\s*$", head) and not is_type and "=" not in head.split("(")[0]:
                name = re.search(r"(\w+)\s*\(", head)
                if name is None:
                    raise ValueError("cannot read the function head: " + head)
                found.append((name.group(1), head, i + 1, region[i + 1:end]))
            start = i = end + 1
        else:
            i += 1
    return found


def plain_check(condition, result):
    """Whether a leading check only compares names and literals: nothing in it can raise."""
    return all(re.fullmatch(r"[\w\s:!<>=&|()\-+]*", part) and not re.search(r"\w\s*\(", part) and "->" not in part
               for part in (condition, result))


def plain_argument(argument):
    """Whether evaluating a guard's argument cannot raise: a name, a literal or a lambda."""
    if re.fullmatch(r"&?\s*[\w:]+|-?[\w.]+|\"\s*\"|static_cast<[\w\s:*&]+>\(\s*[\w:]+\s*\)", argument):
        return True
    lam = re.fullmatch(r"\[[\w\s&=,]*\]\s*(\(.*?\))?\s*(mutable)?\s*(noexcept)?\s*(->\s*[\w:<>*&\s]+?)?\s*(\{.*\})",
                       argument, re.S)
    return bool(lam) and closing(lam.group(5), 0) == len(lam.group(5)) - 1


def problem(body, guards):
    """Why `body` does not run behind a guard, or None when it does."""
    rest = " ".join(body.split())
    while True:
        if rest.startswith("if ("):
            end = closing(rest, 3)
            tail = re.match(r"\s*return\b([^;]*);\s*", rest[end + 1:])
            if tail and plain_check(rest[4:end], tail.group(1)):
                rest = rest[end + 1 + tail.end():]
                continue
            break
        declaration = re.match(r"(using\s[^;]*|static_assert\s*(\(.*?\)));\s*", rest)
        if declaration and (not declaration.group(2) or closing(rest, rest.index("(")) + 1 == declaration.end(1)):
            rest = rest[declaration.end():]
            continue
        break
    constant = re.fullmatch(r"return\b([^;]*);\s*", rest)
    if constant and plain_check("", constant.group(1)):
        return None
    call = re.match(r"(return\s+)?((?:\w+::)*(\w+))\s*(<[^;{}()]*>)?\s*\(", rest)
    if not call:
        return "does not go through an entry guard: " + rest[:100]
    if call.group(3) in ("if", "for", "while", "switch", "return", "try", "do"):
        return "does not go through an entry guard: " + rest[:100]
    if call.group(3) not in guards:
        return "calls " + call.group(2) + ", which is not an entry guard"
    end = closing(rest, call.end() - 1)
    if rest[end + 1:].strip() != ";":
        return "does more than call " + call.group(3) + ": " + rest[end + 1:end + 80]
    for argument in split_arguments(rest[call.end():end]):
        if not plain_argument(argument):
            return "evaluates an argument of " + call.group(3) + " outside it: " + argument[:80]
    return None


def handles_declared(text):
    """The handle types that a C header declares: opaque structs, and the aliases of handle types."""
    names = set(re.findall(r"\btypedef\s+struct\s+(\w+)\s+\1\s*;", text))
    for alias in re.finditer(r"\btypedef\s+(\w+)\s+(\w+)\s*;", text):
        if alias.group(1) in names:
            names.add(alias.group(2))
    return names


def handle_parameters(head):
    """(type, name, is a list) of each parameter of the function head that is a handle or a list of
    handles; out-parameters (`H **`) are not handed in."""
    params = head[head.index("(", re.search(r"(\w+)\s*\(", head).start()) + 1:head.rindex(")")]
    found = []
    for param in split_arguments(params):
        shape = re.fullmatch(r"(?:const\s+)?(\w+)\s*\*\s*(const\s*\*\s*)?(\w+)", param.strip())
        if shape:
            found.append((shape.group(1), shape.group(3), bool(shape.group(2))))
    return found


def helper_definitions(text, name):
    """(parameter list, body) of every definition of the function `name` anywhere in `text`."""
    found = []
    for call in re.finditer(r"\b" + re.escape(name) + r"\s*\(", text):
        before = text[:call.start()].rstrip()
        if not before or not re.search(r"[\w>*&]$", before) or re.search(r"\b(return|new|else|throw)$", before):
            continue
        end = closing(text, call.end() - 1)
        trailer = re.match(r"[^;{}()=]*\{", text[end + 1:])
        if trailer:
            brace = end + 1 + trailer.end() - 1
            found.append((text[call.end():end], text[brace + 1:closing(text, brace)]))
    return found


def handed_to_helper(text, body, use, is_list, handle_types, seen):
    """Whether the handle at `use` is an argument of a helper of the same file that reaches the
    parameter only through the checked cast."""
    depth, at = 0, use.start() - 1
    index = 0
    while at >= 0:
        c = body[at]
        if c in ")]}":
            depth += 1
        elif c in "([{":
            if depth == 0:
                break
            depth -= 1
        elif c == "," and depth == 0:
            index += 1
        at -= 1
    if at < 0 or body[at] != "(":
        return False
    end = closing(body, at)
    argument = split_arguments(body[at + 1:end])[index] if index < len(split_arguments(body[at + 1:end])) else ""
    if argument != use.group(0):
        return False
    helper = re.search(r"(\w+)\s*(<[^;{}()]*>)?\s*$", body[:at])
    if not helper or helper.group(1) in seen:
        return False
    definitions_found = helper_definitions(text, helper.group(1))
    if not definitions_found:
        return False
    for params, helper_body in definitions_found:
        parts = split_arguments(params)
        parameter = handle_parameters("f(" + parts[index] + ")") if index < len(parts) else []
        if len(parameter) != 1 or parameter[0][2] != is_list:
            return False
        if unchecked_uses(parameter[0][1], is_list, helper_body, handle_types, text, seen | {helper.group(1)}):
            return False
    return True


def unchecked_handle(head, body, handle_types, text="", seen=frozenset()):
    """Why a handle that the function is given is used without the checked cast, or None: a handle
    is reached only as the first argument of requireHandle, optionalHandle, handleOrNull or
    errorAs (or handed to a helper of the same file that does so), a list of handles only as that of
    requireHandles; comparing the pointer reaches nothing."""
    for kind, name, is_list in handle_parameters(head):
        why = unchecked_uses(name, is_list, body, handle_types, text, seen) if kind in handle_types else None
        if why:
            return why
    return None


def unchecked_uses(name, is_list, body, handle_types, text, seen):
    """Why the handle (or list of handles) `name` is used in `body` without the checked cast."""
    casts = r"requireHandles" if is_list else r"(?:requireHandle|optionalHandle|handleOrNull|errorAs\s*<[^;{}()]*>)"
    for use in re.finditer(r"(?<![\w.>:])" + re.escape(name) + r"\b(?!\s*::)", body):
        compared = re.match(r"\s*[!=]=", body[use.end():]) or re.search(r"[!=]=\s*$", body[:use.start()])
        if compared or re.search(r"\b" + casts + r"\s*\(\s*$", body[:use.start()]):
            continue
        if handed_to_helper(text, body, use, is_list, handle_types, seen):
            continue
        return "uses the handle " + name + " without the checked cast: " + " ".join(
            body[max(0, use.start() - 40):use.end() + 40].split())
    return None


class Guards:
    """The core guards and the helpers of a text whose every definition runs behind one."""

    def __init__(self, text):
        self.text = text
        self.known = {name: True for name in CORE_GUARDS}

    def __contains__(self, name):
        if name not in self.known:
            self.known[name] = False  # a helper that only calls itself guards nothing
            bodies = [body for _, body in helper_definitions(self.text, name)]
            self.known[name] = bool(bodies) and all(problem(body, self) is None for body in bodies)
        return self.known[name]


def exported(nm, library):
    """The C functions that `library` exports."""
    listing = subprocess.run([nm, "-D", "--defined-only", library], check=True, capture_output=True, text=True)
    names = set()
    for line in listing.stdout.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[1] in "TW" and not fields[2].startswith("_"):
            names.add(fields[2])
    return names


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("nm")
    parser.add_argument("--library", nargs="+", required=True)
    parser.add_argument("--source", nargs="+", required=True)
    parser.add_argument("--header", nargs="*", default=[])
    args = parser.parse_args()

    macros, declarations = {}, []
    for header in args.header:
        text, own = directives(strip(open(header, encoding="utf-8").read()))
        macros.update(own)
        declarations.append(text)
    handle_types = handles_declared("\n".join(declarations))

    checked, failed, failures = set(), set(), []
    for source in args.source:
        text, own = directives(strip(open(source, encoding="utf-8").read()))
        text = expand(text, {**macros, **own})
        guards = Guards(text)
        for start, end in c_linkage_regions(text):
            for name, head, offset, body in definitions(text[start:end]):
                checked.add(name)
                why = problem(body, guards) or unchecked_handle(head, body, handle_types, text)
                if why:
                    failed.add(name)
                    line = text.count("\n", 0, start + offset) + 1
                    failures.append(f"{source}:{line}: {name} {why}")

    unseen = set()
    for library in args.library:
        unseen |= exported(args.nm, library) - checked
    failures += [f"{name}: exported, but not defined with C linkage in a checked source" for name in sorted(unseen)]

    for failure in failures:
        print(failure)
    print(f"{len(checked - failed)} passed, {len(failed) + len(unseen)} failed")
    return 1 if failures or not checked else 0


if __name__ == "__main__":
    sys.exit(main())
