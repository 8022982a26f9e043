"""A program of another kind to drag files from: one GTK 4 window titled
"drag source", whose whole area starts a copy drag of the files named on
the command line, as a file manager offers them (a GdkFileList, which GTK
serves as text/uri-list)."""

import sys

import gi

gi.require_version("Gtk", "4.0")
gi.require_version("Gdk", "4.0")
from gi.repository import Gdk, Gio, Gtk  # noqa: E402  python3-gi

TITLE = "drag source"


def main(paths):
    application = Gtk.Application()

    def activate(app):
        window = Gtk.ApplicationWindow(application=app, title=TITLE)
        window.set_default_size(240, 240)
        area = Gtk.Label(label="drag me")
        source = Gtk.DragSource(actions=Gdk.DragAction.COPY)
        files = Gdk.FileList.new_from_array([Gio.File.new_for_path(p) for p in paths])
        source.connect("prepare", lambda *_: Gdk.ContentProvider.new_for_value(files))
        area.add_controller(source)
        window.set_child(area)
        window.present()

    application.connect("activate", activate)
    application.run([])


if __name__ == "__main__":
    main(sys.argv[1:])
