#!/usr/bin/env python3
"""The window as a screen reader sees it, through the accessibility tree (AT-SPI).

Starts the tool (argv[1]) on the X server and the session bus it is run under, finds it on the
accessibility bus, and checks that every control the main window and its Connect dialog show has a
name, the lists and text boxes the names of their labels. Buttons are pressed through their
accessible actions, as a screen reader's user presses them. Exit status 0 when all holds.
"""
import os
import subprocess
import sys
import tempfile
import time

import pyatspi

# Roles whose objects a person works or reads; scroll bars and fillers are parts of these.
NAMED_ROLES = {
    "push button", "radio button", "text", "list", "combo box", "label", "panel", "progress bar",
    "icon", "image", "check box", "entry", "page tab",
}

MAIN_NAMES = {
    ("text", "COM Port"), ("text", "KXR-D700 ID"), ("text", "Connected KXR-D700"),
    ("text", "Dir."), ("text", "Name"), ("text", "Original KXR-D700"),
    ("list", "In KXR-D700 Program List"), ("list", "In PC Program List"),
    ("push button", "Connect"), ("push button", "Exit"), ("push button", "File-Open"),
}
CONNECT_NAMES = {("combo box", "COM Port"), ("list", "KXR-D700 ID")}

failures = []


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def labels_of(node):
    """The names of what labels `node` (its labelled-by relations)."""
    names = []
    try:
        for relation in node.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                for i in range(relation.getNTargets()):
                    names.append(relation.getTarget(i).name)
    except Exception:
        pass
    return names


def walk(node, out, depth=0):
    if depth > 12:
        return
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is None:
            continue
        out.append(child)
        walk(child, out, depth + 1)


def wait_for(what, probe, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = probe()
        if found:
            return found
        time.sleep(0.2)
    failures.append("never came: " + what)
    return None


def app_named(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        a = desktop.getChildAtIndex(i)
        if a is not None and a.name == name:
            return a
    return None


def window_titled(app, title):
    for i in range(app.childCount):
        w = app.getChildAtIndex(i)
        if w is not None and w.name == title and showing(w):
            return w
    return None


def check_window(window, expected):
    nodes = []
    walk(window, nodes)
    seen = set()
    for n in nodes:
        if not showing(n):
            continue
        role = n.getRoleName()
        seen.add((role, n.name))
        # A combo box is called by what it shows; a screen reader says its label first.
        for label in labels_of(n):
            seen.add((role, " ".join(label.split())))
        if os.environ.get("A11Y_DUMP"):
            print(window.name, "|", role, "|", repr(n.name))
        # Lines of a list are named by their text; an empty line is none of the person's.
        if role in NAMED_ROLES and not n.name.strip() and not labels_of(n):
            failures.append("%s: a %s without a name" % (window.name, role))
    for role, name in sorted(expected - seen):
        failures.append("%s: no %s called %r" % (window.name, role, name))
    return nodes


def press(nodes, name):
    for n in nodes:
        if n.getRoleName() == "push button" and n.name == name and showing(n):
            action = n.queryAction()
            for i in range(action.nActions):
                if action.getName(i) in ("Press", "press", "click", "SetFocus") or i == 0:
                    action.doAction(i)
                    return True
    failures.append("no button %r to press" % name)
    return False


def main():
    tool = os.path.abspath(sys.argv[1])
    home = tempfile.mkdtemp(prefix="d700bk-a11y-")
    env = dict(os.environ, QT_ACCESSIBILITY="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               QT_QPA_PLATFORM="xcb", HOME=home, XDG_CONFIG_HOME=home,
               D700BK_COM1=os.path.join(home, "no-such-port"))
    proc = subprocess.Popen([tool], env=env, cwd=home)
    try:
        app = wait_for("the tool on the accessibility bus", lambda: app_named("d700bk"))
        if app is None:
            return 1
        main_window = wait_for("the main window",
                               lambda: window_titled(app, "KXR-D700 Data Back Up Tool"))
        if main_window is None:
            return 1
        nodes = check_window(main_window, MAIN_NAMES)
        if press(nodes, "Connect"):
            connect = wait_for("the Connect dialog", lambda: window_titled(app, "Connect"))
            if connect is not None:
                dialog_nodes = check_window(connect, CONNECT_NAMES)
                press(dialog_nodes, "Cancel")
                wait_for("the Connect dialog gone", lambda: window_titled(app, "Connect") is None)
        nodes = []
        walk(main_window, nodes)
        press(nodes, "Exit")
        try:
            proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            failures.append("Exit did not end the tool")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    for f in failures:
        print("FAIL:", f)
    print("ok" if not failures else "%d failures" % len(failures))
    return 0 if not failures else 1


if __name__ == "__main__":
    sys.exit(main())
