#!/usr/bin/env python3
# The calls of an apitrace trace as text that holds every recorded value exactly, one call a
# line, for the tests to compare: what `apitrace pickle` reads from the trace, where
# `apitrace dump` would round floats to 7 or 16 significant digits.
# Usage: apitrace_calls.py TRACE
#
# A line reads like apitrace dump's: name(argument = value, ...), " = value" for a result, and
# " // fake" after the calls that apitrace made up itself. Enums and bitmasks show by name.
# A float shows as the shortest decimal that reads back as the same double; apitrace records a
# single-precision argument as the double of the same value, so strtof reads that decimal back
# as the very float the program passed. The data behind a pointer (vertex and index arrays,
# glyph bitmaps) shows as blob(hexadecimal bytes). A bare pointer, an address that differs
# from process to process, shows as 0x..., a null one as NULL.
import json
import pickle
import re
import struct
import subprocess
import sys

# apitrace's call flags: the calls it records without the program making them, and the queries
# and lookups (glGetString, glXGetProcAddress, ...) that apitrace dump leaves out unless asked
# for with --verbose; so does this.
CALL_FLAG_FAKE = 1 << 0
CALL_FLAG_VERBOSE = 1 << 7
NAME = re.compile("[_A-Za-z][_A-Za-z0-9]*")


class Pointer(int):
    """A pointer argument, which the pickle names unpickle.Pointer."""


class Unpickler(pickle.Unpickler):
    def find_class(self, module, name):
        if (module, name) == ("unpickle", "Pointer"):
            return Pointer
        raise pickle.UnpicklingError(f"unexpected {module}.{name} in the pickle")


def shown(value):
    return SHOWN[type(value)](value)


def shown_float(value):
    if value != value:
        return "nan(0x%016x)" % struct.unpack("<Q", struct.pack("<d", value))[0]
    text = repr(value)
    return text[:-2] if text.endswith(".0") else text


def shown_string(value):
    # The pickle gives enums by name as strings too: those show bare, as apitrace dump shows
    # them; a string that reads as no name is quoted.
    return value if NAME.fullmatch(value) else json.dumps(value)


def shown_list(value):
    # A pointer to one value shows as apitrace dump shows it.
    if len(value) == 1:
        return "&" + shown(value[0])
    return "{" + ", ".join(map(shown, value)) + "}"


SHOWN = {
    float: shown_float,
    int: str,
    str: shown_string,
    bool: lambda value: "true" if value else "false",
    Pointer: lambda value: "0x..." if value else "NULL",
    type(None): lambda value: "NULL",
    bytes: lambda value: "blob(" + value.hex() + ")",
    bytearray: lambda value: "blob(" + value.hex() + ")",
    # A bitmask's flags; an empty one is zero.
    tuple: lambda value: " | ".join(map(str, value)) or "0",
    list: shown_list,
    dict: lambda value: "{" + ", ".join(f"{name} = {shown(item)}"
                                        for name, item in value.items()) + "}",
}


def main():
    pickled = subprocess.Popen(["apitrace", "pickle", "--symbolic", sys.argv[1]],
                               stdout=subprocess.PIPE)
    unpickler = Unpickler(pickled.stdout)
    out = sys.stdout
    while True:
        try:
            _, name, args, result, flags = unpickler.load()
        except EOFError:
            break
        if flags & CALL_FLAG_VERBOSE:
            continue
        line = name + "(" + ", ".join(f"{arg} = {shown(value)}" for arg, value in args) + ")"
        if result is not None:
            line += " = " + shown(result)
        if flags & CALL_FLAG_FAKE:
            line += " // fake"
        out.write(line + "\n")
    return pickled.wait()


if __name__ == "__main__":
    sys.exit(main())
