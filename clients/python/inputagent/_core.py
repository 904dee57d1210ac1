"""What both faces share: the commands' requests, the reading of replies,
the binary lookup and the ending of a process.

The sync and async agents only move lines; everything that knows the
protocol is here.
"""

from __future__ import annotations

import json
import math
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path
from typing import Any, Callable, Dict, Mapping, NamedTuple, Optional
from typing import Sequence, Union

Mods = Union[str, Sequence[str]]
"""Modifiers: "cmd+shift", or a sequence of words such as ["cmd", "shift"]."""

DEFAULT_TIMEOUT = 30.0


class App(NamedTuple):
    """The frontmost application: empty texts when unknown."""

    name: str
    bundle: str


class Point(NamedTuple):
    """A point on the screen, in the agent's coordinates."""

    x: float
    y: float


class AgentError(Exception):
    """An error reply, or an agent that is gone.

    `reply` is the reply as a dict (``{"error": "..."}``), or None when the
    agent exited, could not start or wrote something that is not a reply.
    """

    def __init__(self, message: str, reply: Optional[Dict[str, Any]] = None):
        super().__init__(message)
        self.message = message
        self.reply = reply


class Command(NamedTuple):
    """One request and what its reply becomes."""

    request: Dict[str, Any]
    result: Callable[[Dict[str, Any]], Any]
    # An error reply is returned as it is instead of raised.
    raw: bool = False


def _none(reply: Dict[str, Any]) -> None:
    return None


def _mods(mods: Mods) -> str:
    if isinstance(mods, str):
        return mods
    words = list(mods)
    for word in words:
        if not isinstance(word, str):
            raise TypeError(f"mods: {word!r} is not a text")
    return "+".join(words)


def trusted() -> Command:
    return Command({"cmd": "trusted"}, lambda r: r.get("ok") is True)


def secure() -> Command:
    return Command({"cmd": "secure"}, lambda r: r.get("secure") is True)


def frontmost() -> Command:
    return Command({"cmd": "frontmost"},
                   lambda r: App(r.get("name", ""), r.get("bundle", "")))


def cursor() -> Command:
    return Command({"cmd": "cursor"},
                   lambda r: Point(r.get("x", 0), r.get("y", 0)))


def move(x: float, y: float) -> Command:
    return Command({"cmd": "move", "x": x, "y": y}, _none)


def click(x: float, y: float, button: str, count: int,
          mods: Mods) -> Command:
    return Command({"cmd": "click", "x": x, "y": y, "button": button,
                    "count": count, "mods": _mods(mods)}, _none)


def down() -> Command:
    return Command({"cmd": "down"}, _none)


def up() -> Command:
    return Command({"cmd": "up"}, _none)


def drag(x1: float, y1: float, x2: float, y2: float, mods: Mods) -> Command:
    return Command({"cmd": "drag", "x1": x1, "y1": y1, "x2": x2, "y2": y2,
                    "mods": _mods(mods)}, _none)


def scroll(amount: int, direction: str, x: Optional[float],
           y: Optional[float], mods: Mods) -> Command:
    if (x is None) != (y is None):
        raise ValueError("scroll: give both x and y, or neither")
    request: Dict[str, Any] = {"cmd": "scroll", "amount": amount,
                               "dir": direction, "mods": _mods(mods)}
    if x is not None:
        request.update(x=x, y=y)
    return Command(request, _none)


def type_text(text: str) -> Command:
    return Command({"cmd": "type", "text": text}, _none)


def key(combo: str, repeat: int) -> Command:
    return Command({"cmd": "key", "text": combo, "repeat": repeat}, _none)


def hold(name: str, duration: float) -> Command:
    return Command({"cmd": "hold", "text": name, "duration": duration},
                   _none)


def raw(request: Mapping[str, Any]) -> Command:
    return Command(dict(request), lambda r: r, raw=True)


def encode(command: Command) -> bytes:
    """The request as one line: JSON escapes every line break in a text."""
    line = json.dumps(command.request, ensure_ascii=False,
                      separators=(",", ":"))
    return line.encode("utf-8", "surrogatepass") + b"\n"


def result(command: Command, line: bytes) -> Any:
    """What a reply line means for its command; raises AgentError for an
    error reply (unless the command is raw) and for a line that is no reply."""
    try:
        reply = json.loads(line.decode("utf-8", "replace"))
    except ValueError:
        reply = None
    if not isinstance(reply, dict):
        raise AgentError(f"not a reply from the agent: {line[:200]!r}")
    if "error" in reply and not command.raw:
        raise AgentError(str(reply["error"]), reply)
    return command.result(reply)


def _number(value: Any, default: float) -> float:
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        return default
    return float(value) if math.isfinite(value) else default


def deadline(timeout: Optional[float], command: Command) -> Optional[float]:
    """How long to wait for the reply: the timeout beyond the pauses that
    the command itself asks for (a hold's duration, typing's pauses)."""
    if timeout is None:
        return None
    request = command.request
    cmd = request.get("cmd")
    pauses = 0.0
    if cmd == "hold":
        pauses = min(max(_number(request.get("duration"), 1.0), 0.0), 10.0)
    elif cmd == "type" and isinstance(request.get("text"), str):
        units = len(request["text"].encode("utf-16-le", "surrogatepass")) // 2
        pauses = math.ceil(units / 16) * 0.012
    elif cmd == "key" and isinstance(request.get("text"), str):
        repeat = min(max(_number(request.get("repeat"), 1.0), 1.0), 100.0)
        pauses = repeat * (request["text"].count("+") + 1) * 0.015
    return timeout + pauses


def find_binary(binary: Optional[Union[str, os.PathLike]] = None) -> str:
    """The agent to start: `binary`, else INPUTAGENT_BINARY, else the one
    bundled in this package (wheels carry it in inputagent/bin), else the
    first `inputagent` on PATH."""
    if binary is not None:
        return os.fspath(binary)
    named = os.environ.get("INPUTAGENT_BINARY")
    if named:
        return named
    name = "inputagent.exe" if sys.platform == "win32" else "inputagent"
    bundled = Path(__file__).resolve().parent / "bin" / name
    if bundled.is_file():
        return str(bundled)
    found = shutil.which("inputagent")
    if found:
        return found
    raise AgentError("inputagent not found: pass binary=..., set "
                     "INPUTAGENT_BINARY, or put inputagent on PATH")


def start_failed(binary: str, error: OSError) -> AgentError:
    return AgentError(f"cannot start {binary}: {error}")


def exited(status: Optional[int]) -> AgentError:
    if status is None:
        return AgentError("the agent closed its output")
    if status < 0:
        return AgentError(f"the agent was ended by signal {-status}")
    return AgentError(f"the agent exited with status {status}")


def timed_out(command: Command, seconds: Optional[float]) -> TimeoutError:
    return TimeoutError(f"no reply to {command.request.get('cmd')!r} within "
                        f"{seconds:g} s; the agent was ended")


def shutdown(process: subprocess.Popen, timeout: Optional[float]) -> None:
    """Ends an agent and reaps it: its input closes, so it finishes the
    command in hand and exits; one that does not within `timeout` (or 30 s)
    is killed. Runs from close(), from garbage collection and at exit."""
    _close_input(process)
    try:
        process.wait(timeout if timeout is not None else DEFAULT_TIMEOUT)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def end_unreaped(process: subprocess.Popen, timeout: Optional[float]) -> None:
    """As shutdown(), for a process that asyncio reaps: waits for it to
    exit but leaves it to asyncio's watcher, which would otherwise find its
    child gone."""
    _close_input(process)
    if sys.platform == "win32":
        shutdown(process, timeout)  # Nothing to reap there.
        return
    limit = time.monotonic() + (
        timeout if timeout is not None else DEFAULT_TIMEOUT)
    while True:
        try:
            if os.waitid(os.P_PID, process.pid,
                         os.WEXITED | os.WNOHANG | os.WNOWAIT) is not None:
                return
        except ChildProcessError:
            return  # Reaped already.
        if time.monotonic() > limit:
            process.kill()
            return
        time.sleep(0.01)


def _close_input(process: subprocess.Popen) -> None:
    try:
        if process.stdin is not None and not process.stdin.closed:
            process.stdin.close()
    except OSError:
        pass  # A pipe whose reader is gone cannot flush; it is closed.
