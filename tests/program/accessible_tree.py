#!/usr/bin/python3
"""The program as assistive technology sees it, through the AT-SPI registry.

Usage: accessible_tree.py dump
         every frame of the application "Quovel" and what it holds, one line each:
         indentation, role, name, description, and "focusable" or "-"; list items and hidden
         objects left out
       accessible_tree.py press NAME [HEARD]
         does the default action of the push button NAME; with HEARD, waits for a status bar
         to announce a name that starts with HEARD and prints it
       accessible_tree.py menu KEY ITEM
         presses KEY (xdotool) and waits for a popup menu to show: prints its lines as dump
         does, then does the action of its menu item ITEM
Ends with status 1 and the reason when the application or the object is not found in 10 s.
"""
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

APPLICATION = "Quovel"


# How long the program, or a control of it, may take to appear on the bus: a sanitized
# build on a loaded machine can take most of a minute to show its window. The waits end as
# soon as it is there.
APPEARS_WITHIN = 60
STEP = 0.2


def application():
    for _ in range(int(APPEARS_WITHIN / STEP)):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == APPLICATION and app.childCount > 0:
                return app
        time.sleep(STEP)
    sys.exit("no application named %s on the accessibility bus" % APPLICATION)


def lines(acc, depth, out):
    role = acc.getRoleName()
    state = acc.getState()
    if role == "list item" or not state.contains(pyatspi.STATE_VISIBLE):
        return
    focusable = state.contains(pyatspi.STATE_FOCUSABLE)
    out.append("%s%s | %s | %s | %s" % ("  " * depth, role, acc.name, acc.description,
                                        "focusable" if focusable else "-"))
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            lines(child, depth + 1, out)


def find(role, name):
    for _ in range(int(APPEARS_WITHIN / STEP)):
        found = pyatspi.findDescendant(application(),
                                       lambda a: a.getRoleName() == role and a.name == name)
        if found is not None:
            return found
        time.sleep(STEP)
    sys.exit("no %s named %s" % (role, name))


def act(acc):
    action = acc.queryAction()
    if action.nActions == 0:
        sys.exit("%s has no action" % acc.name)
    action.doAction(0)


def press(name, heard):
    button = find("push button", name)
    if heard is None:
        act(button)
        return
    said = []

    def listen(event):
        if event.source.getRoleName() == "status bar" and event.source.name.startswith(heard):
            said.append(event.source.name)
            pyatspi.Registry.stop()

    pyatspi.Registry.registerEventListener(listen, "object:property-change:accessible-name")
    GLib.timeout_add(200, lambda: act(button) and False)
    GLib.timeout_add(APPEARS_WITHIN * 1000, lambda: pyatspi.Registry.stop() and False)
    pyatspi.Registry.start()
    if not said:
        sys.exit("no status bar announced a text starting with %s" % heard)
    print(said[0])


def menu(key, item):
    shown = []

    def listen(event):
        if event.source.getRoleName() == "popup menu" and event.detail1 == 1 and not shown:
            shown.append(event.source)
            pyatspi.Registry.stop()

    pyatspi.Registry.registerEventListener(listen, "object:state-changed:showing")
    GLib.timeout_add(200, lambda: subprocess.run(["xdotool", "key", key]) and False)
    GLib.timeout_add(APPEARS_WITHIN * 1000, lambda: pyatspi.Registry.stop() and False)
    pyatspi.Registry.start()
    if not shown:
        sys.exit("%s opened no popup menu" % key)
    out = []
    lines(shown[0], 0, out)
    print("\n".join(out))
    for i in range(shown[0].childCount):
        child = shown[0].getChildAtIndex(i)
        if child is not None and child.name == item:
            act(child)
            return
    sys.exit("the menu has no item %s" % item)


def main():
    command = sys.argv[1] if len(sys.argv) > 1 else ""
    if command == "dump":
        app = application()
        out = []
        for i in range(app.childCount):
            lines(app.getChildAtIndex(i), 0, out)
        print("\n".join(out))
    elif command == "press" and len(sys.argv) in (3, 4):
        press(sys.argv[2], sys.argv[3] if len(sys.argv) == 4 else None)
    elif command == "menu" and len(sys.argv) == 4:
        menu(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)


main()
