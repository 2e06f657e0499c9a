#!/usr/bin/python3
"""Reads a program's windows through the accessibility bus (AT-SPI), as a screen reader
does, on the session bus of DBUS_SESSION_BUS_ADDRESS.

  accessible_tree.py tree APP [TEXT...]   prints the tree of the application named APP,
                                          once every TEXT shows in it (within 30 s)
  accessible_tree.py press APP NAME       presses the cell named NAME through its action
  accessible_tree.py act APP NAME ACTION  does the action of the object named NAME that has it
  accessible_tree.py type APP NAME TEXT   puts TEXT into the editable text named NAME
  accessible_tree.py listen APP           prints "listening", then a line for each change
                                          of an object's name on the bus, as it is told:
                                          "name-changed [role] 'name'" (for 60 s)

The tree has one line per object, indented by its depth:
  [role] 'name' {states} =value <relation: 'target'> *actions
The tree is printed as it was last read when the texts did not show in time; "press" ends
with status 1 when nothing could be pressed.
"""
import sys
import time

import pyatspi
from gi.repository import GLib

DEADLINE = 30.0


def application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            return app
    return None


def describe(obj):
    line = "[%s] '%s'" % (obj.getRoleName(), obj.name)
    states = obj.getState().getStates()
    shown = [pyatspi.stateToString(s) for s in states
             if s in (pyatspi.STATE_EDITABLE, pyatspi.STATE_FOCUSED, pyatspi.STATE_MODAL)]
    if shown:
        line += " {%s}" % ",".join(sorted(shown))
    try:
        value = obj.queryValue()
        line += " =%g [%g..%g]" % (value.currentValue, value.minimumValue, value.maximumValue)
    except NotImplementedError:
        pass
    try:
        table = obj.queryTable()
        line += " (table %d x %d)" % (table.nRows, table.nColumns)
    except NotImplementedError:
        pass
    for relation in obj.getRelationSet():
        kind = pyatspi.relationToString(relation.getRelationType())
        for t in range(relation.getNTargets()):
            line += " <%s: '%s'>" % (kind, relation.getTarget(t).name)
    try:
        action = obj.queryAction()
        for a in range(action.nActions):
            line += " *" + action.getName(a)
    except NotImplementedError:
        pass
    return line


def walk(obj, depth, out):
    out.append("  " * depth + describe(obj))
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, out)


def tree_text(name):
    app = application(name)
    if app is None:
        return None
    out = []
    walk(app, 0, out)
    return "\n".join(out)


def find(obj, check):
    if check(obj):
        return obj
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None:
            found = find(child, check)
            if found is not None:
                return found
    return None


def listen(name):
    # The session bus is the test's own: every application on it is the one listened to.
    def heard(event):
        try:
            line = "[%s] '%s'" % (event.source.getRoleName(), event.source.name)
        except Exception as error:  # the object went away, or did not answer in time
            line = "(unread: %s)" % error
        print("name-changed " + line, flush=True)

    pyatspi.Registry.registerEventListener(heard, "object:property-change:accessible-name")
    print("listening", flush=True)
    GLib.timeout_add_seconds(60, pyatspi.Registry.stop)
    pyatspi.Registry.start()
    return 0


def main(argv):
    if len(argv) < 3 or argv[1] not in ("tree", "press", "act", "type", "listen"):
        sys.stderr.write(__doc__)
        return 2
    command, name = argv[1], argv[2]
    end = time.monotonic() + DEADLINE
    if command == "tree":
        wanted = argv[3:]
        text = None
        while time.monotonic() < end:
            try:
                text = tree_text(name)
            except Exception as error:  # an object went away while it was read
                text = "(reading failed: %s)" % error
            if text is not None and all(w in text for w in wanted):
                print(text)
                return 0
            time.sleep(0.2)
        print(text if text is not None else "(no application named %s)" % name)
        return 0
    if command == "listen":
        return listen(name)
    target = argv[3]
    if command == "press":
        wanted, role = "Press", pyatspi.ROLE_TABLE_CELL
    elif command == "act":
        wanted, role = argv[4], None
    else:
        wanted, role = None, pyatspi.ROLE_TEXT

    def actions(obj):
        try:
            action = obj.queryAction()
        except NotImplementedError:
            return None, []
        return action, [action.getName(a) for a in range(action.nActions)]

    def fits(obj):
        if obj.name != target or (role is not None and obj.getRole() != role):
            return False
        return wanted is None or wanted in actions(obj)[1]

    while time.monotonic() < end:
        app = application(name)
        found = app and find(app, fits)
        if found is not None:
            if wanted is None:
                return 0 if found.queryEditableText().setTextContents(argv[4]) else 1
            action, names = actions(found)
            if command == "press":
                return 0 if action.doAction(names.index(wanted)) else 1
            # An action that opens a modal window answers once that window has closed:
            # the action is taken as done when it was delivered.
            pyatspi.setTimeout(1000, 1000)
            try:
                action.doAction(names.index(wanted))
            except GLib.Error:
                pass
            return 0
        time.sleep(0.2)
    print("nothing named '%s' to %s" % (target, wanted or "type into"))
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
