"""Makes sure the running Python has Debian's aiohttp (python3-aiohttp).

Debian installs aiohttp for its own /usr/bin/python3; another python3 first on PATH (a pyenv, a
virtual environment) does not see it. An entry calls `need_aiohttp()` before importing aiohttp:
under another Python it runs itself again under Debian's, else it stops with one line.
"""

import os
import sys

DEBIAN_PYTHON = "/usr/bin/python3"


def need_aiohttp(name):
    try:
        import aiohttp  # noqa: F401
        return
    except ImportError:
        pass
    if os.path.realpath(sys.executable) != os.path.realpath(DEBIAN_PYTHON) and os.access(DEBIAN_PYTHON, os.X_OK) \
            and not os.environ.get("QUILLORY_REEXEC"):
        os.environ["QUILLORY_REEXEC"] = "1"
        os.execv(DEBIAN_PYTHON, [DEBIAN_PYTHON] + sys.argv)
    sys.exit("%s: python3-aiohttp is missing (tools/install-deps.sh installs it)" % name)
