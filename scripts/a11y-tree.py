#!/usr/bin/python3
"""Reads a running korvel-diagnost as a screen reader does (at-spi) and checks that it can be used
that way: every control has a name; after "Порт COM1" is pressed (through at-spi, as a reader's
user would) the values are described by caption and value and the receive log's lines read as text.

Usage: a11y-tree.py PID [--print]. Run it on the window's D-Bus session (see check-a11y.sh).
Exit 0: all is readable; 1: something is not (listed); 2: the window is not on the bus."""
import re
import sys
import time

import pyatspi

# Roles a user operates: each needs a name a reader can say.
CONTROLS = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT,
    pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_SLIDER, pyatspi.ROLE_PROGRESS_BAR,
}
LOG_NAME = "Лог приёма"
STAMP = re.compile(r"^\d\d:\d\d:\d\d\.\d\d\d  ")


def find_app(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            pass
    return None


def text_of(o, limit=100000):
    try:
        t = o.queryText()
        return t.getText(0, min(t.characterCount, limit))
    except Exception:
        return ""


def walk(o, path=()):
    """Yields (object, path of names) for o and everything below it."""
    try:
        name = o.name or ""
    except Exception:
        return
    here = path + (name or o.getRoleName(),)
    yield o, here
    for i in range(o.childCount):
        try:
            child = o.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            yield from walk(child, here)


def line(o, depth):
    states = o.getState()
    flags = [n for s, n in ((pyatspi.STATE_SHOWING, "showing"), (pyatspi.STATE_ENABLED, "enabled"),
                            (pyatspi.STATE_FOCUSABLE, "focusable")) if states.contains(s)]
    text = text_of(o).replace("\n", "⏎")
    return f"{'  ' * depth}{o.getRoleName()} [{o.name or ''}] desc=[{o.description or ''}] text=[{text}] {' '.join(flags)}"


def main():
    pid = int(sys.argv[1])
    show = "--print" in sys.argv[2:]
    app = None
    for _ in range(120):
        app = find_app(pid)
        if app is not None and app.childCount > 0:
            break
        time.sleep(0.5)
    if app is None:
        print("korvel-diagnost is not on this accessibility bus")
        return 2
    problems = []

    # Every control, shown or not (a folded section, the other page), has a name.
    controls = 0
    for o, path in walk(app):
        if o.getRole() in CONTROLS:
            controls += 1
            if not (o.name or "").strip():
                try:
                    e = o.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                    where = f" at {e.x},{e.y} {e.width}x{e.height}"
                except Exception:
                    where = ""
                try:
                    ident = o.get_accessible_id() or ""  # the object name, where the toolkit gives it
                except Exception:
                    ident = ""
                problems.append(f"no name: {o.getRoleName()} {ident}{where} in " + " / ".join(p for p in path if p))
    print(f"{controls} controls read")

    # Connect as a reader's user would: press the first port's button.
    port = next((o for o, _ in walk(app) if o.getRole() == pyatspi.ROLE_PUSH_BUTTON and o.name == "Порт COM1"), None)
    if port is None:
        problems.append('no button "Порт COM1"')
    else:
        port.queryAction().doAction(0)
    log = next((o for o, _ in walk(app) if o.name == LOG_NAME), None)
    lines = []
    if log is None:
        problems.append(f'no "{LOG_NAME}"')
    else:
        for _ in range(60):
            lines = [l for l in text_of(log).split("\n") if l]
            if len(lines) >= 3:
                break
            time.sleep(0.5)
        if len(lines) < 3:
            problems.append(f"the log reads {len(lines)} lines: {lines}")
        bad = [l for l in lines if not STAMP.match(l)]
        if bad:
            problems.append(f"log lines without their stamp: {bad[:3]}")
    # Values: named by their caption, described by caption and value (once the tracker sent them).
    wanted = ("Статус", "Широта", "Уровень сигнала")
    for _ in range(40):
        described = {o.name: o.description for o, _ in walk(app)
                     if o.getRole() == pyatspi.ROLE_LABEL and o.description}
        if all(described.get(n, "").startswith(n + ": ") and described.get(n) != n + ": -" for n in wanted):
            break
        time.sleep(0.5)
    for name in wanted:
        desc = described.get(name, "")
        if not desc.startswith(name + ": ") or desc == name + ": -":
            problems.append(f'value "{name}" is described as [{desc}]')

    if show:
        def tree(o, depth):
            print(line(o, depth))
            for i in range(o.childCount):
                child = o.getChildAtIndex(i)
                if child is not None:
                    tree(child, depth + 1)
        tree(app, 0)
    else:
        print("the log as read:")
        for l in lines[:10]:
            print("  " + l)
        for name in ("Модель", "Статус", "Широта", "Оператор", "Уровень сигнала"):
            print(f"  {name}: [{described.get(name, '')}]")
    for p in problems:
        print("PROBLEM: " + p)
    print("all controls named, values and log readable" if not problems else f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
