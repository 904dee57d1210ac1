"""Drive inputagent, which synthesises real input, from Python.

    from inputagent import Agent
    with Agent() as agent:
        agent.click(300, 150)
        agent.type("héllo\n")
"""

from ._async import AsyncAgent
from ._core import AgentError, App, Mods, Point
from ._sync import Agent

__all__ = ["Agent", "AsyncAgent", "AgentError", "App", "Mods", "Point"]
