#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The window's accessibility tree as a screen reader reads it, over AT-SPI.

Run by atspi_test.sh inside an X server and a D-Bus session. Starts the
program, then checks with pyatspi that
  * every control has a name, the fields and lists each their own, and no
    description is markup;
  * after a run that fills all five result lists (driven through the
    accessibility interfaces: fields set, check boxes toggled, buttons
    pressed), every list exposes its rows, with the texts the scan command
    writes for the same range and options, and the Timer table its rows;
  * moving through a list with the keyboard reports each row focused and
    selected, and the Menu key and Shift+F10 open the rows' menu.
Exit status 0 passed, 1 failed, 77 the accessibility bus is not there.
"""

import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

PROGRAM = sys.argv[1]
START, END = "900", "1100"
# Options under which START..END fills all five result lists.
SCAN_OPTIONS = ["--certify", "--no-fermat", "--no-logb", "--root", "--window=0.1-1"]
RESULT_LISTS = {"Primes": "primes", "Composites": "composites", "Ignored": "ignored",
                "Resistant": "resistant", "Pseudoprimes": "pseudoprimes"}
FIELDS = {"Start", "End", "# of Bases", "LogB base", "LogB multiplier", "Root degree",
          "Root window", "Selected row", "Status"}
MENU = ["Copy", "Copy all", "Save as…", "Copy all lists", "Save all lists as…"]
# Roles that only arrange or scroll others and need no name.
STRUCTURE = {"filler", "separator", "scroll bar"}

KEY_DOWN, KEY_HOME, KEY_MENU, KEY_F10, KEY_ESCAPE = 0xFF54, 0xFF50, 0xFF67, 0xFFC7, 0xFF1B
SHIFT_MASK = 1

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message, file=sys.stderr)
    return condition


class Stop(Exception):
    pass


def require(condition, message):
    if not check(condition, message):
        raise Stop(message)


# -- events and waiting -------------------------------------------------------

events = []


def on_event(event):
    source = event.source
    try:
        events.append((event.type, source.getRoleName(), source.name, event.detail1, source))
    except Exception:  # the source went meanwhile
        pass


def pump(seconds):
    """Lets the accessibility events in for a while."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.iteration(False):
            pass
        time.sleep(0.01)


def wait_until(predicate, what, timeout=30.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            value = predicate()
        except Exception:  # an object of the tree went meanwhile
            value = None
        if value:
            return value
        pump(0.05)
    check(False, "timed out waiting for " + what)
    raise Stop(what)


# -- the tree -----------------------------------------------------------------

def walk(obj, inside_combo=False):
    """Every object below obj, with whether it lies in a drop-down list;
    the rows of lists are left to the list checks."""
    yield obj, inside_combo
    role = obj.getRoleName()
    if role == "list" and not inside_combo:
        return
    for child in obj:
        if child is not None:
            yield from walk(child, inside_combo or role == "combo box")


def find(app, role, name):
    for obj, inside in walk(app):
        if not inside and obj.getRoleName() == role and obj.name == name:
            return obj
    raise Stop(f"no {role} named {name!r}")


def act(obj, wanted):
    actions = obj.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    require(wanted in names, f"{obj.name!r} has no action {wanted} ({names})")
    actions.doAction(names.index(wanted))


def rows(lst):
    return [lst.getChildAtIndex(i).name for i in range(lst.childCount)]


def scan_rows():
    """The rows of the scan command for the same range and options, by list."""
    out = subprocess.run([PROGRAM, "scan", "--jobs=1", *SCAN_OPTIONS, START, END],
                         capture_output=True, text=True, timeout=120, check=True).stdout
    by_list = {name: [] for name in RESULT_LISTS.values()}
    for line in out.splitlines():
        name, row = line.split("\t", 1)
        by_list[name].append(row)
    return by_list


# -- the checks ---------------------------------------------------------------

def check_names(app):
    fields, lists = [], []
    for obj, inside_combo in walk(app):
        role = obj.getRoleName()
        if inside_combo or role in STRUCTURE:
            continue
        check(obj.name.strip() != "", f"a {role} has no name (description {obj.description!r})")
        for markup in ("<p", "&lt;", "&gt;", "&amp;", "white-space"):
            check(markup not in obj.description, f"{role} {obj.name!r} reads markup: {obj.description!r}")
        if role == "text":
            fields.append(obj.name)
        elif role == "list":
            lists.append(obj.name)
    check(sorted(fields) == sorted(FIELDS), f"text fields named {sorted(fields)}")
    check(sorted(lists) == sorted([*RESULT_LISTS, "Timer"]), f"lists named {sorted(lists)}")
    check(find(app, "check box", "LogB").description == "n mod <... Ln(n)", "LogB's description")
    mode = [obj for obj, inside in walk(app) if obj.getRoleName() == "combo box"]
    require(len(mode) == 1, "one drop-down list")
    labels = [target.name for relation in mode[0].getRelationSet()
              if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
              for target in (relation.getTarget(i) for i in range(relation.getNTargets()))]
    check(labels == ["Mode"], f"the mode list is labelled by {labels}")


def run_scan(app):
    """Fills the lists through the accessibility interfaces: the range and
    options set, Test pressed; then Clear and Test once more, which also
    writes the Timer table at the run's start."""
    for option in ("Certify", "Fermat Test", "LogB", "Root"):
        act(find(app, "check box", option), "Toggle")
    find(app, "text", "Root window").queryEditableText().setTextContents("0.1-1")
    find(app, "text", "End").queryEditableText().setTextContents(END)
    find(app, "text", "Start").queryEditableText().setTextContents(START)
    states = {option: find(app, "check box", option).getState().contains(pyatspi.STATE_CHECKED)
              for option in ("Certify", "Fermat Test", "LogB", "Root")}
    require(states == {"Certify": True, "Fermat Test": False, "LogB": False, "Root": True},
            f"options after toggling: {states}")
    for _ in range(2):
        act(find(app, "push button", "Test"), "Press")
        wait_until(lambda: any(obj.getRoleName() == "push button" and obj.name == "Clear"
                               for obj, _ in walk(app)), "the run's end")
        wait_until(lambda: find(app, "list", "Primes").childCount > 0, "rows")
        if _ == 0:
            act(find(app, "push button", "Clear"), "Press")
            wait_until(lambda: find(app, "list", "Primes").childCount == 0, "the clear")


def check_rows(app):
    expected = scan_rows()
    for heading, name in RESULT_LISTS.items():
        lst = find(app, "list", heading)
        shown = rows(lst)
        check(len(expected[name]) > 0, f"the scan files {name}")
        check(shown == expected[name],
              f"{heading}: {len(shown)} rows, the scan command {len(expected[name])}; "
              f"first difference at {next((i for i, (a, b) in enumerate(zip(shown, expected[name])) if a != b), None)}")
        if lst.childCount:
            item = lst.getChildAtIndex(0)
            check(item.getRoleName() == "list item", f"{heading}'s rows are list items")
            check(item.getIndexInParent() == 0, f"{heading}'s first row knows its place")
    timer = rows(find(app, "list", "Timer"))
    check(len(timer) > 0 and all(timer), f"the Timer table exposes its rows: {timer}")


def check_keyboard(app):
    primes = find(app, "list", "Primes")
    texts = rows(primes)
    expected = texts[:3]
    # The run left the list at its end: the rows out of view say so.
    showing = [i for i in range(primes.childCount)
               if primes.getChildAtIndex(i).getState().contains(pyatspi.STATE_SHOWING)]
    require(showing and showing[-1] == len(texts) - 1 and 0 not in showing,
            f"the rows in view are the last ones: {showing}")
    seen = primes.getChildAtIndex(showing[0]).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    # A click on the first row in view: the window comes forward (there is
    # no window manager) and the row becomes the current one.
    pyatspi.Registry.generateMouseEvent(seen.x + 10, seen.y + seen.height // 2, "b1c")
    wait_until(lambda: ("focus:", "list item", texts[showing[0]]) in [e[:3] for e in events],
               "the clicked row focused")
    pyatspi.Registry.generateKeyboardEvent(KEY_HOME, None, pyatspi.KEY_SYM)
    wait_until(lambda: ("focus:", "list item", expected[0]) in [e[:3] for e in events],
               "the first row focused (Home)")
    events.clear()
    for _ in range(2):
        pyatspi.Registry.generateKeyboardEvent(KEY_DOWN, None, pyatspi.KEY_SYM)
    wait_until(lambda: ("focus:", "list item", expected[2]) in [e[:3] for e in events],
               "the third row focused")
    focused = [e[2] for e in events if e[0] == "focus:"]
    check(focused == expected[1:3], f"rows focused while moving: {focused}")
    selected = [e[2] for e in events if e[0] == "object:state-changed:selected" and e[3] == 1]
    check(selected == expected[1:3], f"rows selected while moving: {selected}")
    third = primes.getChildAtIndex(2).getState()
    check(third.contains(pyatspi.STATE_FOCUSED) and third.contains(pyatspi.STATE_SELECTED),
          "the current row is focused and selected")

    # A popup menu is no child of the application: a reader meets it by the
    # focus of its entries, as here after Down.
    def focused(role):
        found = [e[4] for e in events if e[0] == "focus:" and e[1] == role]
        return found[-1] if found else None

    for key in ("Menu", "Shift+F10"):
        events.clear()
        if key == "Menu":
            pyatspi.Registry.generateKeyboardEvent(KEY_MENU, None, pyatspi.KEY_SYM)
        else:
            pyatspi.Registry.generateKeyboardEvent(SHIFT_MASK, None, pyatspi.KEY_LOCKMODIFIERS)
            pyatspi.Registry.generateKeyboardEvent(KEY_F10, None, pyatspi.KEY_SYM)
            pyatspi.Registry.generateKeyboardEvent(SHIFT_MASK, None, pyatspi.KEY_UNLOCKMODIFIERS)
        pump(0.3)
        pyatspi.Registry.generateKeyboardEvent(KEY_DOWN, None, pyatspi.KEY_SYM)
        item = wait_until(lambda: focused("menu item"), f"an entry of the menu that {key} opens", timeout=10)
        menu = item.parent
        entries = [entry.name.split("\t")[0] for entry in menu
                   if entry is not None and entry.getRoleName() == "menu item"]
        check(entries == MENU, f"{key}: the menu reads {entries}")
        events.clear()
        pyatspi.Registry.generateKeyboardEvent(KEY_ESCAPE, None, pyatspi.KEY_SYM)
        back = wait_until(lambda: focused("list item"), "the focus back on the list", timeout=10)
        check(back.name == expected[2], f"after the menu the focus is on {back.name!r}")


def main():
    bus = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                          "/org/a11y/bus", "org.a11y.Bus.GetAddress"], capture_output=True, timeout=30)
    if bus.returncode != 0:
        print("the accessibility bus did not answer:", bus.stderr.decode().strip(), file=sys.stderr)
        return 77
    pyatspi.Registry.registerEventListener(on_event, "focus:", "object:state-changed:selected")
    window = subprocess.Popen([PROGRAM], env=os.environ)
    try:
        def the_app():
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and app.name == "CorvanicTest" and app.childCount > 0:
                    return app
            return None
        app = wait_until(the_app, "the window on the accessibility bus")
        check_names(app)
        run_scan(app)
        check_rows(app)
        check_keyboard(app)
    except Stop:
        pass
    finally:
        window.terminate()
        try:
            window.wait(timeout=10)
        except subprocess.TimeoutExpired:
            window.kill()
    if failures:
        print(f"atspi test: {len(failures)} failed check(s)", file=sys.stderr)
        return 1
    print("atspi test: the tree names every control and every list exposes its rows")
    return 0


if __name__ == "__main__":
    sys.exit(main())
