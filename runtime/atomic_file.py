"""The one way the runtime scripts write a file, as the studio's own writer
does: a temporary file beside the target, every write, the fsync and the
close checked, then one rename. On any failure the temporary file goes, the
old file stays as it was, and the OSError names the target."""
import errno
import os
import stat

PIECE = 1 << 20


def _mode_for(path):
    """The old file's mode, or the mode a new file would get."""
    try:
        old = os.lstat(path)
    except FileNotFoundError:
        mask = os.umask(0)
        os.umask(mask)
        return 0o666 & ~mask
    if stat.S_ISLNK(old.st_mode):
        raise OSError(errno.ELOOP, os.strerror(errno.ELOOP), path)
    if stat.S_ISDIR(old.st_mode):
        raise OSError(errno.EISDIR, os.strerror(errno.EISDIR), path)
    return stat.S_IMODE(old.st_mode)


def _write_all(fd, data, path):
    view = memoryview(data)
    while view:
        n = os.write(fd, view[:PIECE])
        if n <= 0:
            raise OSError(errno.ENOSPC, os.strerror(errno.ENOSPC), path)
        view = view[n:]


def replace_file(path, produce, sync=True):
    """Replaces path by what produce(write) writes; write(bytes) raises on a
    failed write. sync False: a scratch file that a compiler reads at once."""
    path = os.path.abspath(path)
    folder = os.path.dirname(path)
    try:
        mode = _mode_for(path)
        temporary = None
        for attempt in range(100):
            name = os.path.join(folder, ".%s.kvsave-%s" % (os.path.basename(path)[:200], os.urandom(4).hex()))
            try:
                fd = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_CLOEXEC, 0o600)
            except FileExistsError:
                continue
            temporary = name
            break
        if temporary is None:
            raise OSError(errno.EEXIST, os.strerror(errno.EEXIST), path)
    except OSError as e:
        raise OSError(e.errno, e.strerror, path) from e
    try:
        try:
            os.fchmod(fd, mode)
            produce(lambda data: _write_all(fd, data, path))
            if sync:
                os.fsync(fd)
        finally:
            closing, fd = fd, -1
            os.close(closing)
        os.replace(temporary, path)
    except BaseException as e:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        if isinstance(e, OSError) and e.filename in (None, temporary):
            raise OSError(e.errno, e.strerror, path) from e
        raise
    if sync:
        try:
            sync_folder(folder)
        except OSError as e:
            raise OSError(e.errno, e.strerror, path) from e


def sync_folder(folder):
    """Syncs a folder's entries, so a rename in it survives a crash; a file
    system that cannot sync a folder (EINVAL) counts as synced."""
    fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
    try:
        os.fsync(fd)
    except OSError as e:
        if e.errno != errno.EINVAL:
            raise
    finally:
        os.close(fd)


def write_file(path, data, sync=True):
    """Replaces path by data (bytes, or text written as UTF-8)."""
    if isinstance(data, str):
        data = data.encode("utf-8")
    replace_file(path, lambda write: write(data), sync)


def copy_file(source, path, sync=True):
    """Replaces path by a copy of source, read in pieces."""
    with open(source, "rb") as f:
        def produce(write):
            while True:
                piece = f.read(PIECE)
                if not piece:
                    return
                write(piece)
        replace_file(path, produce, sync)
