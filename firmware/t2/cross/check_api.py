#!/usr/bin/env python3
"""Checks that every name the library header declares is defined in the
archive, that the sample ELF linked, and prints each member's size."""
import re, subprocess, sys

header, nm, lib, elf, size = sys.argv[1:6]
text = open(header, encoding="utf-8").read()
text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
names = set()
for stmt in text.split(";"):
    s = " ".join(stmt.split())
    if not s or s.startswith("#") or "typedef" in s or s.startswith("enum") or "{" in s:
        s = s.split("}")[-1].strip() if "{" in s and "extern" not in s else s
        if "typedef" in s or not s:
            continue
    m = re.match(r"^(?:extern\s+)?(?:const\s+)?[A-Za-z_][\w\s\*]*?\(\*\s*(?:volatile\s+)?(\w+)\)", s)
    if m:
        names.add(m.group(1)); continue
    m = re.match(r"^[A-Za-z_][\w\s\*]*?\b(\w+)\s*\(", s)
    if m and not s.startswith("extern"):
        names.add(m.group(1)); continue
    if s.startswith("extern"):
        body = re.sub(r"\[[^\]]*\]", "", s[len("extern"):])
        for part in body.split(","):
            w = re.findall(r"\w+", part)
            if w:
                names.add(w[-1])
names = {n for n in names if n not in ("void",)}
out = subprocess.run([nm, "--defined-only", lib], capture_output=True, text=True, check=True).stdout
defined = {l.split()[-1] for l in out.splitlines() if len(l.split()) == 3}
missing = sorted(n for n in names if n not in defined)
print(f"t2-firmware: {len(names)} API names declared, {len(names) - len(missing)} defined")
if missing:
    print("missing: " + " ".join(missing))
    sys.exit(1)
elf_syms = subprocess.run([nm, elf], capture_output=True, text=True, check=True).stdout
for must in ("os_main", "Create_Task", "task1", "task2"):
    if not re.search(r"\s%s$" % must, elf_syms, re.M):
        print("sample ELF lacks " + must); sys.exit(1)
print(subprocess.run([size, "-t", lib], capture_output=True, text=True, check=True).stdout)
print(subprocess.run([size, elf], capture_output=True, text=True, check=True).stdout)
