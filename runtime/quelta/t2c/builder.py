"""Builds programs for the Quelta native controllers (T2, W2, T3).

Sub-commands (the studio starts this script with -I -B -X utf8):
  play PATH --board B --language L        the program as a debugger run script
  visual --board B                        block program (stdin) -> C text
  launcher PATH --board B [--language L]  program (stdin) -> the 2D field's Python
                                          launcher (t2c_field.py runs it)
  brick SOURCE OUTPUT --board B           C/C++ source -> controller image .bin

Results go to standard output, failures to standard error with exit code 1.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
def _runtime_module(root, name):
    """A module of the runtime folder, loaded by its path (sys.path stays as it is)."""
    import importlib.util
    spec = importlib.util.spec_from_file_location("kelvaris_" + name, os.path.join(root, name + ".py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


atomic_file = _runtime_module(os.path.dirname(os.path.dirname(HERE)), "atomic_file")
tr = _runtime_module(os.path.dirname(os.path.dirname(HERE)), "interface_text").tr

BOARDS = os.path.join(HERE, "boards")
SUPPORT = os.path.join(HERE, "support")
FIRMWARE = os.path.join(HERE, "firmware")

# Flash base, largest image, RAM start, initial stack pointer.
LAYOUTS = {
    "T2": (0x080E0000, 0x20000, 0x20000000, 0x20020000),
    "W2": (0x080E0000, 0x20000, 0x20000000, 0x20020000),
    "T3": (0x081A0000, 0x40000, 0x24000000, 0x24080000),
}
CPU_FLAGS = ["-mcpu=cortex-m4", "-mthumb", "-mfpu=fpv4-sp-d16", "-mfloat-abi=hard"]
CPP_SUFFIXES = (".cpp", ".cc", ".cxx", ".c++")
PLAY_HEADER = "# Kelvaris T2 Play"


class BuildError(Exception):
    pass


def board_folder(board):
    if board not in LAYOUTS:
        raise BuildError(tr("Неизвестный контроллер: %s") % board)
    folder = os.path.join(BOARDS, board)
    if not os.path.isfile(os.path.join(folder, "quelta.h")):
        raise BuildError(tr("В комплекте нет файлов контроллера %s.") % board)
    return folder


def read_text(path):
    try:
        with open(path, "r", encoding="utf-8") as f:
            return f.read()
    except OSError as e:
        raise BuildError(tr("Не удалось прочитать %s: %s") % (path, e.strerror))
    except UnicodeDecodeError:
        raise BuildError(tr("Файл %s не в кодировке UTF-8.") % path)


def read_stdin():
    data = sys.stdin.buffer.read()
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        raise BuildError(tr("Текст программы не в кодировке UTF-8."))


# ---- play ----

def play(path, board, language):
    board_folder(board)
    source = read_text(path)
    lines = [
        PLAY_HEADER,
        "# board: %s, language: %s" % (board, language or "c"),
        "PROGRAM_NAME = %r" % os.path.basename(path),
        "PROGRAM_SOURCE = %r" % source,
        "",
        "def main():",
        "    print(%r %% (PROGRAM_NAME, PROGRAM_SOURCE.count('\\n') + 1))" % tr("Программа %s: %d строк"),
        "",
        "main()",
        "",
    ]
    return "\n".join(lines)


# ---- visual: the block pages' Python subset as C ----

def c_string(literal):
    """A C string literal of the page's JSON-quoted text: quotes, backslashes
    and control characters in octal (no following character joins them)."""
    out = []
    for ch in json.loads(literal):
        out.append("\\%03o" % ord(ch) if ch in "\"\\" or ord(ch) < 0x20 or ord(ch) == 0x7F else ch)
    return '"' + "".join(out) + '"'


QUOTED = r'("(?:[^"\\]|\\.)*")'
STATEMENTS = [
    (re.compile(r"quelta\.motor\(\s*(\d+)\s*,\s*(-?[\d.]+)\s*\)$"),
     lambda m: "motorSetSpeed(%s, %d);" % (m.group(1), round(float(m.group(2))))),
    (re.compile(r"quelta\.stop\(\s*(\d+)\s*\)$"), lambda m: "motorStop(%s);" % m.group(1)),
    (re.compile(r"time\.sleep\(\s*([\d.]+)\s*\)$"),
     lambda m: "delayMs(%du);" % round(float(m.group(1)) * 1000)),
    (re.compile(r"quelta\.beep\(\s*([\d.]+)\s*,\s*([\d.]+)\s*\)$"),
     lambda m: "soundBeep(%d, %d);" % (round(float(m.group(1))), round(float(m.group(2))))),
    # The screen's rows count from 0 in Python, from 1 in C.
    (re.compile(r"display\.print\(\s*(\d+)\s*,\s*" + QUOTED + r"\s*\)$"),
     lambda m: "displayPrint(%d, %s);" % (int(m.group(1)) + 1, c_string(m.group(2)))),
    (re.compile(r"pass$"), lambda m: ";"),
]
LOOP = re.compile(r"for\s+_\s+in\s+range\(\s*(\d+)\s*\)\s*:$")


def visual(text, board):
    board_folder(board)
    body = []
    stack = []  # indentation of open loops
    depth = 0
    for number, raw in enumerate(text.splitlines(), 1):
        stripped = raw.strip()
        if not stripped or stripped.startswith("#") or re.match(r"import\s+\w+$", stripped):
            continue
        indent = len(raw) - len(raw.lstrip(" "))
        while stack and indent <= stack[-1]:
            stack.pop()
            depth -= 1
            body.append("    " * (depth + 1) + "}")
        pad = "    " * (depth + 1)
        loop = LOOP.match(stripped)
        if loop:
            body.append(pad + "for (int i%d = 0; i%d < %s; ++i%d) {" % (depth, depth, loop.group(1), depth))
            stack.append(indent)
            depth += 1
            continue
        for pattern, make in STATEMENTS:
            m = pattern.match(stripped)
            if m:
                try:
                    body.append(pad + make(m))
                except ValueError:
                    continue
                break
        else:
            raise BuildError(tr("Строка %d: блок не поддерживается в C: %s") % (number, stripped))
    while stack:
        stack.pop()
        depth -= 1
        body.append("    " * (depth + 1) + "}")
    out = ["#define _TASK_1_ 1", '#include "quelta.h"', "", "void task1(void) {"]
    out += body
    out += ["}", ""]
    return "\n".join(out)


# ---- launcher: the program as the 2D simulation runs it ----
# A Python program for the Quelta field worker: t2c_field builds the C or
# C++ text with the host's compiler and runs it against the field.

def launcher(path, text, board, language):
    board_folder(board)
    language = language or ("cpp" if path.lower().endswith(CPP_SUFFIXES) else "c")
    if language not in ("c", "cpp"):
        raise BuildError(tr("Неизвестный язык программы: %s") % language)
    # The board functions are C; a C++ program needs both compilers.
    if not (shutil.which("gcc") or shutil.which("cc")):
        raise BuildError(tr("Не найден компилятор C (gcc) для запуска в 2D."))
    if language == "cpp" and not (shutil.which("g++") or shutil.which("c++")):
        raise BuildError(tr("Не найден компилятор C++ (g++) для запуска в 2D."))
    name = "".join(c if c.isprintable() else "?" for c in os.path.basename(path))
    lines = [
        "# Kelvaris T2 launcher: %s (%s, %s) in the 2D field" % (name, board, language),
        "import sys",
        "sys.path.insert(0, %r)" % HERE,
        "import t2c_field",
        "t2c_field.main(%r, %r, %r, %r)" % (board, language, path, text),
        "",
    ]
    return "\n".join(lines)


# ---- brick: the controller image ----

def linker_script(board):
    base, largest, ram, stack = LAYOUTS[board]
    return """ENTRY(Reset_Handler)
MEMORY
{
  FLASH (rx) : ORIGIN = 0x%08X, LENGTH = 0x%X
  RAM (rwx) : ORIGIN = 0x%08X, LENGTH = 0x%X
}
_estack = 0x%08X;
SECTIONS
{
  .isr_vector : { KEEP(*(.isr_vector)) } > FLASH
  .text : { *(.text*) *(.rodata*) *(.glue_7) *(.glue_7t) . = ALIGN(4); } > FLASH
  .ARM.extab : { *(.ARM.extab* .gnu.linkonce.armextab.*) } > FLASH
  .ARM.exidx : { __exidx_start = .; *(.ARM.exidx* .gnu.linkonce.armexidx.*) __exidx_end = .; } > FLASH
  .init_array : { __init_array_start = .; KEEP(*(SORT(.init_array.*))) KEEP(*(.init_array)) __init_array_end = .; } > FLASH
  _sidata = LOADADDR(.data);
  .data : { _sdata = .; *(.data*) . = ALIGN(4); _edata = .; } > RAM AT > FLASH
  .bss (NOLOAD) : { _sbss = .; *(.bss*) *(COMMON) . = ALIGN(4); _ebss = .; end = .; _end = .; } > RAM
  /DISCARD/ : { *(.fini_array*) *(.comment) }
}
""" % (base, largest, ram, stack - ram, stack)


def tool(name):
    found = shutil.which(name)
    if not found:
        raise BuildError(tr("Не найден %s: установи набор arm-none-eabi.") % name)
    return found


def run(command, what):
    result = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        text = (result.stderr + result.stdout).decode("utf-8", "replace").strip()
        raise BuildError(text or tr("%s завершился с кодом %d.") % (what, result.returncode))


def store_image(image, output):
    """Puts the image in place whole, or names the path and the system's reason."""
    folder = os.path.dirname(os.path.abspath(output))
    try:
        os.makedirs(folder, exist_ok=True)
    except OSError as e:
        raise BuildError(tr("Не удалось записать %s: %s") % (e.filename or folder, e.strerror or e))
    try:
        atomic_file.copy_file(image, output)
    except OSError as e:
        raise BuildError(tr("Не удалось записать %s: %s") % (output, e.strerror or e))


def brick(source, output, board):
    folder = board_folder(board)
    if not os.path.isfile(source):
        raise BuildError(tr("Нет файла программы: %s") % source)
    library = os.path.join(FIRMWARE, "lib", "libt2-firmware.a")
    standins = os.path.join(FIRMWARE, "lib", "libt2-standins.a")
    if not os.path.isfile(library) or not os.path.isfile(standins):
        raise BuildError(tr("В комплекте нет библиотеки контроллера (firmware/lib/libt2-firmware.a)."))
    cpp = source.lower().endswith(CPP_SUFFIXES)
    gcc = tool("arm-none-eabi-gcc")
    gxx = tool("arm-none-eabi-g++") if cpp else gcc
    objcopy = tool("arm-none-eabi-objcopy")
    includes = ["-I" + folder, "-I" + os.path.join(FIRMWARE, "include"), "-I" + os.path.join(FIRMWARE, "platform")]
    common = CPU_FLAGS + ["-Os", "-ffunction-sections", "-fdata-sections", "-Wall"] + includes
    with tempfile.TemporaryDirectory(prefix="kelvaris-t2-") as work:
        objects = []
        user = os.path.join(work, "program.o")
        flags = common + (["-std=gnu++17", "-fno-exceptions", "-fno-rtti", "-fno-threadsafe-statics"] if cpp
                          else ["-std=gnu11"])
        run([gxx] + flags + ["-c", source, "-o", user], tr("Компилятор"))
        objects.append(user)
        for name in ("startup.c", "quelta_board.c"):
            obj = os.path.join(work, name + ".o")
            run([gcc] + common + ["-std=gnu11", "-c", os.path.join(SUPPORT, name), "-o", obj], tr("Компилятор"))
            objects.append(obj)
        script = os.path.join(work, "image.ld")
        try:
            atomic_file.write_file(script, linker_script(board), sync=False)
        except OSError as e:
            raise BuildError(tr("Не удалось записать %s: %s") % (script, e.strerror or e))
        elf = os.path.join(work, "program.elf")
        run([gxx] + CPU_FLAGS + ["-nostartfiles", "-specs=nano.specs", "-specs=nosys.specs", "-Wl,--gc-sections",
                                  "-T", script, "-o", elf] + objects
            + ["-Wl,--start-group", library, standins, "-lm", "-lc", "-lnosys", "-Wl,--end-group"], tr("Компоновщик"))
        image = os.path.join(work, "program.bin")
        run([objcopy, "-O", "binary", elf, image], "objcopy")
        size = os.path.getsize(image)
        largest = LAYOUTS[board][1]
        if size > largest:
            raise BuildError(tr("Программа (%d байт) не помещается в память контроллера %s (%d байт).")
                             % (size, board, largest))
        store_image(image, output)
    return tr("%s: %s, %d байт") % (board, os.path.basename(output), size) + "\n"


def main(argv):
    parser = argparse.ArgumentParser(prog="builder.py")
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("play")
    p.add_argument("path")
    p.add_argument("--board", required=True)
    p.add_argument("--language", default="c")
    v = sub.add_parser("visual")
    v.add_argument("--board", required=True)
    lch = sub.add_parser("launcher")
    lch.add_argument("path")
    lch.add_argument("--board", required=True)
    lch.add_argument("--language", default="")
    b = sub.add_parser("brick")
    b.add_argument("source")
    b.add_argument("output")
    b.add_argument("--board", required=True)
    args = parser.parse_args(argv)
    try:
        if args.command == "play":
            text = play(args.path, args.board, args.language)
        elif args.command == "visual":
            text = visual(read_stdin(), args.board)
        elif args.command == "launcher":
            text = launcher(args.path, read_stdin(), args.board, args.language)
        else:
            text = brick(args.source, args.output, args.board)
    except BuildError as e:
        sys.stderr.write(str(e) + "\n")
        return 1
    sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
