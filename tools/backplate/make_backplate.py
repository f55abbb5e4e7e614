#!/usr/bin/python3
"""Renders the Velmor editor backplate: a brushed olive-grey rack panel.

To regenerate the embedded image:

    apt-get install -y python3-numpy python3-pil fonts-urw-base35
    /usr/bin/python3 tools/backplate/make_backplate.py    # writes resources/VelmorBackplate_v2_brushed_metal.png
    /usr/bin/python3 tools/backplate/make_backplate.py -o out.png
    /usr/bin/python3 tools/backplate/make_backplate.py --check resources/VelmorBackplate_v2_brushed_metal.png

The image is the editor's design space pixel for pixel (1672 x 941): the
meters, the selector display and the knobs are laid out on top of it, so the
geometry below must follow the editor's layout. Everything is drawn from a
fixed seed with plain numpy arithmetic, so two runs give identical bytes.

--check measures a PNG: size and format, the black surround, the black window
interiors, the plain metal under the knobs and the average colour of each metal
region (over bare metal only). It prints what it measured and exits 1 when
something is out of bounds.
"""

import argparse
import io
import os
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFont

W, H = 1672, 941
SEED = 20240917

REPO = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DEFAULT_OUTPUT = os.path.join(REPO, "resources", "VelmorBackplate_v2_brushed_metal.png")

NAME_FONT = "/usr/share/fonts/opentype/urw-base35/URWGothic-Demi.otf"
SUBTITLE_FONT = "/usr/share/fonts/opentype/urw-base35/URWGothic-Demi.otf"
PRODUCT_NAME = "VELMOR"
SUBTITLE = "ALGORITHMIC  STEREO  REVERB"

# ---------------------------------------------------------------------------
# Geometry, in pixels. Rectangles are (x0, y0, x1, y1) with exclusive ends.

EAR_LEFT = (12, 49, 104, 884)
EAR_RIGHT = (1562, 49, 1654, 884)
PANEL = (110, 49, 1556, 884)
GROOVES_Y = (178.0, 709.0)          # header / middle, middle / lower
DIVIDERS_X = (341.5, 1302.5)
DIVIDER_Y = (195.0, 688.0)

METER_LEFT = (177, 218, 290, 672)
METER_RIGHT = (1369, 218, 1487, 672)
DISPLAY = (417, 218, 1234, 383)
WINDOWS = (METER_LEFT, METER_RIGHT, DISPLAY)
BEZEL = 10                          # metal frame width around each window

EAR_CX = (58.0, 1608.0)
HOLES_Y = (127.0, 797.0)
EAR_SCREWS_Y = (185.0, 745.0)
PANEL_SCREWS_X = (138.0, 1528.0)
PANEL_SCREWS_Y = (74.0, 153.0, 736.0, 858.0)    # header corners, lower-strip corners
HOLE_HALF = (19.0, 10.5)
SCREW_R = 11.5

NAME_CENTRE = (833.0, 100.0)
NAME_CAP = 44.0                     # cap height in pixels
NAME_TRACKING = 0.62                # extra letter gap, in cap heights
SUBTITLE_CENTRE = (833.0, 150.0)
SUBTITLE_CAP = 13.0
SUBTITLE_TRACKING = 0.50
TEXT_BAND = (470, 64, 1196, 166)    # everything engraved in the header lies inside

# Bare metal under the two knob rows; nothing may be printed there.
KNOB_ZONES = ((346, 424, 1298, 632), (507, 738, 1073, 868))

# Target average colour of the bare metal in each region, and where it is measured.
TARGETS = {
    "header": (99.0, 102.0, 81.0),
    "middle": (93.0, 96.0, 76.0),
    "lower": (85.0, 89.0, 69.0),
    "ears": (74.0, 78.0, 59.0),
}
TOLERANCE = 3.0
WINDOW_MAX_MEAN = 12.0
SURROUND_MAX_MEAN = 6.0
KNOB_ZONE_MAX_STD = 6.0
KNOB_ZONE_MAX_DEVIATION = 30.0

LIGHT = np.array([-0.55, -0.835])   # towards the light, in image axes (y down)
LIGHT = LIGHT / np.hypot(*LIGHT)


def panel_screws():
    return [(x, y) for x in PANEL_SCREWS_X for y in PANEL_SCREWS_Y]


def ear_screws():
    return [(x, y) for x in EAR_CX for y in EAR_SCREWS_Y]


def holes():
    return [(x, y) for x in EAR_CX for y in HOLES_Y]


def inflate(rect, n):
    return (rect[0] - n, rect[1] - n, rect[2] + n, rect[3] + n)


def box_mask(rects):
    m = np.zeros((H, W), bool)
    for x0, y0, x1, y1 in rects:
        m[max(y0, 0):min(y1, H), max(x0, 0):min(x1, W)] = True
    return m


def around(points, rx, ry):
    return [(int(x - rx), int(y - ry), int(x + rx + 1), int(y + ry + 1)) for x, y in points]


def region_masks():
    """Bare metal of each region: away from edges, grooves, windows, screws, holes and text."""
    screws = around(panel_screws(), 20, 20)
    windows = [inflate(r, BEZEL + 8) for r in WINDOWS]
    dividers = [(int(x) - 5, 188, int(x) + 6, 696) for x in DIVIDERS_X]
    ear_features = around(holes(), HOLE_HALF[0] + 8, HOLE_HALF[1] + 8) + around(ear_screws(), 20, 20)
    return {
        "header": box_mask([(118, 56, 1548, 171)]) & ~box_mask(screws + [TEXT_BAND]),
        "middle": box_mask([(118, 186, 1548, 702)]) & ~box_mask(windows + dividers),
        "lower": box_mask([(118, 717, 1548, 877)]) & ~box_mask(screws),
        "ears": box_mask([(18, 56, 98, 877), (1568, 56, 1648, 877)]) & ~box_mask(ear_features),
    }


def row_bands():
    """Rows of the main panel that each region's colour correction applies to."""
    g0, g1 = int(GROOVES_Y[0]), int(GROOVES_Y[1])
    return {"header": (0, g0), "middle": (g0, g1), "lower": (g1, H)}


# ---------------------------------------------------------------------------
# Small numeric helpers.

def box_blur(a, radius, axis):
    """Box blur along one axis with edge padding (three passes approximate a gaussian)."""
    if radius < 1:
        return a
    n = a.shape[axis]
    pad = [(0, 0)] * a.ndim
    pad[axis] = (radius + 1, radius)
    c = np.cumsum(np.pad(a, pad, mode="edge"), axis=axis)
    hi = np.take(c, np.arange(2 * radius + 1, 2 * radius + 1 + n), axis=axis)
    lo = np.take(c, np.arange(0, n), axis=axis)
    return (hi - lo) / (2 * radius + 1)


def smooth(a, radius, axis, passes=3):
    for _ in range(passes):
        a = box_blur(a, radius, axis)
    return a


def normalised(a):
    a = a - a.mean()
    return a / (a.std() + 1e-12)


def window(x0, y0, x1, y1):
    """Clamped integer window and its pixel-centre coordinates."""
    x0, y0 = max(int(np.floor(x0)), 0), max(int(np.floor(y0)), 0)
    x1, y1 = min(int(np.ceil(x1)), W), min(int(np.ceil(y1)), H)
    ys, xs = np.mgrid[y0:y1, x0:x1].astype(np.float64)
    return (slice(y0, y1), slice(x0, x1)), xs + 0.5, ys + 0.5


def sd_box(px, py, cx, cy, hw, hh, r=0.0):
    """Signed distance to a rounded box (negative inside)."""
    qx = np.abs(px - cx) - (hw - r)
    qy = np.abs(py - cy) - (hh - r)
    outside = np.hypot(np.maximum(qx, 0), np.maximum(qy, 0))
    inside = np.minimum(np.maximum(qx, qy), 0)
    return outside + inside - r


def sd_rect(px, py, rect, r=0.0):
    x0, y0, x1, y1 = rect
    return sd_box(px, py, (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2, (y1 - y0) / 2, r)


def coverage(d, soft=1.0):
    return np.clip(0.5 - d / soft, 0.0, 1.0)


def outward_normal(d):
    gy, gx = np.gradient(d)
    n = np.hypot(gx, gy) + 1e-9
    return gx / n, gy / n


def facing(d):
    """How much the outward normal of a distance field points towards the light (-1..1)."""
    nx, ny = outward_normal(d)
    return nx * LIGHT[0] + ny * LIGHT[1]


# ---------------------------------------------------------------------------
# Surfaces.

def brushed(rng, h, w):
    """Zero-mean relative brightness of horizontally brushed metal (about 3.5 % rms)."""
    fine = normalised(smooth(rng.standard_normal((h, w)), 9, 1))
    long_ = normalised(smooth(rng.standard_normal((h, w)), 70, 1))
    drift = normalised(smooth(rng.standard_normal((h, w)), 260, 1, passes=2))
    rows = normalised(smooth(rng.standard_normal((h, 1)), 1, 0, passes=1))
    grain = normalised(smooth(rng.standard_normal((h, w)), 1, 1, passes=1))
    t = 0.020 * fine + 0.016 * long_ + 0.012 * rows * (1.0 + 0.6 * drift) + 0.007 * grain

    # A few long hairline scratches along the grain.
    for _ in range(int(h * w / 9000)):
        y = rng.integers(0, h)
        x0 = rng.integers(-200, w)
        length = rng.integers(40, 520)
        x1 = min(x0 + length, w)
        x0c = max(x0, 0)
        if x1 <= x0c:
            continue
        u = (np.arange(x0c, x1) - x0) / length
        t[y, x0c:x1] += rng.choice((-1.0, 1.0)) * rng.uniform(0.012, 0.035) * np.sin(np.pi * u) ** 0.7

    # Brushing lines are a pixel or two wide, not perfectly single rows.
    t = 0.2 * np.roll(t, 1, axis=0) + 0.6 * t + 0.2 * np.roll(t, -1, axis=0)
    return t


def lighting():
    """Soft studio light: brighter at the top and left, a vertical sheen band, darker corners."""
    ys, xs = np.mgrid[0:H, 0:W].astype(np.float64)
    u = (xs - W / 2) / (W / 2)
    v = (ys - H / 2) / (H / 2)
    light = 1.0 - 0.055 * v                                               # top to bottom falloff
    light += 0.045 * np.exp(-(((xs - 0.36 * W) / 380) ** 2 + ((ys - 0.22 * H) / 420) ** 2))
    light += 0.030 * np.exp(-((xs - 0.30 * W) / 150) ** 2)               # anisotropic sheen
    light += 0.014 * np.exp(-((xs - 0.74 * W) / 110) ** 2)
    light -= 0.060 * (u ** 2 * 0.8 + v ** 2) ** 1.5                      # lens vignetting
    return light


def plate(img, rect, base, texture, light, radius=3.0, bevel=3.2):
    """Paints one brushed plate with bevelled, lit edges."""
    x0, y0, x1, y1 = rect
    sl, px, py = window(x0 - 2, y0 - 2, x1 + 2, y1 + 2)
    d = sd_rect(px, py, rect, radius)
    cov = coverage(d)
    tex = np.pad(texture, 2, mode="edge")
    assert tex.shape == px.shape
    shade = light[sl] * (1.0 + tex)
    # Bevel: the rounded-over edge faces the light on the top and left, away on the bottom and right.
    depth = np.clip(-d / bevel, 0.0, 1.0)
    edge = (1.0 - depth) ** 1.6
    f = facing(d)
    shade *= 1.0 + edge * np.where(f > 0, 0.42 * f, 0.62 * f)
    # A hairline of specular light right on the lit edge.
    shade *= 1.0 + 0.25 * np.clip(f, 0, 1) * np.exp(-((-d - 0.9) / 0.6) ** 2)

    col = shade[..., None] * np.asarray(base, dtype=np.float64)
    img[sl] = img[sl] * (1 - cov[..., None]) + col * cov[..., None]


def groove(img, y):
    """A horizontal engraved groove across the main panel."""
    sl, px, py = window(PANEL[0] + 1, y - 6, PANEL[2] - 1, y + 7)
    d = py - y
    f = 1.0
    f = f - 0.80 * np.exp(-(d / 1.5) ** 2)                  # the cut itself
    f = f - 0.18 * np.exp(-((d + 2.8) / 1.3) ** 2)          # upper wall in shadow
    f = f + 0.38 * np.exp(-((d - 2.6) / 0.85) ** 2)         # lower wall catches the light
    ends = np.clip((px - PANEL[0] - 2) / 3, 0, 1) * np.clip((PANEL[2] - 2 - px) / 3, 0, 1)
    f = 1.0 + (f - 1.0) * ends
    img[sl] *= f[..., None]


def divider(img, x):
    """A thin engraved vertical line with rounded ends."""
    y0, y1 = DIVIDER_Y
    sl, px, py = window(x - 5, y0 - 4, x + 6, y1 + 4)
    dx = px - x
    along = np.clip(np.minimum(py - y0, y1 - py) / 2.5 + 0.5, 0, 1) ** 0.8
    f = 1.0 - 0.66 * np.exp(-(dx / 0.9) ** 2) - 0.10 * np.exp(-((dx + 1.7) / 0.8) ** 2) \
        + 0.30 * np.exp(-((dx - 1.7) / 0.7) ** 2)
    f = 1.0 + (f - 1.0) * along
    img[sl] *= f[..., None]


def recessed_window(img, rect, rng):
    """A black window sunk into the panel behind a raised, chamfered metal bezel."""
    outer = inflate(rect, BEZEL)
    sl, px, py = window(outer[0] - 10, outer[1] - 10, outer[2] + 12, outer[3] + 12)
    d_out = sd_rect(px, py, outer, 5.0)
    d_in = sd_rect(px, py, rect, 1.5)
    metal = img[sl].copy()

    # Soft shadow the raised bezel throws onto the panel towards the lower right.
    d_shadow = sd_rect(px - 2.5, py - 3.5, outer, 7.0)
    shadow = 1.0 - 0.40 * np.exp(-np.maximum(d_shadow, 0) / 3.2) * np.clip(d_out / 1.0, 0, 1)
    panel = metal * shadow[..., None]

    # Bezel: the same metal a touch brighter, with a lit outer edge and a chamfer sloping down
    # into the opening (dark at the top and left, lit at the bottom and right).
    bezel = metal * 1.07
    f_out = facing(d_out)
    rim = np.exp(-((d_out + 1.2) / 1.1) ** 2)
    bezel *= (1.0 + rim * np.where(f_out > 0, 0.45 * f_out, 0.65 * f_out))[..., None]
    f_in = -facing(d_in)
    chamfer = np.clip(1.0 - d_in / 4.0, 0, 1) * (d_in > 0)
    bezel *= (1.0 + chamfer * np.where(f_in > 0, 0.55 * f_in, 0.80 * f_in))[..., None]
    bezel *= (1.0 - 0.45 * np.exp(-(np.maximum(d_in, 0) / 0.8)))[..., None]   # dark lip

    # Floor of the recess: nearly black, shaded under the upper and left walls.
    x0, y0, x1, y1 = rect
    top, left = py - y0, px - x0
    bottom, right = y1 - py, x1 - px
    floor = 8.0 - 5.0 * np.exp(-top / 14.0) - 3.0 * np.exp(-left / 10.0)
    floor += 2.5 * np.exp(-bottom / 3.0) + 1.2 * np.exp(-right / 3.0)
    floor += 1.4 * (1 - (px - x0) / (x1 - x0)) * (1 - (py - y0) / (y1 - y0))  # faint glass haze
    floor += 0.35 * rng.standard_normal(floor.shape)
    floor = np.clip(floor, 0.5, None)[..., None] * np.array([0.96, 1.0, 0.95])

    c_out = coverage(d_out)[..., None]
    c_in = coverage(d_in)[..., None]
    out = panel * (1 - c_out) + bezel * c_out
    out = out * (1 - c_in) + floor * c_in
    img[sl] = out


def mounting_hole(img, cx, cy):
    """A rack slot through the ear: a dark stadium with lit lower wall and shadowed upper wall."""
    hw, hh = HOLE_HALF
    sl, px, py = window(cx - hw - 8, cy - hh - 8, cx + hw + 9, cy + hh + 10)
    d = sd_box(px, py, cx, cy, hw, hh, hh)
    metal = img[sl].copy()
    f = -facing(d)
    chamfer = np.clip(1.0 - d / 3.0, 0, 1) * (d > 0)
    metal *= (1.0 + chamfer * np.where(f > 0, 0.55 * f, 0.75 * f))[..., None]
    # Depth: the far wall shows as a lit crescent at the bottom, the rest falls into darkness.
    inside = np.clip(-d, 0, None)
    ny = (py - cy) / hh
    hole = 3.0 + 6.0 * np.exp(-inside / 1.5)
    hole += 52.0 * np.clip(ny, 0, 1) ** 1.5 * np.exp(-inside / 3.6)                 # lit lower wall
    hole += 10.0 * np.exp(-((py - cy - 0.35 * hh) / (0.4 * hh)) ** 2) * np.exp(-inside / 6.0)
    hole *= 1.0 - 0.7 * np.clip(-ny, 0, 1) * np.exp(-inside / 4.0)
    hole = hole[..., None] * np.array([0.95, 1.0, 0.85])
    c = coverage(d)[..., None]
    img[sl] = metal * (1 - c) + hole * c


def screw(img, cx, cy, angle, rng):
    """A cross-head screw: domed, turned head with a Phillips cross, sitting in a shallow counterbore."""
    r = SCREW_R
    sl, px, py = window(cx - r - 7, cy - r - 7, cx + r + 9, cy + r + 9)
    dx, dy = px - cx, py - cy
    rho = np.hypot(dx, dy)
    metal = img[sl].copy()

    # Counterbore ring and contact shadow around the head.
    ring = np.exp(-((rho - r - 1.3) / 1.3) ** 2)
    side = (dx * LIGHT[0] + dy * LIGHT[1]) / (rho + 1e-9)
    metal *= (1.0 - 0.35 * ring * (1.0 - side))[..., None]
    metal *= (1.0 - 0.25 * np.exp(-np.maximum(np.hypot(dx - 1.8, dy - 2.2) - r, 0) / 1.6)
              * (rho > r))[..., None]

    # Domed head: height profile, normal, diffuse and specular shading.
    s = np.clip(rho / r, 0, 1)
    hz = np.sqrt(np.clip(1 - s ** 2, 0, 1))
    slope = 0.55 * s / (hz + 0.35)
    nx, ny = slope * dx / (rho + 1e-9), slope * dy / (rho + 1e-9)
    nz = np.ones_like(nx)
    norm = np.sqrt(nx ** 2 + ny ** 2 + nz ** 2)
    l3 = np.array([LIGHT[0] * 0.55, LIGHT[1] * 0.55, 0.83])
    l3 /= np.linalg.norm(l3)
    diffuse = (nx * l3[0] + ny * l3[1] + nz * l3[2]) / norm
    half = l3 + np.array([0, 0, 1.0])
    half /= np.linalg.norm(half)
    specular = np.clip((nx * half[0] + ny * half[1] + nz * half[2]) / norm, 0, 1) ** 40
    turned = 1.0 + 0.035 * np.sin(rho * 7.0 + rng.uniform(0, 6.28)) + 0.02 * np.sin(rho * 17.0)
    head = (62.0 + 78.0 * np.clip(diffuse, 0, 1) ** 1.4) * turned + 85.0 * specular
    head *= 1.0 - 0.35 * np.exp(-(r - rho) / 0.9)                      # dark chamfered rim

    # Phillips cross: two slots recessed into the head, walls lit on the lower right.
    ca, sa = np.cos(angle), np.sin(angle)
    u, v = dx * ca + dy * sa, -dx * sa + dy * ca
    arm_l, arm_w = 0.70 * r, 0.13 * r
    d_cross = np.minimum(sd_box(u, v, 0, 0, arm_l, arm_w, arm_w * 0.6),
                         sd_box(u, v, 0, 0, arm_w, arm_l, arm_w * 0.6))
    d_cross = np.minimum(d_cross, rho - 0.28 * r)                     # conical centre
    f = -facing(d_cross)
    wall = np.clip(1.0 + d_cross / 1.6, 0, 1) * (d_cross < 0)
    slot = 16.0 + 46.0 * wall * np.clip(f, 0, 1)
    c_slot = coverage(d_cross)
    head = head * (1 - c_slot) + slot * c_slot
    head *= 1.0 - 0.28 * np.exp(-np.maximum(d_cross, 0) / 0.7) * (d_cross > 0) * np.clip(-f, 0, 1)

    tint = np.array([1.0, 1.0, 0.90])
    c = coverage(rho - r)[..., None]
    img[sl] = metal * (1 - c) + head[..., None] * tint * c


def text_mask(text, font_path, cap, tracking, centre):
    """Anti-aliased coverage of spaced capitals, rendered at 4x and reduced."""
    ss = 4
    probe = ImageFont.truetype(font_path, 400)
    cap_units = probe.getbbox("H")[3] - probe.getbbox("H")[1]
    size = int(round(cap * ss * 400 / cap_units))
    font = ImageFont.truetype(font_path, size)
    gap = tracking * cap * ss
    advances = [font.getlength(ch) for ch in text]
    width = sum(advances) + gap * (len(text) - 1)
    top = font.getbbox("H")[1]
    cw, ch = int(width + 8 * ss), int(cap * ss * 2)
    canvas = Image.new("L", (cw, ch), 0)
    draw = ImageDraw.Draw(canvas)
    x = 4.0 * ss
    y = (ch - cap * ss) / 2 - top
    for letter, adv in zip(text, advances):
        draw.text((x, y), letter, font=font, fill=255)
        x += adv + gap
    # Place so that the cap band is centred on the requested point, at whole output pixels.
    ox = centre[0] - cw / ss / 2
    oy = centre[1] - ch / ss / 2
    shift_x = int(round((ox - np.floor(ox)) * ss))
    shift_y = int(round((oy - np.floor(oy)) * ss))
    a = np.asarray(canvas, dtype=np.float64) / 255.0
    a = np.pad(a, ((shift_y, ss * 2 - shift_y), (shift_x, ss * 2 - shift_x)))
    a = a[: a.shape[0] // ss * ss, : a.shape[1] // ss * ss]
    small = a.reshape(a.shape[0] // ss, ss, a.shape[1] // ss, ss).mean(axis=(1, 3))
    m = np.zeros((H, W))
    x0, y0 = int(np.floor(ox)), int(np.floor(oy))
    m[y0:y0 + small.shape[0], x0:x0 + small.shape[1]] = small
    return m


def engrave(img, m, depth):
    """Cuts a coverage mask into the metal: dark fill, shadowed upper-left wall, lit lower-right wall."""
    ys, xs = np.nonzero(m > 0)
    y0, y1, x0, x1 = ys.min() - 3, ys.max() + 4, xs.min() - 3, xs.max() + 4
    assert (TEXT_BAND[0] <= x0 and x1 <= TEXT_BAND[2] and TEXT_BAND[1] <= y0 and y1 <= TEXT_BAND[3]), \
        "engraving leaves the header's text band"
    sl = (slice(y0, y1), slice(x0, x1))
    a = m[sl]
    ul = np.roll(np.roll(a, 1, 0), 1, 1)      # the mask seen from one pixel down-right
    dr = np.roll(np.roll(a, -1, 0), -1, 1)    # the mask seen from one pixel up-left
    upper_left_wall = np.clip(a - ul, 0, 1)
    lower_right_wall = np.clip(a - dr, 0, 1)
    outer_lip = np.clip(ul - a, 0, 1)
    f = 1.0 - depth * a
    f -= 0.20 * upper_left_wall
    f += (depth + 0.30) * lower_right_wall
    f += 0.14 * outer_lip
    img[sl] *= f[..., None]


# ---------------------------------------------------------------------------

def render():
    rng = np.random.default_rng(SEED)
    light = lighting()
    img = np.zeros((H, W, 3))

    # Plates. Each gets its own brushing; the panel's colour is corrected per region band so the
    # bare metal lands on the target averages (the grooves hide the seams).
    masks = region_masks()
    for rect, name in ((EAR_LEFT, "ears"), (EAR_RIGHT, "ears")):
        tex = brushed(rng, rect[3] - rect[1], rect[2] - rect[0])
        plate(img, rect, TARGETS[name], tex, light * 0.97, radius=3.0)
    panel_tex = brushed(rng, PANEL[3] - PANEL[1], PANEL[2] - PANEL[0])
    plate(img, PANEL, (1.0, 1.0, 1.0), panel_tex, light, radius=3.0)
    base = np.zeros((H, 3))
    for name, (r0, r1) in row_bands().items():
        base[r0:r1] = TARGETS[name]
    # Blend the band colours over a few rows at each groove so no hard step shows beside it.
    base = smooth(base, 2, 0, passes=2)
    img[:, PANEL[0] - 2:PANEL[2] + 2] *= base[:, None, :]
    calibrate(img, masks)

    for y in GROOVES_Y:
        groove(img, y)
    for x in DIVIDERS_X:
        divider(img, x)
    for rect in WINDOWS:
        recessed_window(img, rect, rng)
    for cx, cy in holes():
        mounting_hole(img, cx, cy)
    for cx, cy in ear_screws() + panel_screws():
        screw(img, cx, cy, rng.uniform(0, np.pi / 2), rng)

    engrave(img, text_mask(PRODUCT_NAME, NAME_FONT, NAME_CAP, NAME_TRACKING, NAME_CENTRE), 0.58)
    engrave(img, text_mask(SUBTITLE, SUBTITLE_FONT, SUBTITLE_CAP, SUBTITLE_TRACKING, SUBTITLE_CENTRE), 0.55)

    # Final correction over bare metal only, then the camera's fine grain, then quantise.
    calibrate(img, masks)
    lit = img.max(axis=2, keepdims=True) > 1.0
    grain = 0.85 * rng.standard_normal((H, W, 1)) + 0.35 * rng.standard_normal((H, W, 3))
    img += grain * lit
    return np.clip(np.rint(img), 0, 255).astype(np.uint8)


def calibrate(img, masks):
    """Scales each region's colour so the mean of its bare metal meets the target."""
    bands = row_bands()
    ears = box_mask([EAR_LEFT, EAR_RIGHT])
    panel = box_mask([inflate(PANEL, 2)])
    for name, target in TARGETS.items():
        gain = np.asarray(target) / img[masks[name]].mean(axis=0)
        if name == "ears":
            img[ears] *= gain
        else:
            r0, r1 = bands[name]
            sel = panel.copy()
            sel[:r0] = False
            sel[r1:] = False
            img[sel] *= gain


def encode(rgb):
    buf = io.BytesIO()
    Image.fromarray(rgb, "RGB").save(buf, format="PNG", compress_level=9)
    return buf.getvalue()


# ---------------------------------------------------------------------------

def check(path):
    ok = True

    def verdict(good, line):
        nonlocal ok
        ok &= bool(good)
        print(("ok    " if good else "FAIL  ") + line)

    im = Image.open(path)
    verdict(im.format == "PNG", f"format {im.format}")
    verdict(im.size == (W, H), f"size {im.size[0]} x {im.size[1]}")
    verdict(im.mode == "RGB", f"mode {im.mode} (8-bit RGB, no alpha)")
    verdict(not im.info.get("interlace", 0), f"interlace {im.info.get('interlace', 0)}")
    print(f"      file size {os.path.getsize(path)} bytes")
    if im.size != (W, H) or im.mode != "RGB":
        return False
    a = np.asarray(im, dtype=np.float64)

    surround = box_mask([(0, 0, W, 49), (0, 884, W, H), (0, 0, 12, H), (1654, 0, W, H),
                         (104, 49, 110, 884), (1556, 49, 1562, 884)])
    m = a[surround].mean()
    verdict(m < SURROUND_MAX_MEAN, f"black surround and ear gaps: mean {m:.2f} (< {SURROUND_MAX_MEAN})")

    for name, rect in zip(("left meter window", "right meter window", "display window"), WINDOWS):
        x0, y0, x1, y1 = inflate(rect, -2)
        m = a[y0:y1, x0:x1].mean()
        verdict(m < WINDOW_MAX_MEAN, f"{name} interior: mean {m:.2f} (< {WINDOW_MAX_MEAN})")

    for x0, y0, x1, y1 in KNOB_ZONES:
        lum = a[y0:y1, x0:x1].mean(axis=2)
        # Deviation from the local row trend, so that the soft lighting does not count.
        trend = smooth(smooth(lum, 40, 1, passes=2), 8, 0, passes=2)
        dev = np.abs(lum - trend).max()
        sd = lum.std()
        verdict(sd < KNOB_ZONE_MAX_STD and dev < KNOB_ZONE_MAX_DEVIATION,
                f"knob zone {x0}..{x1} x {y0}..{y1} is bare metal: std {sd:.2f} (< {KNOB_ZONE_MAX_STD}), "
                f"largest local deviation {dev:.1f} (< {KNOB_ZONE_MAX_DEVIATION})")

    for name, mask in region_masks().items():
        mean = a[mask].mean(axis=0)
        err = np.abs(mean - TARGETS[name]).max()
        verdict(err <= TOLERANCE,
                f"{name:7s} metal average RGB ({mean[0]:6.2f}, {mean[1]:6.2f}, {mean[2]:6.2f}), "
                f"target {TARGETS[name]}, off by {err:.2f} (<= {TOLERANCE})")
    return ok


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("-o", "--output", default=DEFAULT_OUTPUT, help="where to write the PNG")
    ap.add_argument("--check", metavar="PATH", help="measure an existing PNG instead of rendering")
    args = ap.parse_args()
    if args.check:
        sys.exit(0 if check(args.check) else 1)
    for f in (NAME_FONT, SUBTITLE_FONT):
        if not os.path.exists(f):
            sys.exit(f"missing font {f}: apt-get install fonts-urw-base35")
    data = encode(render())
    os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
    with open(args.output, "wb") as fh:
        fh.write(data)
    print(f"wrote {args.output} ({len(data)} bytes)")


if __name__ == "__main__":
    main()
