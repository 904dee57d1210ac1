"""Fixtures: the built agent, a virtual X display of its own, stand-in
agents that misbehave, and both faces of the client behind one interface."""

from __future__ import annotations

import asyncio
import ctypes
import os
import signal
import stat
import subprocess
from pathlib import Path

import pytest

from inputagent import Agent, AsyncAgent

REPO = Path(__file__).resolve().parents[3]


@pytest.fixture(scope="session")
def binary() -> str:
    """The agent under test: INPUTAGENT_BINARY (ctest sets it), else the
    build folder's."""
    path = os.environ.get("INPUTAGENT_BINARY") or str(REPO / "build" /
                                                      "inputagent")
    if not os.access(path, os.X_OK):
        pytest.fail(f"no agent at {path}: build it, or set INPUTAGENT_BINARY")
    return path


def _die_with_parent() -> None:
    # Xvfb does not end with the test run; a run killed by a timeout must not
    # leave it behind.
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


@pytest.fixture(scope="session")
def display():
    """A display name of an Xvfb of our own. The server picks a free number
    and writes it on a pipe, so runs side by side never share a server."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24",
         "-noreset", "-nolisten", "tcp"],
        pass_fds=[write_end], stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL, preexec_fn=_die_with_parent)
    os.close(write_end)
    with os.fdopen(read_end) as numbers:
        number = numbers.readline().strip()
    try:
        if not number:
            pytest.fail("Xvfb did not start")
        yield ":" + number
    finally:
        server.terminate()
        server.wait()


class Environment(dict):
    """Environment variables that a failing test does not print."""

    def __repr__(self):
        return f"<environment DISPLAY={self.get('DISPLAY')}>"


@pytest.fixture
def x_env(display):
    """The environment of an agent that drives the test display."""
    env = Environment(os.environ, DISPLAY=display)
    env.pop("WAYLAND_DISPLAY", None)
    return env


@pytest.fixture
def fake(tmp_path):
    """Writes a stand-in agent (a shell script) and returns its path."""

    def write(body: str) -> str:
        path = tmp_path / f"fake-agent-{len(list(tmp_path.iterdir()))}"
        path.write_text("#!/bin/sh\n" + body + "\n")
        path.chmod(path.stat().st_mode | stat.S_IXUSR)
        return str(path)

    return write


class BlockingAsyncAgent:
    """An AsyncAgent driven through the calls of Agent, each on its own
    event loop's run, so that one table of cases serves both faces."""

    def __init__(self, **options):
        self._loop = asyncio.new_event_loop()
        self._agent = AsyncAgent(**options)
        self._loop.run_until_complete(self._agent.__aenter__())
        self._process = self._agent._transport.get_extra_info("subprocess")

    def __getattr__(self, name):
        method = getattr(self._agent, name)
        return lambda *args, **kwargs: self._loop.run_until_complete(
            method(*args, **kwargs))

    def close(self):
        if not self._loop.is_closed():
            self._loop.run_until_complete(self._agent.close())
            self._loop.close()


@pytest.fixture(params=["Agent", "AsyncAgent"])
def start(request):
    """Starts agents of one face (each test runs with both) and closes them
    after the test."""
    made = []

    def make(**options):
        face = Agent if request.param == "Agent" else BlockingAsyncAgent
        agent = face(**options)
        made.append(agent)
        return agent

    yield make
    for agent in made:
        agent.close()


def our_child(pid: int) -> bool:
    """Whether `pid` is a child of this process, running or a zombie."""
    try:
        with open(f"/proc/{pid}/stat") as status:
            fields = status.read().rsplit(")", 1)[1].split()
    except FileNotFoundError:
        return False
    return int(fields[1]) == os.getpid()


def running(pid: int) -> bool:
    """Whether `pid` exists and is not a zombie, whoever its parent is."""
    try:
        with open(f"/proc/{pid}/stat") as status:
            return status.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False
