"""The agent as a process: faults, concurrent callers, and every way it
ends, none of which may leave a zombie or an orphan behind."""

from __future__ import annotations

import asyncio
import ctypes
import gc
import os
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

import pytest

from conftest import our_child, running
from inputagent import Agent, AgentError, AsyncAgent


@pytest.mark.parametrize("body, error, message, ends", [
    # Never answers: ended after the timeout.
    ("exec sleep 600", TimeoutError, "no reply to 'cursor' within 0.5 s",
     True),
    ("read line; exit 3", AgentError, "exited with status 3", True),
    ("exit 0", AgentError, "exited with status 0", True),
    ("read line; kill -9 $$", AgentError, "ended by signal 9", True),
    ("read line; echo nonsense; exec cat >/dev/null", AgentError,
     "not a reply from the agent: b'nonsense\\n'", False),
])
def test_faults_raise_and_leave_no_process(start, fake, body, error, message,
                                           ends):
    agent = start(binary=fake(body), timeout=0.5)
    pid = agent._process.pid
    with pytest.raises(error) as raised:
        agent.cursor()
    assert message in str(raised.value)
    if ends:
        assert not our_child(pid)
        with pytest.raises(AgentError, match="closed"):
            agent.cursor()


def test_a_binary_that_does_not_start_raises_agent_error(start, tmp_path):
    with pytest.raises(AgentError, match="cannot start"):
        start(binary=str(tmp_path / "missing"))


@pytest.mark.parametrize("given, named, bundled, on_path, found", [
    ("/given", "/named", True, True, "/given"),
    (None, "/named", True, True, "/named"),
    (None, "", True, True, "bundled"),
    (None, None, False, True, "on PATH"),
    (None, None, False, False, None),
])
def test_binary_lookup_order(monkeypatch, tmp_path, given, named, bundled,
                             on_path, found):
    from inputagent import _core
    package, folder = tmp_path / "inputagent", tmp_path / "folder"
    (package / "bin").mkdir(parents=True)
    folder.mkdir()
    places = {"bundled": package / "bin" / "inputagent",
              "on PATH": folder / "inputagent"}
    for place, present in [("bundled", bundled), ("on PATH", on_path)]:
        if present:
            places[place].write_text("#!/bin/sh\n")
            places[place].chmod(0o755)
    monkeypatch.setattr(_core, "__file__", str(package / "_core.py"))
    monkeypatch.setenv("PATH", str(folder))
    if named is None:
        monkeypatch.delenv("INPUTAGENT_BINARY", raising=False)
    else:
        monkeypatch.setenv("INPUTAGENT_BINARY", named)
    if found is None:
        with pytest.raises(AgentError, match="inputagent not found"):
            _core.find_binary(given)
    else:
        assert _core.find_binary(given) == str(places.get(found, found))


def test_the_timeout_counts_beyond_a_hold(start, binary, x_env):
    # A hold longer than the timeout is waited for, not taken for a hang.
    agent = start(binary=binary, env=x_env, timeout=2)
    assert agent.hold("a", duration=2.5) is None
    assert agent.trusted() is True


def test_threads_each_get_their_own_replies(binary):
    with Agent(binary=binary) as agent:
        failures = []

        def caller(thread):
            for n in range(25):
                name = f"t{thread}n{n}"
                try:
                    if n % 2:
                        agent.key(name)
                    else:
                        reply = agent.request({"cmd": "key", "text": name})
                        assert reply == {"error": f"Unknown key: {name}"}
                        continue
                except AgentError as error:
                    if str(error) == f"Unknown key: {name}":
                        continue
                failures.append(name)

        threads = [threading.Thread(target=caller, args=(t,))
                   for t in range(8)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        assert failures == []


def test_coroutines_each_get_their_own_replies(binary, x_env):
    async def main():
        async with AsyncAgent(binary=binary, env=x_env) as agent:
            names = [f"c{n}" for n in range(200)]
            replies = await asyncio.gather(
                *(agent.request({"cmd": "key", "text": n}) for n in names))
            assert replies == [{"error": f"Unknown key: {n}"} for n in names]
            # A call cancelled while its command runs leaves its reply to be
            # read before the next call's.
            held = asyncio.ensure_future(agent.hold("a", duration=0.3))
            await asyncio.sleep(0.05)
            held.cancel()
            assert await agent.request({"cmd": "key", "text": "own"}) == {
                "error": "Unknown key: own"}
            await agent.move(5, 6)
            assert tuple(await agent.cursor()) == (5, 6)

    asyncio.run(main())


def _end_by_close(binary):
    agent = Agent(binary=binary)
    agent.cursor()
    agent.close()
    return agent._process.pid


def _end_by_with(binary):
    with Agent(binary=binary) as agent:
        agent.cursor()
    return agent._process.pid


def _end_by_garbage_collection(binary):
    agent = Agent(binary=binary)
    agent.cursor()
    pid = agent._process.pid
    del agent
    gc.collect()
    return pid


def _end_async_by_with(binary):
    async def main():
        async with AsyncAgent(binary=binary) as agent:
            await agent.cursor()
            return agent._transport.get_pid()

    return asyncio.run(main())


def _end_async_by_garbage_collection(binary):
    async def main():
        agent = AsyncAgent(binary=binary)
        await agent.cursor()
        pid = agent._transport.get_pid()
        del agent
        gc.collect()
        return pid

    return asyncio.run(main())


@pytest.mark.filterwarnings("ignore::ResourceWarning")
@pytest.mark.parametrize("end", [
    _end_by_close, _end_by_with, _end_by_garbage_collection,
    _end_async_by_with, _end_async_by_garbage_collection])
def test_an_ended_agent_is_reaped(binary, end):
    pid = end(binary)
    assert not our_child(pid)


CONTROLLER = """
import asyncio, sys
from inputagent import Agent, AsyncAgent
face, ending = sys.argv[1:]
if face == "sync":
    agent = Agent()
    agent.cursor()
    pid = agent._process.pid
else:
    async def main():
        agent = AsyncAgent()
        await agent.cursor()
        return agent
    agent = asyncio.run(main())
    pid = agent._transport.get_pid()
print(pid, flush=True)
sys.stdin.readline()  # killed while it waits here, or told to return
"""


@pytest.mark.parametrize("face", ["sync", "async"])
@pytest.mark.parametrize("ending", ["returns", "killed"])
def test_the_agent_ends_with_its_controlling_program(binary, face, ending):
    env = dict(os.environ, INPUTAGENT_BINARY=binary,
               PYTHONPATH=str(Path(__file__).resolve().parents[1]))
    # The agent of a killed program becomes ours, not init's, so that we see
    # how it ends and leave no zombie behind.
    prctl = ctypes.CDLL(None, use_errno=True).prctl
    PR_SET_CHILD_SUBREAPER = 36
    prctl(PR_SET_CHILD_SUBREAPER, 1)
    try:
        program = subprocess.Popen(
            [sys.executable, "-c", CONTROLLER, face, ending],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
        pid = int(program.stdout.readline())
        assert running(pid)
        if ending == "killed":
            program.send_signal(signal.SIGKILL)
        program.stdin.close()
        program.wait(60)
        program.stdout.close()
        if ending == "returns":
            # Reaped by the program itself before it exited.
            assert not os.path.exists(f"/proc/{pid}")
        else:
            # Its input closed with the program: it exits by itself, with
            # the status of an input that ended.
            deadline = time.monotonic() + 30
            while True:
                reaped, status = os.waitpid(pid, os.WNOHANG)
                if reaped:
                    break
                assert time.monotonic() < deadline, "the agent is still on"
                time.sleep(0.05)
            assert os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0
    finally:
        prctl(PR_SET_CHILD_SUBREAPER, 0)
