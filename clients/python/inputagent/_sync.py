"""The blocking agent: a child process, a thread that reads its replies,
and a lock that keeps one request and its reply together."""

from __future__ import annotations

import os
import queue
import subprocess
import threading
import weakref
from typing import IO, Any, Dict, Mapping, Optional, Union

from . import _core
from ._core import App, Command, Mods, Point


def _read_lines(output: IO[bytes], lines: "queue.Queue[Optional[bytes]]"):
    # A thread rather than select(): pipes cannot be polled on Windows.
    for line in output:
        lines.put(line)
    lines.put(None)


class Agent:
    """An inputagent process, driven with one blocking call per command.

    Calls from several threads are serialised. Closing it (or leaving the
    `with` block, or dropping the last reference, or the interpreter
    exiting) closes the agent's input and waits for it to exit. A
    controlling program that is killed closes that input too, and the agent
    exits by itself once it has finished the command in hand.
    """

    def __init__(self, binary: Optional[Union[str, os.PathLike]] = None,
                 env: Optional[Mapping[str, str]] = None,
                 timeout: Optional[float] = _core.DEFAULT_TIMEOUT):
        """Starts the agent. `binary` overrides the lookup (INPUTAGENT_BINARY,
        the bundled binary, PATH); `env` replaces the environment, as for
        subprocess; `timeout` is how many seconds a reply may take beyond the
        command's own pauses (None: no limit)."""
        self.timeout = timeout
        self._lock = threading.Lock()
        self._closed = False
        self._owed = 0  # replies to requests whose callers were interrupted
        path = _core.find_binary(binary)
        try:
            self._process = subprocess.Popen(
                [path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                env=None if env is None else dict(env))
        except OSError as error:
            raise _core.start_failed(path, error) from error
        self._lines: "queue.Queue[Optional[bytes]]" = queue.Queue()
        threading.Thread(target=_read_lines, name="inputagent-replies",
                         args=(self._process.stdout, self._lines),
                         daemon=True).start()
        self._finalizer = weakref.finalize(self, _core.shutdown,
                                           self._process, timeout)

    def __enter__(self) -> "Agent":
        return self

    def __exit__(self, *exc_info: Any) -> None:
        self.close()

    def close(self) -> None:
        """Closes the agent's input and waits for it to exit."""
        with self._lock:
            self._closed = True
            self._finalizer()

    def _reply(self, command: Command) -> bytes:
        seconds = _core.deadline(self.timeout, command)
        try:
            line = self._lines.get(timeout=seconds)
        except queue.Empty:
            self._closed = True
            self._process.kill()
            self._finalizer()
            raise _core.timed_out(command, seconds) from None
        if line is None:
            self._closed = True
            self._finalizer()
            raise _core.exited(self._process.returncode)
        return line

    def _run(self, command: Command) -> Any:
        line = _core.encode(command)
        with self._lock:
            if self._closed:
                raise _core.AgentError("the agent is closed")
            while self._owed:
                self._reply(command)
                self._owed -= 1
            try:
                self._process.stdin.write(line)
                self._process.stdin.flush()
            except OSError:
                pass  # It is gone: its output ends, and _reply says so.
            self._owed += 1
            reply = self._reply(command)
            self._owed -= 1
        return _core.result(command, reply)

    def trusted(self) -> bool:
        """Whether this agent may post input."""
        return self._run(_core.trusted())

    def secure(self) -> bool:
        """Whether secure keyboard entry is on."""
        return self._run(_core.secure())

    def frontmost(self) -> App:
        """The frontmost application."""
        return self._run(_core.frontmost())

    def cursor(self) -> Point:
        """Where the pointer is."""
        return self._run(_core.cursor())

    def move(self, x: float, y: float) -> None:
        """Moves the pointer to (x, y)."""
        self._run(_core.move(x, y))

    def click(self, x: float, y: float, button: str = "left", count: int = 1,
              mods: Mods = "") -> None:
        """Clicks `count` times at (x, y) with "left", "right" or "middle"."""
        self._run(_core.click(x, y, button, count, mods))

    def down(self) -> None:
        """Presses the left button where the pointer is."""
        self._run(_core.down())

    def up(self) -> None:
        """Releases the left button where the pointer is."""
        self._run(_core.up())

    def drag(self, x1: float, y1: float, x2: float, y2: float,
             mods: Mods = "") -> None:
        """Drags with the left button from (x1, y1) to (x2, y2)."""
        self._run(_core.drag(x1, y1, x2, y2, mods))

    def scroll(self, amount: int = 3, direction: str = "down",
               x: Optional[float] = None, y: Optional[float] = None,
               mods: Mods = "") -> None:
        """Scrolls `amount` steps "down", "up", "left" or "right", at (x, y)
        when given (both or neither)."""
        self._run(_core.scroll(amount, direction, x, y, mods))

    def type(self, text: str) -> None:
        """Types `text` exactly."""
        self._run(_core.type_text(text))

    def key(self, combo: str, repeat: int = 1) -> None:
        """Presses a combination such as "ctrl+shift+z" `repeat` times;
        AgentError("Unknown key: ...") for a name the agent does not know."""
        self._run(_core.key(combo, repeat))

    def hold(self, key: str, duration: float = 1.0) -> None:
        """Holds one key down for `duration` seconds (at most 10)."""
        self._run(_core.hold(key, duration))

    def request(self, request: Mapping[str, Any]) -> Dict[str, Any]:
        """Sends one raw request and returns its reply as a dict, error
        replies included."""
        return self._run(_core.raw(request))
