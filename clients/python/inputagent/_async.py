"""The asyncio agent: the same commands as coroutines, over an asyncio
subprocess whose replies arrive through a protocol."""

from __future__ import annotations

import asyncio
import os
import weakref
from typing import Any, Dict, Mapping, Optional, Union

from . import _core
from ._core import App, Command, Mods, Point


class _Replies(asyncio.SubprocessProtocol):
    """Cuts the agent's output into lines; None marks its end."""

    def __init__(self) -> None:
        self.lines: "asyncio.Queue[Optional[bytes]]" = asyncio.Queue()
        self.exited = asyncio.get_running_loop().create_future()
        self._buffer = bytearray()

    def pipe_data_received(self, fd: int, data: bytes) -> None:
        self._buffer += data
        while True:
            end = self._buffer.find(b"\n")
            if end < 0:
                return
            self.lines.put_nowait(bytes(self._buffer[:end + 1]))
            del self._buffer[:end + 1]

    def pipe_connection_lost(self, fd: int, exc: Optional[Exception]) -> None:
        if fd == 1:
            self.lines.put_nowait(None)

    def process_exited(self) -> None:
        if not self.exited.done():
            self.exited.set_result(None)


def _abandon(loop: asyncio.AbstractEventLoop,
             transport: asyncio.SubprocessTransport, replies: _Replies,
             timeout: Optional[float]) -> None:
    # Garbage collection and interpreter exit: no awaiting here, so the
    # agent is ended through the Popen object underneath. A running loop
    # closes its transport once it has reaped it (closing before would reap
    # it behind the loop's back). On a closed loop close() fails, but only
    # after marking the transport closed, which spares the program a
    # traceback from its __del__.
    _core.end_unreaped(transport.get_extra_info("subprocess"), timeout)

    def close_after_exit() -> None:
        replies.exited.add_done_callback(lambda _: transport.close())

    try:
        if loop.is_closed():
            transport.close()
        else:
            loop.call_soon_threadsafe(close_after_exit)
    except RuntimeError:
        pass


class AsyncAgent:
    """An inputagent process driven from asyncio: the methods of Agent as
    coroutines. Start it with `async with AsyncAgent() as agent` (or let the
    first call start it) and end it with `close()`; concurrent calls are
    served one after another."""

    def __init__(self, binary: Optional[Union[str, os.PathLike]] = None,
                 env: Optional[Mapping[str, str]] = None,
                 timeout: Optional[float] = _core.DEFAULT_TIMEOUT):
        """As Agent(); the process starts on entering the `async with`
        block or at the first call."""
        self.timeout = timeout
        self._path = _core.find_binary(binary)
        self._env = None if env is None else dict(env)
        self._lock: Optional[asyncio.Lock] = None
        self._transport: Optional[asyncio.SubprocessTransport] = None
        self._replies: Optional[_Replies] = None
        self._finalizer: Optional[weakref.finalize] = None
        self._closed = False
        self._owed = 0  # replies to requests whose callers were cancelled

    async def __aenter__(self) -> "AsyncAgent":
        await self._start()
        return self

    async def __aexit__(self, *exc_info: Any) -> None:
        await self.close()

    async def _start(self) -> None:
        if self._lock is None:
            self._lock = asyncio.Lock()
        async with self._lock:
            if self._transport is not None or self._closed:
                return
            loop = asyncio.get_running_loop()
            try:
                self._transport, self._replies = await loop.subprocess_exec(
                    _Replies, self._path, stdin=asyncio.subprocess.PIPE,
                    stdout=asyncio.subprocess.PIPE, stderr=None,
                    env=self._env)
            except OSError as error:
                raise _core.start_failed(self._path, error) from error
            self._finalizer = weakref.finalize(
                self, _abandon, loop, self._transport, self._replies,
                self.timeout)

    async def close(self) -> None:
        """Closes the agent's input and waits for it to exit."""
        if self._lock is None:
            self._closed = True
            return
        async with self._lock:
            await self._end(kill=False)

    async def _end(self, kill: bool) -> None:
        self._closed = True
        transport, replies = self._transport, self._replies
        if transport is None or replies is None:
            return
        if kill:
            transport.kill()
        else:
            stdin = transport.get_pipe_transport(0)
            if stdin is not None:
                stdin.close()
        wait = _core.DEFAULT_TIMEOUT if self.timeout is None else self.timeout
        try:
            await asyncio.wait_for(asyncio.shield(replies.exited), wait)
        except asyncio.TimeoutError:
            transport.kill()
            await replies.exited
        transport.close()
        if self._finalizer is not None:
            self._finalizer.detach()

    async def _reply(self, command: Command) -> bytes:
        assert self._replies is not None
        seconds = _core.deadline(self.timeout, command)
        try:
            line = await asyncio.wait_for(self._replies.lines.get(), seconds)
        except asyncio.TimeoutError:
            await self._end(kill=True)
            # asyncio's TimeoutError is the builtin one only from 3.11 on.
            raise _core.timed_out(command, seconds) from None
        if line is None:
            await self._end(kill=False)
            assert self._transport is not None
            raise _core.exited(self._transport.get_returncode())
        return line

    async def _run(self, command: Command) -> Any:
        line = _core.encode(command)
        await self._start()
        assert self._lock is not None
        async with self._lock:
            if self._closed or self._transport is None:
                raise _core.AgentError("the agent is closed")
            while self._owed:
                await self._reply(command)
                self._owed -= 1
            stdin = self._transport.get_pipe_transport(0)
            if stdin is not None and not stdin.is_closing():
                stdin.write(line)
            # Cancelled from here on, the reply is still owed: the next
            # call reads it first.
            self._owed += 1
            reply = await self._reply(command)
            self._owed -= 1
        return _core.result(command, reply)

    async def trusted(self) -> bool:
        """Whether this agent may post input."""
        return await self._run(_core.trusted())

    async def secure(self) -> bool:
        """Whether secure keyboard entry is on."""
        return await self._run(_core.secure())

    async def frontmost(self) -> App:
        """The frontmost application."""
        return await self._run(_core.frontmost())

    async def cursor(self) -> Point:
        """Where the pointer is."""
        return await self._run(_core.cursor())

    async def move(self, x: float, y: float) -> None:
        """Moves the pointer to (x, y)."""
        await self._run(_core.move(x, y))

    async def click(self, x: float, y: float, button: str = "left",
                    count: int = 1, mods: Mods = "") -> None:
        """Clicks `count` times at (x, y) with "left", "right" or "middle"."""
        await self._run(_core.click(x, y, button, count, mods))

    async def down(self) -> None:
        """Presses the left button where the pointer is."""
        await self._run(_core.down())

    async def up(self) -> None:
        """Releases the left button where the pointer is."""
        await self._run(_core.up())

    async def drag(self, x1: float, y1: float, x2: float, y2: float,
                   mods: Mods = "") -> None:
        """Drags with the left button from (x1, y1) to (x2, y2)."""
        await self._run(_core.drag(x1, y1, x2, y2, mods))

    async def scroll(self, amount: int = 3, direction: str = "down",
                     x: Optional[float] = None, y: Optional[float] = None,
                     mods: Mods = "") -> None:
        """Scrolls `amount` steps "down", "up", "left" or "right", at (x, y)
        when given (both or neither)."""
        await self._run(_core.scroll(amount, direction, x, y, mods))

    async def type(self, text: str) -> None:
        """Types `text` exactly."""
        await self._run(_core.type_text(text))

    async def key(self, combo: str, repeat: int = 1) -> None:
        """Presses a combination such as "ctrl+shift+z" `repeat` times."""
        await self._run(_core.key(combo, repeat))

    async def hold(self, key: str, duration: float = 1.0) -> None:
        """Holds one key down for `duration` seconds (at most 10)."""
        await self._run(_core.hold(key, duration))

    async def request(self, request: Mapping[str, Any]) -> Dict[str, Any]:
        """Sends one raw request and returns its reply as a dict, error
        replies included."""
        return await self._run(_core.raw(request))
