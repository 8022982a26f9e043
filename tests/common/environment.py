"""The environment of a program under test."""

import os
from pathlib import Path

PROXY_VARIABLES = {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "ftp_proxy"}


def program_env(home, **extra):
    """The caller's environment without proxy settings, with data, cache and
    configuration folders of the program's own under `home`, and `extra`."""
    env = {k: v for k, v in os.environ.items() if k.lower() not in PROXY_VARIABLES}
    for name in ("XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"):
        folder = Path(home) / name.lower()
        folder.mkdir(parents=True, exist_ok=True)
        env[name] = str(folder)
    env.update({k: str(v) for k, v in extra.items()})
    return env
