#!/usr/bin/env python3
"""Writes a web page that shows a plug-in of the native LV2 bundle as MOD's web interface shows it:
its icon template and stylesheet, with the fields mod-ui fills filled in and the resources read
from the bundle. The modgui test renders it in headless Chromium, and so does
scripts/modgui-pictures.sh, which makes the screenshots and thumbnails from it.

usage: modgui-page.py BUNDLE STEM OUT.html      (STEM: stereo or mono)"""
import os
import sys

NAMESPACE = "_velmor_pedal"   # what mod-ui puts after each class name, one per instance


def page(bundle, stem):
    modgui = os.path.join(os.path.abspath(bundle), "modgui")
    with open(os.path.join(modgui, "icon-%s.html" % stem)) as f:
        template = f.read()
    with open(os.path.join(modgui, "stylesheet.css")) as f:
        stylesheet = f.read()
    template = template.replace("{{{cns}}}", NAMESPACE)
    # mod-ui serves the resources under /resources/; here they are read from the bundle itself.
    stylesheet = stylesheet.replace("{{{cns}}}", NAMESPACE).replace("{{{ns}}}", "").replace("/resources/", "")
    return ("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><base href=\"file://%s/\">\n"
            "<style>body { margin: 0; padding: 0 22px; background: #1a1a1a; }</style>\n<style>\n%s</style></head>\n"
            "<body>\n%s</body></html>\n" % (modgui, stylesheet, template))


def main():
    if len(sys.argv) != 4 or sys.argv[2] not in ("stereo", "mono"):
        print(__doc__, file=sys.stderr)
        return 2
    bundle, stem, out = sys.argv[1:]
    try:
        text = page(bundle, stem)
        with open(out, "w") as f:
            f.write(text)
    except OSError as error:
        print("modgui-page: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
