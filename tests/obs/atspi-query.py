"""Reads OBS's widgets through AT-SPI, for the obs layer's tests (run with the system /usr/bin/python3).

  atspi-query.py menu-items MENU      the items of a menu in the main window's menu bar, one per line
  atspi-query.py window TITLE         "role<TAB>name" of every node under the top-level window named TITLE
  atspi-query.py dialog TITLE         the same for the dialog or message box named TITLE
  atspi-query.py press MENU ITEM      does the default action of the item named ITEM in the menu bar's MENU
  atspi-query.py press TITLE BUTTON...  does the default action of the button or check box named BUTTON in the window
                                      (or docked dock) named TITLE, of each in turn without a pause
  atspi-query.py answer TITLE BUTTON  presses the button named BUTTON in the dialog or message box named TITLE (which
                                      may share its title with the window that asks)
  atspi-query.py rows TITLE LIST      "name<TAB>description" of every item in the list named LIST in the window TITLE
  atspi-query.py place TITLE LIST ITEM  the screen point "X Y" at the middle of that list's item named ITEM
  atspi-query.py dock TITLE           where the dock titled TITLE is: "floating X Y W H" (a window of its own) or
                                      "docked X Y W H IN_W IN_H" (inside the main window of that size), then
                                      "role<TAB>name" of every node under it; exits 1 while it is not shown

OBS must have been started with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 before the first AT-SPI call, in the same D-Bus
session. Exits 1 with a message when OBS or the node does not appear within the deadline.
"""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

DEADLINE_S = 10
# A look-up that gets no answer in time fails and is tried again, within the deadline.
LOOKUP_TIMEOUT_MS = 1000


def fail(message):
    print(f"atspi-query: {message}", file=sys.stderr)
    sys.exit(1)


def children(node):
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield child


def find_obs():
    """The last OBS on the bus: one that ended earlier in the same session may still be listed before it."""
    desktop = Atspi.get_desktop(0)
    found = None
    for app in children(desktop):
        if app.get_name() == "obs":
            found = app
    return found


def retry(find, what):
    """Calls find until it gives a node; a window closing meanwhile ("No such object path") is retried too."""
    deadline = time.monotonic() + DEADLINE_S
    while time.monotonic() < deadline:
        try:
            found = find()
            if found is not None:
                return found
        except GLib.Error:
            pass
        time.sleep(0.1)
    fail(f"no {what} within {DEADLINE_S} s")


def descendants(node, depth=0):
    for child in children(node):
        yield depth, child
        yield from descendants(child, depth + 1)


def menu_items(menu_name):
    def find():
        app = find_obs()
        if app is None:
            return None
        for _, node in descendants(app):
            if node.get_role_name() == "menu item" and node.get_name() == menu_name:
                for popup in children(node):
                    return [item.get_name() for item in children(popup) if item.get_role_name() == "menu item"]
        return None

    return retry(find, f"menu '{menu_name}' in OBS")


def window(title, roles=None):
    def find():
        app = find_obs()
        if app is None:
            return None
        for node in children(app):
            if node.get_name() == title and (roles is None or node.get_role_name() in roles):
                inside = [f"{child.get_role_name()}\t{child.get_name()}" for _, child in descendants(node)]
                return [f"{node.get_role_name()}\t{title}"] + inside if inside else None
        return None

    return retry(find, f"window '{title}' in OBS")


DIALOG_ROLES = ("dialog", "alert")


def pressable(owner, name):
    """The menu item, button or check box named name, in the menu named owner or the window titled owner."""

    def find():
        app = find_obs()
        if app is None:
            return None
        for _, node in descendants(app):
            role = node.get_role_name()
            if node.get_name() == owner and role in ("menu item", "menu"):
                for popup in children(node):
                    for item in children(popup):
                        if item.get_role_name() == "menu item" and item.get_name() == name:
                            return item
        for node in children(app):
            if node.get_name() == owner:
                for _, child in descendants(node):
                    if child.get_role_name() in ("push button", "check box") and child.get_name() == name:
                        return child
        # A docked dock is inside the main window.
        for main_window in children(app):
            for _, node in descendants(main_window):
                if node.get_name() == owner and node.get_role_name() not in MENU_ROLES:
                    for _, child in descendants(node):
                        if child.get_role_name() == "push button" and child.get_name() == name:
                            return child
        return None

    return retry(find, f"'{name}' in '{owner}'")


def press(owner, names):
    """The first action of each named node in turn. Every node is found first: finding one walks OBS's whole tree,
    which takes seconds on a busy machine, and the presses are to come one right after the other."""
    for name, node in [(name, pressable(owner, name)) for name in names]:
        act(node, name, owner)


def act(node, name, owner):
    """An action is not retried, since it may have been taken already: its answer gets the whole deadline, not the
    look-ups' short timeout. A menu item's answer comes only once the window it opens is up, late on a busy machine."""
    Atspi.set_timeout(DEADLINE_S * 1000, LOOKUP_TIMEOUT_MS)
    try:
        if not node.get_action_iface().do_action(0):
            fail(f"'{name}' in '{owner}' did not take its action")
    finally:
        Atspi.set_timeout(LOOKUP_TIMEOUT_MS, LOOKUP_TIMEOUT_MS)


def answer(title, name):
    def find():
        app = find_obs()
        if app is None:
            return None
        for node in children(app):
            if node.get_name() == title and node.get_role_name() in DIALOG_ROLES:
                for _, child in descendants(node):
                    if child.get_role_name() == "push button" and child.get_name() == name:
                        return child
        return None

    act(retry(find, f"'{name}' in the dialog '{title}'"), name, title)


def list_items(title, list_name):
    """The items of the list named list_name in the window titled title, once it has any."""

    def find():
        app = find_obs()
        if app is None:
            return None
        for node in children(app):
            if node.get_name() == title:
                for _, child in descendants(node):
                    if child.get_role_name() == "list" and child.get_name() == list_name:
                        return [item for item in children(child) if item.get_role_name() == "list item"] or None
        return None

    return retry(find, f"items of the list '{list_name}' in '{title}'")


def place(title, list_name, name):
    for item in list_items(title, list_name):
        if item.get_name() == name:
            extents = item.get_extents(Atspi.CoordType.SCREEN)
            return f"{extents.x + extents.width // 2} {extents.y + extents.height // 2}"
    fail(f"no item '{name}' in the list '{list_name}' in '{title}'")


MENU_ROLES = ("menu item", "menu", "check menu item", "menu bar")


def showing(node):
    return node.get_state_set().contains(Atspi.StateType.SHOWING)


def dock(title):
    def find():
        app = find_obs()
        if app is None:
            return None
        for node in children(app):
            if node.get_name() == title and node.get_role_name() not in DIALOG_ROLES and showing(node):
                e = node.get_extents(Atspi.CoordType.SCREEN)
                return [f"floating {e.x} {e.y} {e.width} {e.height}"] + under(node)
        for main_window in children(app):
            for _, node in descendants(main_window):
                if node.get_name() == title and node.get_role_name() not in MENU_ROLES and showing(node):
                    e = node.get_extents(Atspi.CoordType.SCREEN)
                    m = main_window.get_extents(Atspi.CoordType.SCREEN)
                    return [f"docked {e.x - m.x} {e.y - m.y} {e.width} {e.height} {m.width} {m.height}"] + under(node)
        return None

    return retry(find, f"dock '{title}' shown in OBS")


def under(node):
    return [f"{child.get_role_name()}\t{child.get_name()}" for _, child in descendants(node)]


def main():
    Atspi.set_timeout(LOOKUP_TIMEOUT_MS, LOOKUP_TIMEOUT_MS)
    commands = {"menu-items": 3, "window": 3, "dialog": 3, "press": 4, "answer": 4, "rows": 4, "place": 5, "dock": 3}
    wanted = commands.get(sys.argv[1]) if len(sys.argv) >= 2 else None
    if wanted is None or len(sys.argv) < wanted or (len(sys.argv) > wanted and sys.argv[1] != "press"):
        fail(__doc__)
    retry(find_obs, "application 'obs' on the accessibility bus")
    command, arguments = sys.argv[1], sys.argv[2:]
    if command == "press":
        press(arguments[0], arguments[1:])
    elif command == "answer":
        answer(*arguments)
    elif command == "place":
        print(place(*arguments))
    elif command == "dock":
        print("\n".join(dock(*arguments)))
    elif command == "dialog":
        print("\n".join(window(*arguments, DIALOG_ROLES)))
    elif command == "rows":
        print("\n".join(f"{item.get_name()}\t{item.get_description()}" for item in list_items(*arguments)))
    else:
        print("\n".join(menu_items(*arguments) if command == "menu-items" else window(*arguments)))


if __name__ == "__main__":
    main()
