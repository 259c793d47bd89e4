"""Builds, checks and uploads VEX IQ programs and finds VEX IQ 2 brains.

The studio starts it as
  build.py --controller IQ1|IQ2 --language cpp|python --source FILE
           [--output IMAGE --include-directory DIR [--sdk DIR] [--tools DIR]]
           [--upload --slot N [--vexcom FILE] [--serial PORT] [--controller-radio]]
  build.py --controller IQ2 --probe [--vexcom FILE]
Plain lines are shown to the user; lines starting with KELVARIS_VEX: carry
one JSON object each: {"device": {...}} for the brain in use and
{"error": KIND, ...} for failures the studio explains (choose, pair,
disconnected, uploader, transfer).  C++ programs are built with
arm-none-eabi-g++ against the SDK's vex.h; uploads and probes go through the
kit's vexcom utility.
"""

import argparse
import json
import os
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


atomic_file = _runtime_module(os.path.dirname(HERE), "atomic_file")
tr = _runtime_module(os.path.dirname(HERE), "interface_text").tr

PREFIX = "KELVARIS_VEX:"
CPU_FLAGS = ["-mcpu=cortex-m4", "-mthumb", "-mfloat-abi=soft"]
# Program area of each brain generation: flash origin and size, RAM origin and size.
LAYOUTS = {
    "IQ1": (0x08020000, 0x20000, 0x20004000, 0x4000),
    "IQ2": (0x03800000, 0x100000, 0x03E00000, 0x40000),
}
VEXCOM_LIMIT_S = 120


class Reply(Exception):
    """Ends the run with a reply line (and exit code 1 unless ok)."""

    def __init__(self, reply, ok=False):
        super().__init__(reply.get("error", ""))
        self.reply = reply
        self.ok = ok


def reply(obj):
    sys.stdout.write(PREFIX + json.dumps(obj, ensure_ascii=False) + "\n")


def fail(message):
    print(message)
    raise Reply({"error": "build"})


# ---- building ----

def find_tool(name, tools):
    if tools:
        for folder in (tools, os.path.join(tools, "bin")):
            candidate = os.path.join(folder, name)
            if os.path.isfile(candidate) and os.access(candidate, os.X_OK):
                return candidate
    found = shutil.which(name)
    if not found:
        fail(tr("Не найден %s: установи набор arm-none-eabi или укажи папку инструментов VEX.") % name)
    return found


def run(command):
    result = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    text = result.stdout.decode("utf-8", "replace").rstrip()
    if text:
        print(text)
    if result.returncode != 0:
        raise Reply({"error": "compile"})


def store_image(image, output):
    """Puts the image in place whole, or names the path and the system's reason."""
    folder = os.path.dirname(os.path.abspath(output))
    try:
        os.makedirs(folder, exist_ok=True)
    except OSError as e:
        fail(tr("Не удалось записать %s: %s") % (e.filename or folder, e.strerror or e))
    try:
        atomic_file.copy_file(image, output)
    except OSError as e:
        fail(tr("Не удалось записать %s: %s") % (output, e.strerror or e))


def build_cpp(args):
    if not args.output:
        fail(tr("Не указан файл образа программы (--output)."))
    sdk = args.sdk or os.path.join(HERE, "sdk")
    include = os.path.join(sdk, "include")
    if not os.path.isfile(os.path.join(include, "vex.h")):
        fail(tr("Не найден VEX IQ SDK: %s") % sdk)
    gxx = find_tool("arm-none-eabi-g++", args.tools)
    gcc = find_tool("arm-none-eabi-gcc", args.tools)
    objcopy = find_tool("arm-none-eabi-objcopy", args.tools)
    flash, flash_size, ram, ram_size = LAYOUTS[args.controller]
    includes = ["-I" + include]
    if args.include_directory:
        includes.append("-I" + args.include_directory)
    common = CPU_FLAGS + ["-Os", "-ffunction-sections", "-fdata-sections"]
    with tempfile.TemporaryDirectory(prefix="kelvaris-vex-") as work:
        program = os.path.join(work, "program.o")
        run([gxx] + common + ["-std=gnu++17", "-fno-exceptions", "-fno-rtti", "-fno-threadsafe-statics"] + includes
            + ["-c", args.source, "-o", program])
        startup = os.path.join(work, "startup.o")
        run([gcc] + common + ["-c", os.path.join(sdk, "lib", "startup.c"), "-o", startup])
        with open(os.path.join(sdk, "lib", "program.ld.in"), encoding="ascii") as f:
            script_text = f.read()
        for key, value in (("@FLASH@", flash), ("@FLASH_SIZE@", flash_size), ("@RAM@", ram),
                           ("@RAM_SIZE@", ram_size)):
            script_text = script_text.replace(key, "0x%X" % value)
        script = os.path.join(work, "program.ld")
        try:
            atomic_file.write_file(script, script_text, sync=False)
        except OSError as e:
            fail(tr("Не удалось записать %s: %s") % (script, e.strerror or e))
        elf = os.path.join(work, "program.elf")
        run([gxx] + CPU_FLAGS + ["-nostartfiles", "-specs=nano.specs", "-specs=nosys.specs", "-Wl,--gc-sections",
                                  "-T", script, "-o", elf, program, startup, "-lstdc++", "-lm"])
        image = os.path.join(work, "program.bin")
        run([objcopy, "-O", "binary", elf, image])
        size = os.path.getsize(image)
        if size > flash_size:
            fail(tr("Программа (%d байт) не помещается в память Brain (%d байт).") % (size, flash_size))
        store_image(image, args.output)
    print(tr("Образ %s: %d байт") % (os.path.basename(args.output), size))
    return args.output


def check_python(args):
    try:
        with open(args.source, "rb") as f:
            data = f.read()
    except OSError as e:
        fail(tr("Не удалось прочитать %s: %s") % (args.source, e.strerror))
    try:
        compile(data, args.source, "exec", dont_inherit=True)
    except SyntaxError as e:
        print("%s:%s:%s: %s" % (args.source, e.lineno or 1, e.offset or 1, e.msg))
        raise Reply({"error": "compile"})
    except ValueError as e:
        print("%s:1:1: %s" % (args.source, e))
        raise Reply({"error": "compile"})
    return args.source


# ---- the brain ----

def vexcom(args, *command):
    if not args.vexcom or not os.path.isfile(args.vexcom):
        raise Reply({"error": "uploader"})
    try:
        result = subprocess.run([args.vexcom] + list(command), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=VEXCOM_LIMIT_S)
    except OSError:
        raise Reply({"error": "uploader"})
    except subprocess.TimeoutExpired:
        raise Reply({"error": "transfer"})
    return result


def list_brains(args):
    result = vexcom(args, "--json", "--list")
    if result.returncode != 0:
        raise Reply({"error": "disconnected"})
    try:
        devices = json.loads(result.stdout.decode("utf-8") or "[]")
    except ValueError:
        devices = []
    brains = []
    for d in devices if isinstance(devices, list) else []:
        if isinstance(d, dict):
            brains.append({"port": str(d.get("port", "")), "name": str(d.get("name", "")),
                           "radio": bool(d.get("radio", False)), "paired": bool(d.get("paired", True))})
    return brains


def record(brain):
    return {"port": brain["port"], "name": brain["name"], "radio": brain["radio"]}


def pick_brain(args):
    brains = list_brains(args)
    if args.serial:
        brains = [b for b in brains if b["port"] == args.serial]
    if args.controller_radio:
        brains = [b for b in brains if b["radio"]]
    if not brains:
        raise Reply({"error": "disconnected"})
    if len(brains) > 1:
        raise Reply({"error": "choose", "devices": [record(b) for b in brains]})
    brain = brains[0]
    if brain["radio"] and not brain["paired"]:
        raise Reply({"error": "pair", "device": record(brain)})
    return brain


def upload(args, image):
    brain = pick_brain(args)
    command = ["--json", "--write", image, "--slot", str(args.slot), "--port", brain["port"]]
    if brain["radio"]:
        command.append("--radio")
    result = vexcom(args, *command)
    text = (result.stdout + result.stderr).decode("utf-8", "replace").strip()
    if text:
        print(text)
    if result.returncode != 0:
        raise Reply({"error": "transfer", "device": record(brain)})
    reply({"device": record(brain)})
    print(tr("Программа записана в слот %d (%s).") % (args.slot, brain["name"] or brain["port"]))


def probe(args):
    brain = pick_brain(args)
    reply({"device": record(brain)})
    print(tr("Найден Brain: %s") % (brain["name"] or brain["port"]))


def main(argv):
    parser = argparse.ArgumentParser(prog="build.py")
    parser.add_argument("--controller", choices=sorted(LAYOUTS), required=True)
    parser.add_argument("--language", choices=["cpp", "python"], default="cpp")
    parser.add_argument("--source")
    parser.add_argument("--output")
    parser.add_argument("--include-directory")
    parser.add_argument("--sdk")
    parser.add_argument("--tools")
    parser.add_argument("--upload", action="store_true")
    parser.add_argument("--slot", type=int, default=1)
    parser.add_argument("--vexcom")
    parser.add_argument("--serial")
    parser.add_argument("--controller-radio", action="store_true")
    parser.add_argument("--probe", action="store_true")
    args = parser.parse_args(argv)
    args.slot = min(8, max(1, args.slot))
    try:
        if args.probe:
            probe(args)
            return 0
        if not args.source:
            fail(tr("Не указан файл программы (--source)."))
        if args.language == "python":
            if args.controller != "IQ2":
                fail(tr("Python доступен только для VEX IQ 2."))
            artefact = check_python(args)
        else:
            artefact = build_cpp(args)
        if args.upload:
            upload(args, artefact)
        return 0
    except Reply as r:
        reply(r.reply)
        return 0 if r.ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
