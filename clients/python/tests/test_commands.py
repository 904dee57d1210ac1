"""Every command through both faces: what goes on the wire, and what the
real agent does with it on a virtual X display."""

from __future__ import annotations

import json

import pytest

from inputagent import AgentError, App, Point

# (call, the request it must send). The agent takes a missing or misnamed
# member for its default, so a wrong name would pass unseen end to end.
WIRE = [
    (lambda a: a.trusted(), {"cmd": "trusted"}),
    (lambda a: a.secure(), {"cmd": "secure"}),
    (lambda a: a.frontmost(), {"cmd": "frontmost"}),
    (lambda a: a.cursor(), {"cmd": "cursor"}),
    (lambda a: a.move(3, 4.5), {"cmd": "move", "x": 3, "y": 4.5}),
    (lambda a: a.click(5, 6),
     {"cmd": "click", "x": 5, "y": 6, "button": "left", "count": 1,
      "mods": ""}),
    (lambda a: a.click(5, 6, button="right", count=2, mods=["cmd", "shift"]),
     {"cmd": "click", "x": 5, "y": 6, "button": "right", "count": 2,
      "mods": "cmd+shift"}),
    (lambda a: a.down(), {"cmd": "down"}),
    (lambda a: a.up(), {"cmd": "up"}),
    (lambda a: a.drag(1, 2, 3, 4, mods="alt"),
     {"cmd": "drag", "x1": 1, "y1": 2, "x2": 3, "y2": 4, "mods": "alt"}),
    (lambda a: a.scroll(),
     {"cmd": "scroll", "amount": 3, "dir": "down", "mods": ""}),
    (lambda a: a.scroll(amount=7, direction="left", x=8, y=9,
                        mods=("ctrl",)),
     {"cmd": "scroll", "amount": 7, "dir": "left", "x": 8, "y": 9,
      "mods": "ctrl"}),
    (lambda a: a.type('a "line"\nand ✓ 𝄞'),
     {"cmd": "type", "text": 'a "line"\nand ✓ 𝄞'}),
    (lambda a: a.key("ctrl+shift+z", repeat=3),
     {"cmd": "key", "text": "ctrl+shift+z", "repeat": 3}),
    (lambda a: a.hold("a", duration=0.5),
     {"cmd": "hold", "text": "a", "duration": 0.5}),
    (lambda a: a.request({"cmd": "x", "n": [1]}), {"cmd": "x", "n": [1]}),
]


def test_each_call_sends_its_request_on_one_line(start, fake, tmp_path):
    log = tmp_path / "requests"
    # Answers every request with a reply that every command can read.
    recorder = fake(
        'while IFS= read -r line; do printf "%s\\n" "$line" >>"$LOG"; '
        'echo \'{"ok":true,"secure":false,"name":"","bundle":"","x":0,'
        '"y":0}\'; done')
    agent = start(binary=recorder,
                  env={"LOG": str(log), "PATH": "/usr/bin:/bin"})
    for call, _ in WIRE:
        call(agent)
    sent = [json.loads(line) for line in log.read_text("utf-8").splitlines()]
    assert sent == [request for _, request in WIRE]


@pytest.mark.parametrize("call, where", [
    (lambda a: a.move(100, 200), (100, 200)),
    (lambda a: a.click(300, 40, count=2), (300, 40)),
    (lambda a: a.drag(10, 10, 500, 600, mods="shift"), (500, 600)),
    (lambda a: a.scroll(amount=1, direction="up", x=70, y=80), (70, 80)),
    (lambda a: a.move(1279, 799), (1279, 799)),
])
def test_pointer_commands_leave_the_pointer_where_asked(start, binary, x_env,
                                                        call, where):
    agent = start(binary=binary, env=x_env)
    assert call(agent) is None
    assert agent.cursor() == Point(*where)


def test_queries_and_commands_on_a_display(start, binary, x_env):
    agent = start(binary=binary, env=x_env)
    assert agent.trusted() is True
    assert agent.secure() is False
    front = agent.frontmost()
    assert isinstance(front, App) and isinstance(front.name, str)
    agent.move(20, 20)
    for call in [lambda: agent.down(), lambda: agent.up(),
                 lambda: agent.key("ctrl+a"), lambda: agent.key("f5"),
                 lambda: agent.type("héllo wörld ✓\n"),
                 lambda: agent.hold("a", duration=0.05),
                 lambda: agent.scroll(mods=["ctrl", "shift"])]:
        assert call() is None


@pytest.mark.parametrize("call, message", [
    (lambda a: a.key("ctrl+zork"), "Unknown key: ctrl+zork"),
    (lambda a: a.key("shift+" + "é" * 3, repeat=2), "Unknown key: shift+ééé"),
    (lambda a: a.hold("zz"), "Unknown key"),
])
def test_error_replies_raise_agent_error_with_the_reply(start, binary, x_env,
                                                        call, message):
    agent = start(binary=binary, env=x_env)
    with pytest.raises(AgentError) as raised:
        call(agent)
    assert str(raised.value) == message
    assert raised.value.reply == {"error": message}
    assert agent.trusted() is True  # and it still answers


@pytest.mark.parametrize("request_, reply", [
    ({"cmd": "nope"}, {"error": "unknown command"}),
    ({"cmd": "Cursor"}, {"error": "unknown command"}),
    ({"text": "no cmd"}, {"error": "bad command"}),
    ({"cmd": "move", "x": 12, "y": 34}, {"ok": True}),
])
def test_request_returns_the_raw_reply(start, binary, x_env, request_, reply):
    agent = start(binary=binary, env=x_env)
    assert agent.request(request_) == reply
