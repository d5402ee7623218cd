#!/usr/bin/python3
"""Prints what one running program shows, as a screen reader sees it, in JSON.

The program's widgets are read over the accessibility bus (AT-SPI): every window, label, list
entry, text box and menu item with its role, its name, its text and its states. The tests use
it to read message texts, list entries and box contents as the user sees them, without any hook
in the program. Usage: read_screen.py PID
"""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

STATES = {
    "showing": Atspi.StateType.SHOWING,
    "focused": Atspi.StateType.FOCUSED,
    "enabled": Atspi.StateType.ENABLED,
    "checked": Atspi.StateType.CHECKED,
    "selected": Atspi.StateType.SELECTED,
}
MAX_DEPTH = 40


def text_of(accessible):
    text = accessible.get_text_iface() if hasattr(accessible, "get_text_iface") else None
    if text is None:
        return None
    return Atspi.Text.get_text(text, 0, Atspi.Text.get_character_count(text))


def node(accessible, depth=0):
    states = accessible.get_state_set()
    out = {
        "role": accessible.get_role_name() or "",
        "name": accessible.get_name() or "",
        "text": text_of(accessible),
    }
    for key, state in STATES.items():
        out[key] = bool(states.contains(state))
    if out["showing"]:
        component = accessible.get_component_iface() if hasattr(accessible, "get_component_iface") else None
        if component is not None:
            box = Atspi.Component.get_extents(component, Atspi.CoordType.SCREEN)
            out["extents"] = [box.x, box.y, box.width, box.height]
    children = []
    if depth < MAX_DEPTH:
        for i in range(accessible.get_child_count()):
            child = accessible.get_child_at_index(i)
            if child is not None:
                children.append(node(child, depth + 1))
    out["children"] = children
    return out


def main():
    import warnings

    warnings.simplefilter("ignore")
    pid = int(sys.argv[1])
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            json.dump(node(app), sys.stdout)
            return 0
    print("no application with process id %d on the accessibility bus" % pid, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
