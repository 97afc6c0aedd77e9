"""What the build's generators share: writing a generated file."""
import os


def write_if_changed(path, text):
    """Writes TEXT to PATH unless it already holds it (an unchanged file keeps its time, so
    nothing that includes it is rebuilt), through a temporary file renamed into place."""
    path = os.fspath(path)
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)
