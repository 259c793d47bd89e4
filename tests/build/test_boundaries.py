#!/usr/bin/env python3
"""scripts/check-boundaries on small made-up trees: each case is one change
to a tree that holds its boundaries, and the breaches it must report."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), '..', '..', 'scripts', 'check-boundaries')

TABLE = """# Architecture

| # | subsystem | folder | library | may use | state |
|---|---|---|---|---|---|
| 1 | Core | `src/core/`, `src/main.cpp` | `kv_core`, `kv_core_widgets` | Qt Core; Qt Widgets | built |
| 2 | Devices | `src/devices/` | `kv_devices` | core, QtGui | built |
| 3 | World | `src/world/` | `kv_world` | core, devices | built |
| 4 | Editor | `src/editor/` | `kv_editor` | 1–2 | planned |
| 5 | Window | `src/window/` | `kv_window` | all of 1–4 | built |
| 6 | Wing | `src/wing/` | `kv_wing_*` | 1–5 through headers | planned |
| 7 | Helper | `helper/` | `kv_helper` | Qt Core | built |

## Build pieces
"""

CMAKE = """kv_add_library(core         EXCEPT Theme PUBLIC Qt6::Core)
kv_add_library(core_widgets FOLDER core ONLY Theme PUBLIC kv_core Qt6::Widgets)
kv_add_library(devices      PUBLIC kv_core Qt6::Gui)
kv_add_library(world        PUBLIC kv_devices PRIVATE kv_core)
kv_add_library(window       PRIVATE kv_core kv_core_widgets kv_world kv_editor)
"""

FILES = {
    'src/core/Localization.h': '#include <QString>\n',
    'src/core/Theme.h': '#include "core/Localization.h"\n',
    'src/devices/Catalog.h': '#include "core/Localization.h"\n',
    'src/world/World.h': '#include "devices/Catalog.h"\n',
    'src/world/World.cpp': '#include "world/World.h"\n#include "core/Localization.h"\n',
    'src/window/Window.cpp': '#include "world/World.h"\n#include "core/Theme.h"\n',
    'src/wing/circuit/Circuit.cpp': '#include "window/Window.h"\n',
    'src/main.cpp': '#include "window/Window.h"\n#include "wing/circuit/Circuit.h"\n',
    'helper/sim/Core.cpp': '#include "sim/Core.h"\n',
    'src/editor/Editor.h': '#include "devices/Catalog.h"\n',
}


def run(changes):
    with tempfile.TemporaryDirectory() as root:
        files = dict(FILES)
        files['docs/libraries.md'] = TABLE
        files['src/CMakeLists.txt'] = CMAKE
        for path, edit in changes.items():
            files[path] = edit(files.get(path, ''))
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, 'w', encoding='utf-8') as f:
                f.write(text)
        done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
        breaches = [line for line in done.stdout.splitlines() if ': ' in line and not line.startswith('boundaries')]
        return done.returncode, breaches


CONTROLLERS = """
## Main window controllers

| controller | folder | public header | may use | state |
|---|---|---|---|---|
| shell | `src/window/` | `Window.h` | every controller's public header; shares `Shared.h` | built |
| Links | `src/window/links/` | `Links.h` | the shell's shared headers | built |
| Runs | `src/window/runs/` | `Runs.h` | `Links` | built |
"""

CONTROLLER_FILES = {
    'src/window/Shared.h': '#include <QString>\n',
    'src/window/links/Links.h': '#include "window/Shared.h"\n',
    'src/window/links/LinksState.h': '#include <QString>\n',
    'src/window/links/Links.cpp': '#include "window/links/Links.h"\n#include "window/links/LinksState.h"\n'
                                  '#include "window/Shared.h"\n',
    'src/window/runs/Runs.h': '#include "window/links/Links.h"\n',
    'src/window/runs/Runs.cpp': '#include "window/runs/Runs.h"\n',
}


def with_controllers(changes=None):
    """The tree with the window's controllers table and folders, then the changes."""
    edits = {'docs/libraries.md': lambda text: text + CONTROLLERS}
    for path, text in CONTROLLER_FILES.items():
        edits[path] = lambda old, text=text: text
    for path, edit in (changes or {}).items():
        before = edits.get(path)
        edits[path] = (lambda old, edit=edit, before=before: edit(before(old))) if before else edit
    return edits


def add(line):
    return lambda text: text + line + '\n'


def replace(old, new):
    def edit(text):
        assert old in text, old
        return text.replace(old, new)
    return edit


# (a line that writes a file, a word of what the check must say of it)
PLANTED_CPP = [
    ('auto shot = widget->grab(); shot.save(path);', 'image'),
    ('const auto frame = view.grabFramebuffer(); frame.save(path, "PNG");', 'image'),
    ('QFile::rename(from, to);', 'rename'),
    ('QDir().rename(from, to);', 'rename'),
    ('file.rename(to);', 'rename'),
    ('std::rename(from, to);', 'rename'),
    ('::rename(from, to);', 'rename'),
    ('std::filesystem::rename(from, to);', 'rename'),
    ('::renameat(dir, a, dir, b);', 'rename'),
    ('QTextDocumentWriter writer(path);', 'text document'),
    ('QSettings ini(path, QSettings::IniFormat);', 'settings'),
    ('auto *kept = new QSettings(path, QSettings::NativeFormat, this);', 'settings'),
    ('process.setStandardOutputFile(path);', 'child process'),
    ('process.setStandardErrorFile(log, QIODevice::Append);', 'child process'),
    ('QFile::link(target, alias);', 'link'),
    ('QFile(target).link(alias);', 'link'),
    ('::symlink(target, alias);', 'link'),
    ('std::filesystem::create_symlink(target, alias);', 'link'),
    ('int fd = ::open(path, 577, 0644);', 'numeric flags'),
    ('int gd = open(path, 0101, 0600);', 'numeric flags'),
    ('int hd = openat(dir, name, 0x241, 0600);', 'numeric flags'),
    ('file.open(QIODevice::OpenMode(2));', 'numeric mode'),
    ('FILE *out = fopen(path, mode);', 'C file'),
    ('FILE *log = std::fopen(path, "a");', 'C file'),
]
PLANTED_PY = [
    ('with open(path, "w") as f: f.write(text)', 'Python file opened'),
    ("open(path, mode='ab').write(data)", 'Python file opened'),
    ('io.open(path, "r+")', 'Python file opened'),
    ('os.fdopen(fd, "wb")', 'Python file opened'),
    ('pathlib.Path(path).open("w")', 'Python file opened'),
    ('open(path, mode)', 'Python file opened'),
    ('os.rename(a, b)', 'Python rename'),
    ('os.replace(a, b)', 'Python rename'),
    ('shutil.copyfile(a, b)', 'Python rename'),
    ('os.symlink(a, b)', 'Python rename'),
    ('pathlib.Path(path).write_text(text)', 'Python path write'),
    ('tempfile.NamedTemporaryFile(dir=folder)', 'Python temporary'),
    ('fd = os.open(path, os.O_WRONLY | os.O_CREAT)', 'Python open that creates'),
    ('fd = os.open(path, 0o1101)', 'numeric flags'),
]
PLANTED_PY_TEXT = '\n'.join(line for line, _ in PLANTED_PY)
# Node writes, one a line after a first line that binds the promises module.
PLANTED_NODE = [
    ('fs.writeFileSync(file, data);', 'Node file write'),
    ('fs.writeFile(file, data, done);', 'Node file write'),
    ('fs.appendFileSync(log, line);', 'Node file write'),
    ('const out = fs.createWriteStream(file);', 'Node file write'),
    ('await fs.promises.writeFile(file, data);', 'Node file write'),
    ("require('fs').writeFileSync(file, data);", 'Node file write'),
    ('fs.renameSync(from, to);', 'Node rename'),
    ('fs.symlinkSync(target, alias);', 'Node rename'),
    ('fs.copyFileSync(from, to);', 'Node rename'),
    ('fs.cpSync(from, to, {recursive: true});', 'Node folder copy'),
    ('await fsp.rename(from, to);', 'Node rename'),
    ("const fd = fs.openSync(file, 'w');", 'Node file opened'),
    ("const gd = fs.openSync(file, 'a+', 0o600);", 'Node file opened'),
    ('const hd = fs.openSync(file, flags);', 'Node file opened'),
    ('const kd = fs.openSync(file, fs.constants.O_WRONLY | fs.constants.O_CREAT);', 'Node file opened'),
    ('const ld = fs.openSync(file, 577);', 'Node file opened'),
    ("const handle = await fsp.open(file, 'wx');", 'Node file opened'),
    ("const {writeFileSync} = require('fs');", 'imported by name'),
    ("import {rename as move} from 'node:fs/promises';", 'imported by name'),
    ('await disk.appendFile(log, line);', 'Node file write'),
]
PLANTED_NODE_TEXT = ("const fsp = require('node:fs/promises'), {promises: disk} = require('fs');\n"
                     + '\n'.join(line for line, _ in PLANTED_NODE))

CASES = [
    # (name, changes, breaches expected: (file:line prefix, words in the message))
    ('tree as made holds', {}, []),
    ('lower folder includes a higher one',
     {'src/devices/Catalog.h': add('#include "world/World.h"')}, [('src/devices/Catalog.h:2', 'world/')]),
    ('angle-bracket include counts',
     {'src/world/World.cpp': add('#include <window/Window.h>')}, [('src/world/World.cpp:3', 'window/')]),
    ('a range allows its numbers only',
     {'src/editor/Editor.cpp': add('#include "devices/Catalog.h"\n#include "world/World.h"')},
     [('src/editor/Editor.cpp:2', 'world/')]),
    ('all of a range', {'src/window/Window.cpp': add('#include "editor/Editor.h"')}, []),
    ('a wing below its folder is one folder',
     {'src/wing/circuit/Circuit.cpp': add('#include "core/Theme.h"')}, []),
    ('the start-up file may include anything', {'src/main.cpp': add('#include "helper/x.h"')}, []),
    ('a Qt module word is no folder',
     {'helper/sim/Core.cpp': add('#include "core/Localization.h"')}, [('helper/sim/Core.cpp:2', 'core/')]),
    ('a folder of its own name inside another tree is not a subsystem',
     {'helper/sim/Core.cpp': add('#include "sim/Other.h"')}, []),
    ('a commented-out include does not count',
     {'src/core/Localization.h': add('//#include "world/World.h"')}, []),
    ('link of a folder the row does not allow',
     {'src/CMakeLists.txt': replace('PUBLIC kv_core Qt6::Gui', 'PUBLIC kv_core kv_world Qt6::Gui')},
     [('src/CMakeLists.txt:3', 'kv_world')]),
    ('link of a name the table lacks',
     {'src/CMakeLists.txt': replace('PRIVATE kv_core)', 'PRIVATE kv_core kv_nosuch)')},
     [('src/CMakeLists.txt:4', 'kv_nosuch')]),
    ('a pattern of the table names a planned library',
     {'src/CMakeLists.txt': add('kv_add_library(wing/circuit PRIVATE kv_window kv_wing_models)')}, []),
    ('a higher library linked from below',
     {'src/CMakeLists.txt': replace('kv_world kv_editor)', 'kv_world kv_editor kv_wing_circuit)')},
     [('src/CMakeLists.txt:5', 'kv_wing_circuit')]),
    ('a header exposes a private link',
     {'src/world/World.h': add('#include "core/Localization.h"')}, [('src/world/World.h:2', 'PUBLIC')]),
    ('a source may use a private link', {'src/world/World.cpp': add('#include "core/Theme.h"')}, []),
    ('a folder declares its libraries in its own file',
     {'src/wing/CMakeLists.txt': add('kv_add_library(wing/circuit PUBLIC kv_window kv_helper)')},
     [('src/wing/CMakeLists.txt:1', 'kv_helper')]),
    # Every file is written through src/core/FileWrite.cpp.
    ('a save file around the writer',
     {'src/world/World.cpp': add('void f() { QSaveFile file(path); }')}, [('src/world/World.cpp:3', 'QSaveFile')]),
    ('a file opened for writing',
     {'src/world/World.cpp': add('void f(QFile &file) {\n    file.open(QIODevice::WriteOnly\n              | QIODevice::Truncate);\n}')},
     [('src/world/World.cpp:4', 'opened for writing'), ('src/world/World.cpp:5', 'opened for writing')]),
    ('a copy, a stream, a C and a POSIX write',
     {'src/world/World.cpp': add('void f() {\n    QFile::copy(a, b);\n    std::ofstream out(p);\n'
                                 '    FILE *c = fopen(p, "w");\n    int fd = ::open(p, O_WRONLY | O_CREAT, 0600);\n}')},
     [('src/world/World.cpp:4', 'copy'), ('src/world/World.cpp:5', 'stream'), ('src/world/World.cpp:6', 'C file'),
      ('src/world/World.cpp:7', 'POSIX'), ('src/world/World.cpp:7', 'POSIX')]),
    ('an image or a PDF written to a file name',
     {'src/world/World.cpp': add('void f(QWidget *w) {\n    w->grab().save(path);\n    QImage image;\n'
                                 '    image.save(path, "PNG");\n    QPdfWriter pdf(path);\n}')},
     [('src/world/World.cpp:4', 'image'), ('src/world/World.cpp:6', 'image'), ('src/world/World.cpp:7', 'PDF')]),
    ('memory, child processes, device nodes, comments and strings are no files',
     {'src/world/World.cpp': add('void f(QProcess &process, QPainter &painter) {\n'
                                 '    QByteArray bytes;\n    QBuffer buffer(&bytes);\n'
                                 '    buffer.open(QIODevice::WriteOnly);\n'
                                 '    QDataStream out(&bytes, QIODevice::WriteOnly);\n'
                                 '    QImage image;\n    image.save(&buffer, "PNG");\n    QPdfWriter pdf(&buffer);\n'
                                 '    process.start(program, {QStringLiteral("-q")},\n'
                                 '                  QIODevice::ReadWrite);\n'
                                 '    painter.save();\n    document.save(path, &error);\n'
                                 '    int fd = ::open(node, O_RDWR | O_NONBLOCK);\n'
                                 '    // QSaveFile file(path);\n'
                                 '    const char *text = "fopen(p, \\"w\\") QFile::copy(a, b)";\n}')}, []),
    ('the AVR helper and the tools write through a writer too',
     {'avr-helper/sim/avr_trace.cpp': add('void f() { FILE *c = fopen(p, "w"); }'),
      'tools/art/Art.cpp': add('void f(QFile &file) { file.open(QIODevice::WriteOnly); }')},
     [('avr-helper/sim/avr_trace.cpp:1', 'C file'), ('tools/art/Art.cpp:1', 'opened for writing')]),
    # Planted writes, one a line of src/world/World.cpp (line 3 onward): each must be caught.
    ('every other way of writing a file in C++ is caught',
     {'src/world/World.cpp': add('\n'.join(line for line, _ in PLANTED_CPP))},
     [('src/world/World.cpp:%d' % (3 + i), word) for i, (_, word) in enumerate(PLANTED_CPP)]),
    ('an image kept in a member is saved to a file name',
     {'src/world/World.h': add('class W { QPixmap m_shot; QImage *m_frame; };'),
      'src/world/World.cpp': add('void W::f() {\n    m_shot.save(path);\n    m_frame->save(path, "PNG");\n}')},
     [('src/world/World.cpp:4', 'image'), ('src/world/World.cpp:5', 'image')]),
    ('the runtime and the helpers are scanned, C++ and Python',
     {'runtime/brick/host.cpp': add('void f() { ::rename(a, b); }'),
      'runtime/vex/build.py': add(PLANTED_PY_TEXT),
      'tools/art/make.py': add('open(out, "w").write(text)')},
     [('runtime/brick/host.cpp:1', 'rename')]
     + [('runtime/vex/build.py:%d' % (1 + i), word) for i, (_, word) in enumerate(PLANTED_PY)]
     + [('tools/art/make.py:1', 'Python file opened')]),
    ('reads, strings, comments and our own names are no writes',
     {'src/world/World.cpp': add('void f(QFile &file) {\n'
                                 '    file.open(QIODevice::ReadOnly);\n'
                                 '    int fd = ::open(p, O_RDONLY | O_CLOEXEC);\n'
                                 '    int gd = open(p, 0);\n'
                                 '    FILE *c = fopen(p, "rb");\n'
                                 '    renameProgramReferences(value, a, b);\n'
                                 '    renameSynced(a, b, &error);\n'
                                 '    link(new Connection(this));\n'
                                 '    QSettings settings;\n'
                                 '    process.setStandardOutputFile(QProcess::nullDevice());\n'
                                 '    // std::rename(a, b); QFile::link(a, b);\n'
                                 '    const char *text = "QSettings(p, QSettings::IniFormat) os.replace(a, b)";\n}'),
      'runtime/vex/build.py': add('with open(path, "rb") as f:\n    text = f.read()\n'
                                  'data = open(path).read()\n'
                                  'name = name.replace("a", "b")\n'
                                  '# open(path, "w")\n'
                                  'doc = """open(path, \'w\') os.rename(a, b)"""\n'
                                  'fd = os.open(path, os.O_RDONLY)\n')}, []),
    ('an exception listed with its reason stays allowed, elsewhere it is caught',
     {'runtime/brick/brick_backend.cpp': add('int fd = open(node, O_WRONLY);'),
      'runtime/brick/other.cpp': add('int fd = open(node, O_WRONLY);')},
     [('runtime/brick/other.cpp:1', 'POSIX')]),
    ('every way of writing a file in Node is caught',
     {'runtime/host/robot.cjs': add(PLANTED_NODE_TEXT)},
     [('runtime/host/robot.cjs:%d' % (2 + i), word) for i, (_, word) in enumerate(PLANTED_NODE)]),
    ('the Node scripts of the helpers, the scripts and the resources are scanned',
     {'scripts/make-thing': add('#!/usr/bin/env node\nfs.writeFileSync(a, b);'),
      'resources/update.cjs': add('fs.renameSync(a, b);'),
      'tools/gen/make.js': add("const files = require('fs');\nfiles.copyFileSync(a, b);"),
      'src/web/pages/bundle.mjs': add("import * as disk from 'fs';\ndisk.writeFileSync(a, b);")},
     [('src/web/pages/bundle.mjs:2', 'Node file write'), ('tools/gen/make.js:2', 'Node rename'),
      ('scripts/make-thing:2', 'Node file write'), ('resources/update.cjs:1', 'Node rename')]),
    ('Node reads, strings, comments and a page\'s own code are no writes',
     {'runtime/host/robot.cjs': add("const text = fs.readFileSync(file, 'utf8');\n"
                                    "const fd = fs.openSync(file, 'r');\n"
                                    'const gd = fs.openSync(file);\n'
                                    'const hd = fs.openSync(file, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK);\n'
                                    '// fs.writeFileSync(file, data);\n'
                                    "const s = 'fs.renameSync(a, b)' + \"fs.cpSync(a, b)\";\n"
                                    'const t = `fs.copyFileSync(a, b)`;\n'
                                    '/* fs.appendFileSync(a, b); */\n'
                                    'other.writeFileSync(file); name.replace(a, b); path.rename(a);\n'
                                    "const {readFileSync, statSync} = require('fs');\n"),
      'resources/blocks/page.js': add('const fs = window.files;\nfs.rename(a, b);\nfs.writeFile(name, text);')},
     []),
    ('a Node exception listed with its reason stays allowed, elsewhere it is caught',
     {'resources/desktop-update.cjs': add('fs.cpSync(staging, appDir, {recursive: true});\nfs.renameSync(a, b);'),
      'resources/other.cjs': add('fs.cpSync(staging, appDir, {recursive: true});')},
     [('resources/desktop-update.cjs:2', 'Node rename'), ('resources/other.cjs:1', 'Node folder copy')]),
    ('the Node writer may write',
     {'runtime/atomic-file.cjs': add("const fd = fs.openSync(temporary, 'wx');\nfs.renameSync(temporary, file);")},
     []),
    ('the runtime\'s Python writer may write',
     {'runtime/atomic_file.py': add('os.replace(temporary, path)')}, []),
    ('the AVR helper\'s trace writer may write',
     {'avr-helper/sim/avr_vcd.cpp': add('int fd = open(name, O_WRONLY | O_CREAT | O_EXCL, 0644);')}, []),
    ('the writer itself may write',
     {'src/core/FileWrite.cpp': add('int fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL, 0666);')}, []),
    # Every path the two docs name exists.
    ('a doc names a path that exists, a glob that matches and a pattern',
     {'docs/ARCHITECTURE.md': add('`src/world/World.cpp`, `src/world/Wor*.h`, `tests/<folder>/`, `world/Gone.h`')}, []),
    ('a doc names a file that is gone',
     {'docs/ARCHITECTURE.md': add('# Map\n\nThe world: `src/world/Gone.cpp`.')},
     [('docs/ARCHITECTURE.md:3', 'src/world/Gone.cpp')]),
    ('a glob that matches nothing', {'docs/ARCHITECTURE.md': add('`src/window/WindowProject*.cpp`')},
     [('docs/ARCHITECTURE.md:1', 'WindowProject')]),
    ('the table names a folder that is gone',
     {'docs/libraries.md': replace('| Qt Core | built |\n', '| Qt Core | built |\n'
                                   '| 8 | Gone | `src/gone/` | `kv_gone` | core | planned |\n')},
     [('docs/libraries.md:12', 'src/gone/')]),
    ('controllers as made hold', with_controllers(), []),
    ('a controller includes another one\'s private header',
     with_controllers({'src/window/runs/Runs.cpp': add('#include "window/links/LinksState.h"')}),
     [('src/window/runs/Runs.cpp:2', 'private')]),
    ('a controller includes a public header its row names',
     with_controllers({'src/window/runs/Runs.cpp': add('#include "window/links/Links.h"')}), []),
    ('a controller includes a public header its row does not name',
     with_controllers({'src/window/links/Links.cpp': add('#include "window/runs/Runs.h"')}),
     [('src/window/links/Links.cpp:4', 'Runs')]),
    ('a controller includes the shell\'s own header',
     with_controllers({'src/window/links/Links.cpp': add('#include "window/Window.h"')}),
     [('src/window/links/Links.cpp:4', 'does not share')]),
    ('the shell includes a controller\'s private header',
     with_controllers({'src/window/Window.cpp': add('#include "window/links/LinksState.h"')}),
     [('src/window/Window.cpp:3', 'private')]),
    ('the shell includes a controller\'s public header',
     with_controllers({'src/window/Window.cpp': add('#include "window/runs/Runs.h"')}), []),
    # The shell's status label and page switches are the shell's to write.
    ('a controller writes the shell\'s status label',
     with_controllers({'src/window/runs/Runs.cpp': add('void f() { shell.statusLabel->setText(text); }')}),
     [('src/window/runs/Runs.cpp:2', 'statusLabel')]),
    ('a controller switches the shell\'s page',
     with_controllers({'src/window/links/Links.cpp': add('    shell.centralStack->setCurrentIndex(1);')}),
     [('src/window/links/Links.cpp:4', 'centralStack')]),
    ('the shell writes its own widgets; a controller asks it or only names them in a comment',
     with_controllers({'src/window/Window.cpp': add('shell.statusLabel->setText(t);'),
                       'src/window/runs/Runs.cpp': add('window.setStatusText(t); // not shell.statusLabel->setText')}),
     []),
    # Every widget of the shell's state is the shell's to write, directly or
    # through a pointer taken from it; reading it is fine.
    ('a controller adds a program tab to the shell\'s editor tabs',
     with_controllers({'src/window/runs/Runs.cpp': add('void f() { shell_.editorTabs->addTab(tab, name); }')}),
     [('src/window/runs/Runs.cpp:2', 'editorTabs')]),
    ('a controller puts its own widget into the shell\'s state',
     with_controllers({'src/window/links/Links.cpp': add('    shell.codePage = new QWidget;')}),
     [('src/window/links/Links.cpp:4', 'codePage')]),
    ('a controller writes the shell\'s widgets through pointers taken from its state',
     with_controllers({'src/window/runs/Runs.cpp': add('void f()\n{\n    QTabWidget *tabs = shell.workspaceTabs;\n'
                                                       '    const int n = tabs->count();\n'
                                                       '    tabs->setTabText(n - 1, text);\n'
                                                       '    if (QLabel *name = shell.workspaceProjectName)\n'
                                                       '        name->setText(text);\n}')}),
     [('src/window/runs/Runs.cpp:6', 'workspaceTabs'), ('src/window/runs/Runs.cpp:8', 'workspaceProjectName')]),
    ('a controller reads the shell\'s widgets; a name taken from them is not written after its block',
     with_controllers({'src/window/runs/Runs.cpp': add('bool f()\n{\n'
                                                       '    QTabWidget *tabs = shell.editorTabs;\n'
                                                       '    return tabs && tabs->currentIndex() == shell.workspaceTabs->count();\n}\n'
                                                       'void g(QTabWidget *tabs) { tabs->setCurrentIndex(0); }')}),
     []),
    ('a controller switches the shell\'s pages it was handed; keeping them is no write',
     with_controllers({'src/window/links/Links.cpp': add('void f() { widgets.centralStack = stack; }\n'
                                                         'void g() { widgets.centralStack->setCurrentWidget(page); }')}),
     [('src/window/links/Links.cpp:5', 'centralStack')]),
    ('the shell builds and writes its widgets',
     with_controllers({'src/window/Window.cpp': add('void b() { shell.editorTabs = new QTabWidget;\n'
                                                    '    auto *tabs = shell.editorTabs; tabs->addTab(w, t); }')}),
     []),
    # The shell hands no widget out in a struct for a controller to write;
    # the widget's owner is told through a named operation or a signal.
    ('the shell hands its widgets out in a struct of pointers',
     with_controllers({'src/window/Window.cpp': add('Controls Window::controls()\n{\n    Controls c;\n'
                                                    '    c.status = shell.statusLabel;\n'
                                                    '    c.tabs = shell_.editorTabs;\n'
                                                    '    holder->stack = shell.centralStack;\n    return c;\n}')}),
     [('src/window/Window.cpp:6', 'statusLabel'), ('src/window/Window.cpp:7', 'editorTabs'),
      ('src/window/Window.cpp:8', 'centralStack')]),
    ('the shell keeps, reads and returns its widgets; none handed out',
     with_controllers({'src/window/Window.cpp': add('void b()\n{\n    shell.statusLabel = label;\n'
                                                    '    QTabWidget *tabs = shell.editorTabs;\n'
                                                    '    c.count = shell.editorTabs->count();\n'
                                                    '    c.same = c.tabs == shell.editorTabs;\n}\n'
                                                    'QStackedWidget *Window::stack() const { return shell.centralStack; }')}),
     []),
    # Our files include and import one another without a circle.
    ('two headers include each other', {'src/core/Localization.h': add('#include "core/Theme.h"')},
     [('src/core/Theme.h:1', 'circle')]),
    ('a circle through a bare name found in an ancestor\'s folder',
     {'firmware/k/src/kernel/core.h': add('#include "seam.h"'),
      'firmware/k/fake/seam.h': add('#include "kernel/core.h"')},
     [('firmware/k/src/kernel/core.h:1', 'circle')]),
    ('a header beside the file and its namesake elsewhere',
     {'runtime/api.h': add('#include "nxt/lib.h"'), 'runtime/nxt/lib.h': add('#include "api.h"'),
      'runtime/nxt/api.h': add('#include <string>')}, []),
    ('two Python modules import each other',
     {'runtime/link/a.py': add('import os, b'), 'runtime/link/b.py': add('from a import run')},
     [('runtime/link/b.py:1', 'circle')]),
    ('Python modules of the same name in other folders',
     {'runtime/link/a.py': add('import b'), 'runtime/b.py': add('import a'), 'runtime/other/a.py': add('import c')},
     []),
]


# Kind keys compared as text: (a line of src/world/World.cpp, caught or not).
PLANTED_KINDS = [
    ('bool s = controller == QLatin1String("SPIKE");', True),
    ('bool q = robot.value(u"platform"_s).toString() != u"quelta";', True),
    ('bool v = robot.value("platform"_L1) == QJsonValue(QStringLiteral("vex"));', True),
    ('bool e = "EV3" == controller;', True),
    ('bool p = info.suffix().compare(QLatin1String("py"), Qt::CaseInsensitive) == 0;', True),
    ('bool t = QString::compare(model, u"T3"_s, Qt::CaseInsensitive) == 0;', True),
    ('bool d = kind == u"diagram"_s;', True),
    ('bool l = language != QStringView(u"python");', True),
    # Searched for in a text, handed a helper that compares, listed.
    ('bool t2 = s.controller.startsWith(QLatin1String("T2"));', True),
    ('bool sketch = path.endsWith(QLatin1String(".ino"), Qt::CaseInsensitive);', True),
    ('bool ev3 = action->text().contains(u"EV3"_s);', True),
    ('int at = name.indexOf(".kvcircuit"_L1);', True),
    ('bool m = modules.contains(QLatin1String("ev3"));', True),
    ('bool x = is(o, "controller", "NXT");', True),
    ('bool b = endsWithCi(path, ".qlblocks");', True),
    ('bool y = isSameKind(kind, QStringLiteral("blocks"));', True),
    ('static const QStringList models = {QStringLiteral("Car"), QStringLiteral("W1")};', True),
    ('const QSet<QString> cpp{u"cc"_s, u"cxx"_s};', True),
    ('static const QHash<QString, int> decks{{QStringLiteral("quelta"), 3}};', True),
    ('for (const char *language : {"cpp", "python", "basic"}) {}', True),
    ('setEntries(box, {{u"EV3"_s, u"EV3"_s}, {u"NXT"_s, u"NXT"_s}});', True),
    ('bool twice = kind == u"blocks"_s || kind.endsWith(u".qlblocks"_s);', True),
    # Two records' controllers compared as stored.
    ('bool w = robot.value(u"controller"_s).toString(QStringLiteral("EV3")) == other;', True),
    ('bool j = a.value(QLatin1String("controller")) != b.value(QLatin1String("controller"));', True),
    ('bool o = document["controller"] == robot["controller"];', True),
    ('bool u = key != config.value(QStringLiteral("controller")).toString();', True),
    ('bool z = sameController(a.value(u"controller"_s), b.value(u"controller"_s));', False),
    ('bool g = a.value(u"controllers"_s) == b.value(u"controllers"_s);', False),
    # Parsing, writing and other words: no comparison of a key.
    ('bool k = controllerOf(controller) == Controller::Spike;', False),
    ('const QString c = robot.value(u"controller"_s).toString(QStringLiteral("EV3"));', False),
    ('robot.insert(u"platform"_s, QStringLiteral("quelta"));', False),
    ('bool n = name == QLatin1String("EV3 2");', False),
    ('bool f = firmware == QLatin1String("lego");', False),
    ('bool c = name.contains(QLatin1String("EV3 2"));', False),
    ('bool e = path.endsWith(QLatin1String(".kelvaris"), Qt::CaseInsensitive);', False),
    ('bool r = op.startsWith(QLatin1String("pyx"));', False),
    ('const QStringList args{QStringLiteral("--controller"), controllerKey(Controller::Iq2)};', False),
    ('const QStringList colours{QStringLiteral("red"), QStringLiteral("lego")};', False),
    ('insertKey(o, "controller", "EV3");', False),
    ('robot.insert(u"controller"_s, QStringLiteral("EV3"));', False),
    ('QJsonObject o{{"platform", "quelta"}, {"controller", "T2"}};', False),
    ('// a comment: controller == "EV3"', False),
    ('/* controller == QLatin1String("NXT") */', False),
]

CASES += [
    ('every kind key compared as text is caught, and only those',
     {'src/world/World.cpp': add('\n'.join(line for line, _ in PLANTED_KINDS))},
     [('src/world/World.cpp:%d' % (3 + i), 'kind key') for i, (_, caught) in enumerate(PLANTED_KINDS) if caught]),
    ('a listed parsing edge may compare a key',
     {'src/builds/BuildManagerDesktop.cpp': add('bool q = relative == QLatin1String("quelta");')}, []),
    ('a listed edge that compares no key any more is stale',
     {'src/builds/BuildManagerDesktop.cpp': add('bool q = relative == runtimeFolder(RobotPlatform::Quelta);')},
     [('src/builds/BuildManagerDesktop.cpp:1', 'drop it')]),
    ('the main window and the Arduino wing are checked too',
     {'src/mainwindow/Run.cpp': add('bool s = controller == u"SPIKE";'),
      'src/arduino/circuit/Run.cpp': add('bool u = board == QLatin1String("arduino");')},
     [('src/arduino/circuit/Run.cpp:1', 'kind key'), ('src/mainwindow/Run.cpp:1', 'kind key')]),
    ('another file beside an edge is checked',
     {'src/builds/BuildManager.cpp': add('bool q = relative == QLatin1String("quelta");')},
     [('src/builds/BuildManager.cpp:1', 'kind key')]),
]


# The project's state from outside its owner: (a line of
# src/mainwindow/run/Run.cpp, caught or not).
PLANTED_PROJECT = [
    ('void bind(ProjectState &project);', True),
    ('ProjectState *state = nullptr;', True),
    ('project.projectModified = true;', True),
    ('project.programPaths.insert(1, path);', True),
    ('projectState.activeRobotId = 2;', True),
    ('project->fieldVariant += 1;', True),
    ('++project.fieldVariant;', True),
    ('project.blockDocuments[1] = document;', True),
    ('const bool was = std::exchange(project.loadingProject, true);', True),
    ('project.projectFiles.clear();', True),
    ('window.projectState().fieldMode = mode;', True),
    # Reading it, asking its owner, another record's fields and comments.
    ('void read(const ProjectState &project);', False),
    ('const bool modified = project.projectModified;', False),
    ('if (project.fieldMode == mode || project.fieldVariant != 1) return;', False),
    ('const QString p = project.programPaths.value(1);', False),
    ('run.programSets[project.fieldMode].remove(1);', False),
    ('projectPrograms.setProgramPath(1, path);', False),
    ('openProject.markProjectModified();', False),
    ('const QString folder = window.projectState().projectFolder;', False),
    ('entry.projectModified = true;', False),
    ('// project.projectModified = true;', False),
]

CASES += [
    ('every write of the project\'s state outside its owner is caught, and only those',
     {'src/mainwindow/run/Run.cpp': add('\n'.join(line for line, _ in PLANTED_PROJECT))},
     [('src/mainwindow/run/Run.cpp:%d' % (1 + i), 'roject') for i, (_, caught) in enumerate(PLANTED_PROJECT)
      if caught]),
    ('the owner writes the state; tests prepare it',
     {'src/mainwindow/project/Open.cpp': add('void open(ProjectState &project) { project.projectModified = true; }'),
      'tests/mainwindow/tst_Run.cpp': add('void prepare(ProjectState &p) { p.fieldMode = "rally"; '
                                          'project.programPaths.insert(1, path); }')},
     []),
    ('the run, the Arduino page, the builds and the folder workspace hold their state; others read it',
     {'src/mainwindow/run2d/Run.cpp': add('RunState &run = state();'),
      'src/mainwindow/arduino/Page.h': add('ArduinoState &state();'),
      'src/mainwindow/build/Builds.h': add('BuildState &state();'),
      'src/mainwindow/FolderWorkspace.h': add('void remember(FolderWorkspaceState &state);'),
      'src/mainwindow/code/Code.cpp': add('const RunState &run = field.runState();\n'
                                          'RunState *writable = nullptr;\n'
                                          'void take(ArduinoState &page, BuildState *builds);\n'
                                          'FolderWorkspaceState &workspace = folder();')},
     [('src/mainwindow/code/Code.cpp:2', 'RunState'), ('src/mainwindow/code/Code.cpp:3', 'ArduinoState'),
      ('src/mainwindow/code/Code.cpp:3', 'BuildState'), ('src/mainwindow/code/Code.cpp:4', 'FolderWorkspaceState')]),
    ('the window holds the state but writes it only through its owner',
     {'src/mainwindow/MainWindow.cpp': add('ProjectState &MainWindow::projectState() { return projectData; }\n'
                                           'void MainWindow::f() { projectData.loadingProject = true; }')},
     [('src/mainwindow/MainWindow.cpp:2', 'loadingProject')]),
]


class CheckBoundaries(unittest.TestCase):
    def test_cases(self):
        for name, changes, expected in CASES:
            with self.subTest(name):
                code, breaches = run(changes)
                self.assertEqual(code, 1 if expected else 0, breaches)
                self.assertEqual(len(breaches), len(expected), breaches)
                for (where, word), line in zip(expected, breaches):
                    self.assertTrue(line.startswith(where + ':'), line)
                    self.assertIn(word, line)

    def test_missing_table_fails(self):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, 'docs'))
            with open(os.path.join(root, 'docs', 'libraries.md'), 'w') as f:
                f.write('# no table\n')
            done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
            self.assertNotEqual(done.returncode, 0)


if __name__ == '__main__':
    unittest.main()
