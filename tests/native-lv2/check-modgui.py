#!/usr/bin/env python3
"""The native LV2's web interface for MOD: each plug-in's modgui.ttl entry names files the bundle
holds (a thumbnail within 256 x 64), and its icon template, filled in as mod-ui fills it and
rendered by headless Chromium, has an element for every port of the description: each control input
with mod-role input-control-port (`enabled` as the footswitch, mod-role bypass), each audio port
with its role. The rendered page is kept as WORK/STEM.png to be looked at.

usage: check-modgui.py BUNDLE PAGE-WRITER WORK-FOLDER"""
import html.parser
import os
import struct
import subprocess
import sys

LV2 = "http://lv2plug.in/ns/lv2core#"
MODGUI = "http://moddevices.com/ns/modgui#"


def triples(path):
    """(subject, predicate, object) of a Turtle file, objects' literals unquoted."""
    out = subprocess.run(["sordi", "-o", "ntriples", path], check=True, capture_output=True, text=True).stdout
    result = []
    for line in out.splitlines():
        subject, predicate, rest = line.split(" ", 2)
        value = rest.rsplit(" .", 1)[0]
        value = value.split('"')[1] if value.startswith('"') else value.strip("<>")
        result.append((subject.strip("<>"), predicate.strip("<>"), value))
    return result


def ports_of(description, uri):
    """Each port of a plug-in: (symbol, role mod-ui gives its element)."""
    facts = triples(description)
    nodes = [o for s, p, o in facts if s == uri and p == LV2 + "port"]
    ports = []
    for node in nodes:
        types = {o for s, p, o in facts if s == node and p.endswith("#type")}
        symbol = next(o for s, p, o in facts if s == node and p == LV2 + "symbol")
        designated = any(s == node and p == LV2 + "designation" and o == LV2 + "enabled" for s, p, o in facts)
        direction = "input" if LV2 + "InputPort" in types else "output"
        if LV2 + "AudioPort" in types:
            ports.append((symbol, direction + "-audio-port"))
        elif designated:
            ports.append((symbol, "bypass"))
        elif direction == "input":
            ports.append((symbol, "input-control-port"))
    return ports


class Roles(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.found = set()

    def handle_starttag(self, tag, attrs):
        attributes = dict(attrs)
        if "mod-role" in attributes:
            self.found.add((attributes.get("mod-port-symbol"), attributes["mod-role"]))


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    bundle, writer, work = (os.path.abspath(arg) for arg in sys.argv[1:])
    os.makedirs(work, exist_ok=True)
    failures = 0

    def check(ok, message):
        nonlocal failures
        print(("ok: " if ok else "FAIL: ") + message)
        failures += 0 if ok else 1

    gui = triples(os.path.join(bundle, "modgui.ttl"))
    plugins = [(s, o) for s, p, o in gui if p == MODGUI + "gui"]
    check(len(plugins) == 2, "modgui.ttl gives %d plug-ins an interface" % len(plugins))
    for uri, node in plugins:
        stem = uri.rsplit("/", 1)[1]
        files = {p[len(MODGUI):]: o for s, p, o in gui if s == node and p.startswith(MODGUI)}
        for key in ("iconTemplate", "stylesheet", "screenshot", "thumbnail"):
            path = files.get(key, "").replace("file://", "")
            check(os.path.isfile(path), "%s: its %s is in the bundle" % (stem, key))
        size = png_size(files.get("thumbnail", "").replace("file://", "")) if "thumbnail" in files else None
        check(size is not None and size[0] <= 256 and size[1] <= 64, "%s: thumbnail %s within 256 x 64" % (stem, size))

        page = os.path.join(work, stem + ".html")
        subprocess.run([sys.executable, writer, bundle, stem, page], check=True)
        chromium = ["chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                    "--user-data-dir=" + os.path.join(work, "profile"), "--window-size=604,316"]
        dom = subprocess.run(chromium + ["--dump-dom", "file://" + page], check=True, capture_output=True, text=True).stdout
        subprocess.run(chromium + ["--screenshot=" + os.path.join(work, stem + ".png"), "file://" + page],
                       check=True, capture_output=True)
        roles = Roles()
        roles.feed(dom)
        expected = ports_of(os.path.join(bundle, "velmor-pedal.ttl"), uri)
        missing = [port for port in expected if port not in roles.found]
        check(len(expected) > 0 and not missing, "%s: the rendered interface has an element for each of its %d ports%s" % (
            stem, len(expected), "" if not missing else "; missing: %s" % missing))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
