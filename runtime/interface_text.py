"""The studio's interface language for the runtime's own texts.

The studio names the current language file in KELVARIS_MESSAGES (absent for
Russian). tr(text) looks a Russian source text up in its "messages" as the
studio does: exactly, then the core without outer white space (kept around
the translation), then that core with inner runs of white space made one
blank. A text without an entry stays Russian. Loaded by its path, like
atomic_file.py, so no script changes sys.path for it.
"""
import json
import os

LIMIT = 8 * 1024 * 1024


def _load():
    path = os.environ.get("KELVARIS_MESSAGES")
    if not path:
        return {}
    try:
        with open(path, "rb") as f:
            data = f.read(LIMIT + 1)
        if len(data) > LIMIT:
            return {}
        document = json.loads(data.decode("utf-8"))
    except (OSError, ValueError):
        return {}
    messages = document.get("messages") if isinstance(document, dict) else None
    if not isinstance(messages, dict):
        return {}
    return {k: v for k, v in messages.items() if isinstance(k, str) and isinstance(v, str) and v}


MESSAGES = _load()


def tr(text):
    if not MESSAGES or not text:
        return text
    found = MESSAGES.get(text)
    if found:
        return found
    core = text.strip()
    begin = len(text) - len(text.lstrip())
    end = begin + len(core)
    found = MESSAGES.get(core) if core != text else None
    if not found:
        simple = " ".join(core.split())
        if simple != core:
            found = MESSAGES.get(simple)
    if not found:
        return text
    return text[:begin] + found + text[end:]
