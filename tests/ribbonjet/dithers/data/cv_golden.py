"""Computes the expected output of each imaging filter with Python's cv2 and plain loops.

Reads a JSON list of cases on standard input: {"name", "alg", "params", "input", "output"}
with paths of PNG files; writes each expected result as a PNG at "output". Every step that
the filters take from the image library is called here through cv2; the per-pixel rules are
written out from their description, independently of the C++ code.
"""
import json
import math
import sys

import cv2
import numpy as np

F32_255TH = np.float32(1.0 / 255)


def rnd(x):
    """Half away from zero."""
    return math.floor(x + 0.5) if x >= 0 else -math.floor(-x + 0.5)


def clamp(v, lo, hi):
    return lo if v < lo else hi if v > hi else v


def to_f32(img, scale=None):
    f = img.astype(np.float32)
    return f if scale is None else f * np.float32(scale)


def to_u8(img, scale):
    """Matrix convertTo to 8 bits with a scale: round half to even, saturate."""
    return np.clip(np.rint(img.astype(np.float32) * np.float32(scale)), 0, 255).astype(np.uint8)


def grey_of(img):
    if img.ndim == 2:
        return img
    if img.shape[2] == 4:
        return cv2.cvtColor(img, cv2.COLOR_BGRA2GRAY)
    return cv2.cvtColor(img, cv2.COLOR_BGR2GRAY)


def bgr_of(img):
    if img.ndim == 2:
        return cv2.cvtColor(img, cv2.COLOR_GRAY2BGR)
    if img.shape[2] == 4:
        return cv2.cvtColor(img, cv2.COLOR_BGRA2BGR)
    return img


def to_paper(img, p):
    if "paperW" not in p:
        return img
    size = (p["paperW"], p["paperH"])
    if (img.shape[1], img.shape[0]) == size:
        return img
    return cv2.resize(img, size, interpolation=cv2.INTER_LINEAR)


def adaptive_integral(img, p):
    g = grey_of(img).astype(np.int64)
    h, w = g.shape
    s = p["at_s_radio"] * w
    side = 1 if not s > 1 else w if s >= w else rnd(s)
    half = side // 2
    integral = np.zeros((h + 1, w + 1), np.int64)
    integral[1:, 1:] = g.cumsum(0).cumsum(1)
    out = np.zeros((h, w), np.uint8)
    for y in range(h):
        y1, y2 = max(y - half, 0), min(y + half, h - 1)
        for x in range(w):
            x1, x2 = max(x - half, 0), min(x + half, w - 1)
            count = (x2 - x1 + 1) * (y2 - y1 + 1)
            total = integral[y2 + 1, x2 + 1] - integral[y1, x2 + 1] - integral[y2 + 1, x1] + integral[y1, x1]
            out[y, x] = 255 if float(count * int(g[y, x])) > float(total * (100 - p["at_t"])) / 100 else 0
    return out


def adaptive_threshold(img, p):
    method = cv2.ADAPTIVE_THRESH_GAUSSIAN_C if p["method"] == 2 else cv2.ADAPTIVE_THRESH_MEAN_C
    return cv2.adaptiveThreshold(grey_of(img), 255, method, cv2.THRESH_BINARY, p["blockSize"], p["C"])


def document(img, p):
    t = cv2.adaptiveThreshold(grey_of(img), 255, cv2.ADAPTIVE_THRESH_MEAN_C, cv2.THRESH_BINARY,
                              p["blockSize"], p["C"])
    e = cv2.equalizeHist(t)
    k = cv2.getStructuringElement(cv2.MORPH_RECT, (2, 2))
    return cv2.morphologyEx(e, cv2.MORPH_OPEN, k)


def canny(img, p):
    e = cv2.Canny(grey_of(img), p["threshold1"], p["threshold2"], apertureSize=3, L2gradient=False)
    return to_paper(cv2.bitwise_not(e), p)


def line(img, p):
    b = cv2.medianBlur(grey_of(img), int(p["threshold1"]))
    l = cv2.Laplacian(b, cv2.CV_8U, ksize=int(p["threshold2"]), scale=1, delta=0,
                      borderType=cv2.BORDER_DEFAULT)
    _, t = cv2.threshold(l, 127, 255, cv2.THRESH_BINARY)
    return to_paper(cv2.bitwise_not(t), p)


def sketch(img, p):
    e = cv2.Canny(grey_of(img), p["threshold5"], p["threshold6"], apertureSize=3, L2gradient=False)
    c = cv2.cvtColor(e, cv2.COLOR_GRAY2BGR)
    gs, _ = cv2.pencilSketch(c, sigma_s=p["threshold1"], sigma_r=p["threshold2"],
                             shade_factor=p["threshold3"])
    _, t = cv2.threshold(gs, p["threshold4"], 255, cv2.THRESH_BINARY)
    return to_paper(t, p)


def halftone(img, p):
    g = grey_of(img)
    h, w = g.shape
    r = p["dotRadius"]
    out = np.full((h, w), 255, np.uint8)
    for y in range(0, h, 2 * r):
        for x in range(0, w, 2 * r):
            cell = g[y:y + min(2 * r, h - y), x:x + min(2 * r, w - x)]
            m = cv2.mean(cell)[0]
            radius = int((1 - m / 255) * r)
            if radius > 0:
                cv2.circle(out, (x + r, y + r), radius, 0, -1, cv2.LINE_8, 0)
    return out


def adjust_shadows(img, x):
    grey = cv2.cvtColor(img, cv2.COLOR_BGR2GRAY)
    g = to_f32(grey, F32_255TH)
    comp = cv2.subtract(np.ones(g.shape, np.float32), g)
    d = cv2.multiply(comp, comp)
    mu = cv2.mean(d)[0]
    _, mask = cv2.threshold(d, mu, 1, cv2.THRESH_BINARY)
    mask8 = to_u8(mask, 255)
    m = to_f32(cv2.cvtColor(mask8, cv2.COLOR_GRAY2BGR), F32_255TH)
    lifted = to_u8(cv2.pow(to_f32(img, F32_255TH), 1 - x), 255)
    keep = cv2.subtract(np.ones(m.shape, np.float32), m)
    total = cv2.add(cv2.multiply(to_f32(img), keep), cv2.multiply(to_f32(lifted), m))
    return to_u8(total, 1)


def adjust_highlights(img, x):
    hsv = cv2.cvtColor(img, cv2.COLOR_BGR2HSV)
    h, s, v = cv2.split(hsv)
    _, mask = cv2.threshold(v, 200, 255, cv2.THRESH_BINARY)
    vf = to_f32(v, F32_255TH)
    m = to_f32(mask, F32_255TH)
    factor = cv2.addWeighted(m, -x, m, 0, 1.0)
    v2 = to_u8(cv2.multiply(vf, factor), 255)
    return cv2.cvtColor(cv2.merge([h, s, v2]), cv2.COLOR_HSV2BGR)


def tattoo_tone(img, p):
    a = adjust_shadows(bgr_of(img), p["threshold1"] / 100)
    b = adjust_highlights(a, p["threshold2"] / 100)
    c = cv2.convertScaleAbs(b, alpha=p["threshold3"] / 10, beta=p["threshold4"] - 100)
    return cv2.bitwise_not(c)


def magnitude(g):
    gx = cv2.Sobel(g, cv2.CV_16S, 1, 0, ksize=3, scale=1, delta=0, borderType=cv2.BORDER_DEFAULT)
    gy = cv2.Sobel(g, cv2.CV_16S, 0, 1, ksize=3, scale=1, delta=0, borderType=cv2.BORDER_DEFAULT)
    return cv2.addWeighted(cv2.convertScaleAbs(gx), 0.5, cv2.convertScaleAbs(gy), 0.5, 0)


def gradient_domain(img, p):
    g = grey_of(img)
    if p["sharpness"] > 0:
        blurred = cv2.GaussianBlur(g, (0, 0), 3, sigmaY=0, borderType=cv2.BORDER_DEFAULT)
        a = p["sharpness"] / 100 * 1.5
        g = cv2.addWeighted(g, 1 + a, blurred, -a, 0)
    mag = magnitude(g)
    out = np.zeros(g.shape, np.uint8)
    for (y, x), v in np.ndenumerate(g):
        hh = int(mag[y, x]) / 255 * p["gradientStrength"] / 100 * 50
        local = p["threshold"] + hh if v >= 128 else p["threshold"] - hh
        out[y, x] = 255 if v >= local else 0
    return out


def structure_preserving(img, p):
    g = grey_of(img)
    mag = magnitude(g)
    base = g.copy()
    d = p["detailLevel"]
    if d > 0:
        e = cv2.bilateralFilter(g, -1, 100 - d, 15)
        f = cv2.GaussianBlur(e, (0, 0), 3)
        k = d / 100 * 1.5
        base = cv2.addWeighted(e, 1 + k, f, -k, 0)
    t = cv2.adaptiveThreshold(base, 255, cv2.ADAPTIVE_THRESH_GAUSSIAN_C, cv2.THRESH_BINARY,
                              p["blockSize"], 8 - d / 20)
    out = np.zeros(g.shape, np.uint8)
    w = g.shape[1]
    for (y, x), tv in np.ndenumerate(t):
        m = int(mag[y, x]) / 255 * p["structureWeight"]
        if m > 0.3:
            out[y, x] = tv
        else:
            i = y * w + x
            r = int(((i % 17) - 8) * (1 - m) * 0.5)
            out[y, x] = clamp(int(tv) + r, 0, 255)
    return out


def splitmix_reals(seed, count):
    state = seed
    mask = (1 << 64) - 1
    for _ in range(count):
        state = (state + 0x9E3779B97F4A7C15) & mask
        z = state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & mask
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & mask
        z = z ^ (z >> 31)
        yield (z >> 11) * 2.0 ** -53


def blue_noise_field(w, h, pattern):
    draws = splitmix_reals(42, w * h)
    field = [[next(draws) for _ in range(w)] for _ in range(h)]
    k = {0: 0.5, 1: 0.3, 2: 0.7}.get(pattern, 0.0)
    for _ in range(3):
        nxt = [row[:] for row in field]
        for y in range(1, h - 1):
            for x in range(1, w - 1):
                up, mid, down = field[y - 1], field[y], field[y + 1]
                s = up[x - 1] + up[x] + up[x + 1] + mid[x - 1] + mid[x + 1] + down[x - 1] + down[x] + down[x + 1]
                mean = s / 8
                nxt[y][x] = clamp(mid[x] + (mid[x] - mean) * k, 0.0, 1.0)
        field = nxt
    return field


def blue_noise(img, p):
    g = grey_of(img)
    if p["contrast"] != 50:
        a = (p["contrast"] - 50) / 50 + 1
        g = cv2.convertScaleAbs(g, alpha=a, beta=(1 - a) * 128)
    h, w = g.shape
    noise = blue_noise_field(w, h, p["pattern"])
    out = np.zeros(g.shape, np.uint8)
    for (y, x), v in np.ndenumerate(g):
        t = p["noiseStrength"] / 100 * 128 * (noise[y][x] - 0.5) + 128
        out[y, x] = 255 if v >= t else 0
    return out


def local_variance(g, side):
    mean = cv2.boxFilter(g, cv2.CV_32F, (side, side), normalize=True, borderType=cv2.BORDER_DEFAULT)
    sq = cv2.multiply(g, g, scale=1 / 255)
    msq = cv2.boxFilter(sq, cv2.CV_32F, (side, side), normalize=True, borderType=cv2.BORDER_DEFAULT)
    diff = cv2.subtract(msq, cv2.multiply(mean, mean, scale=1))
    return cv2.normalize(diff, None, 0, 255, cv2.NORM_MINMAX, cv2.CV_8U)


def binary(src, t):
    return cv2.threshold(src, t, 255, cv2.THRESH_BINARY)[1]


def morph(src, op, shape, size, iterations=1):
    return cv2.morphologyEx(src, op, cv2.getStructuringElement(shape, size), iterations=iterations)


def region_adaptive(img, p):
    g = grey_of(img)
    h, w = g.shape
    var = local_variance(g, 9)
    edges = cv2.Canny(g, 50, 150, apertureSize=3, L2gradient=False)
    hmap = cv2.addWeighted(var, 0.6, edges, 0.4, 0)
    t = clamp(rnd(120 - p["textDetection"] / 100 * 40), 80, 180)
    m = binary(hmap, t)
    m = morph(m, cv2.MORPH_OPEN, cv2.MORPH_RECT, (3, 3))
    m = morph(m, cv2.MORPH_CLOSE, cv2.MORPH_RECT, (3, 3))
    m = morph(m, cv2.MORPH_DILATE, cv2.MORPH_ELLIPSE, (3, 3))
    gi = g.astype(int)
    err = [[0.0] * w for _ in range(h)]
    out = np.zeros((h, w), np.uint8)
    thr = p["threshold"]
    gate = p["textDetection"] // 2 + 30
    e = p["textEnhance"] / 100 * 0.2
    f = 1 + p["photoEnhance"] / 100 * 0.5
    for y in range(h):
        for x in range(w):
            v = int(gi[y, x])
            if m[y, x] != 0:
                win = gi[max(y - 2, 0):min(y + 2, h - 1) + 1, max(x - 2, 0):min(x + 2, w - 1) + 1]
                if int(win.max()) - int(win.min()) >= gate:
                    local = thr * (1.2 + e) if v <= 128 else thr * (0.8 - e)
                    out[y, x] = 255 if v >= local else 0
                    continue
            c = clamp(v + rnd(err[y][x]), 0, 255)
            o = 255 if c >= thr else 0
            out[y, x] = o
            er = c - o
            for dx, dy, wt in ((1, 0, 7), (-1, 1, 3), (0, 1, 5), (1, 1, 1)):
                tx, ty = x + dx, y + dy
                if 0 <= tx < w and ty < h:
                    s = 1 if m[ty, tx] == 0 else 0
                    err[ty][tx] += er * wt * f * s / 16
    if p["textEnhance"] > 70:
        for y in range(1, h - 1):
            for x in range(1, w - 1):
                if m[y, x] == 0:
                    continue
                nb = [int(out[y + dy, x + dx]) for dy in (-1, 0, 1) for dx in (-1, 0, 1)
                      if dx or dy]
                if out[y, x] == 255 and nb.count(0) >= 5:
                    out[y, x] = 0
                elif out[y, x] == 0 and nb.count(255) >= 7:
                    out[y, x] = 255
    return out


FS = ((0, 0, 7), (3, 5, 1))
ENH = ((0, 0, 0, 5, 3), (2, 4, 8, 4, 2), (1, 2, 4, 2, 1))


def spread(err, w, h, x, y, e, kernel, centre, strength, divisor):
    for i, row in enumerate(kernel):
        ty = y + i
        if ty >= h:
            break
        for j, wt in enumerate(row):
            tx = x + j - centre
            if wt and 0 <= tx < w:
                err[ty][tx] += e * wt * strength / divisor


def document_optimized(img, p):
    g = grey_of(img)
    h, w = g.shape
    edges = cv2.Canny(g, 50, 150, apertureSize=3, L2gradient=False)
    var = local_variance(g, 7)
    a = magnitude(g)
    rect, ell, op = cv2.MORPH_RECT, cv2.MORPH_ELLIPSE, cv2.MORPH_OPEN
    h15, v15 = morph(a, op, rect, (15, 1)), morph(a, op, rect, (1, 15))
    h8, v8 = morph(a, op, rect, (8, 1)), morph(a, op, rect, (1, 8))
    pt = morph(a, op, ell, (3, 3))
    lr = cv2.addWeighted(cv2.addWeighted(cv2.add(h15, v15), 1.0, cv2.add(h8, v8), 0.8, 0), 1.0, pt, 0.1, 0)
    s = p["detectionSensitivity"] / 100
    vh, vl = binary(var, rnd(s * 60 + 80)), binary(var, rnd(s * 40 + 40))
    es, ew = binary(edges, 60), binary(edges, 30)
    c1, c2 = cv2.multiply(vh, es, scale=1 / 255), cv2.multiply(vl, es, scale=1 / 255)
    c3, c4 = cv2.multiply(vh, ew, scale=1 / 255), cv2.multiply(vl, ew, scale=1 / 255)
    text = binary(cv2.addWeighted(cv2.addWeighted(c1, 1.0, cv2.add(c2, c3), 0.8, 0), 1.0, c4, 0.4, 0), 40)
    text = morph(text, cv2.MORPH_CLOSE, rect, (2, 2), 2)
    text = morph(text, op, rect, (2, 2))
    text = morph(text, cv2.MORPH_DILATE, ell, (3, 3))
    lt = binary(lr, rnd(p["lineStrength"] / 100 * 40 + 30))
    et = binary(edges, 70)
    lines = binary(cv2.addWeighted(lt, 0.7, et, 0.5, 0), 80)
    lines = morph(lines, cv2.MORPH_CLOSE, rect, (3, 3), 2)
    lines = morph(lines, op, rect, (2, 2))

    err = [[0.0] * w for _ in range(h)]
    out = np.zeros((h, w), np.uint8)
    c = p["textClearness"] / 100
    ls = p["lineStrength"] / 100
    k = p["imageDithering"] / 100 * 1.4
    tt, th = p["textThreshold"], p["threshold"]
    for y in range(h):
        for x in range(w):
            v = int(g[y, x])
            e = err[y][x]
            if text[y, x]:
                f = 0.6 + 0.2 * c if v < 100 else 0.8 + 0.1 * c if v < 160 else 1.0 + 0.15 * c
                out[y, x] = 255 if v >= tt * f else 0
            elif lines[y, x]:
                f = (0.6 + 0.1 * ls if v < 60 else 0.75 + 0.15 * ls if v < 120
                     else 0.9 + 0.2 * ls if v < 180 else 1.1 + 0.1 * ls)
                tv = clamp(rnd(v + 0.5 * e), 0, 255) if 60 <= v <= 180 else v
                o = 255 if tv >= tt * f else 0
                out[y, x] = o
                if o == 255 and v < 160:
                    spread(err, w, h, x, y, v - 255, FS, 1, ls * 0.3, 16)
            else:
                o_val = clamp(rnd(e) + v, 0, 255)
                t = rnd(th * 0.7) if v < 60 else rnd(th * 0.9) if v <= 200 else clamp(rnd(th * 1.2), 1, 255)
                o = 255 if o_val >= t else 0
                out[y, x] = o
                if k > 1:
                    spread(err, w, h, x, y, o_val - o, ENH, 2, k, 42)
                else:
                    spread(err, w, h, x, y, o_val - o, FS, 1, k, 16)
    return out


KVR_SHARES = ((1, 0, 7), (2, 0, 5), (-2, 1, 3), (-1, 1, 5), (0, 1, 7), (1, 1, 5), (2, 1, 3),
              (-2, 2, 1), (-1, 2, 3), (0, 2, 5), (1, 2, 3), (2, 2, 1))


def kvr_dither(g):
    h, w = g.shape
    buf = [[int(v) for v in row] for row in g]
    for y in range(h):
        for x in range(w):
            v = buf[y][x]
            now = 0 if v < 129 else 255
            e = v - now
            buf[y][x] = now
            for dx, dy, wt in KVR_SHARES:
                tx, ty = x + dx, y + dy
                if 0 <= tx < w and ty < h:
                    buf[ty][tx] = clamp(int(buf[ty][tx] + wt / 48 * e), 0, 255)
    return np.array(buf, np.uint8)


def three_equal(g):
    bgr = cv2.cvtColor(g, cv2.COLOR_GRAY2BGR)
    return cv2.cvtColor(cv2.cvtColor(bgr, cv2.COLOR_BGR2GRAY), cv2.COLOR_GRAY2BGR)


def kvr(img, p):
    g = grey_of(img)
    k = np.array([[-1, -1, -1], [-1, 9, -1], [-1, -1, -1]], np.float32)
    sharp = cv2.filter2D(three_equal(g), -1, k, anchor=(-1, -1), delta=0, borderType=cv2.BORDER_DEFAULT)
    chans = [cv2.createCLAHE(p["clipLimit"], (p["tileSize"], p["tileSize"])).apply(c)
             for c in cv2.split(sharp)]
    merged = cv2.merge(chans)
    prepared = cv2.cvtColor(cv2.cvtColor(merged, cv2.COLOR_BGR2RGB), cv2.COLOR_RGB2GRAY)
    return kvr_dither(prepared)


def original_from_kvr(img, p):
    g = grey_of(img)
    k = np.array([[0, -1, 0], [-1, 5, -1], [0, -1, 0]], np.float32)
    sharp = cv2.filter2D(three_equal(g), -1, k)
    return kvr_dither(cv2.cvtColor(sharp, cv2.COLOR_RGB2GRAY))


def colour_of(img):
    if img.ndim == 2:
        return cv2.cvtColor(img, cv2.COLOR_GRAY2BGR)
    return img


def colour_diffusion(img, p):
    out = colour_of(img).astype(np.int64).copy()
    h, w, ch = out.shape
    palette = p["palette"]
    pc = len(palette[0])
    kernel = ((0, 0, 7), (3, 5, 1))
    for y in range(h):
        for x in range(w):
            px = out[y, x]
            best, index = 1 << 30, 0
            for i, col in enumerate(palette):
                s = sum((int(px[k]) - col[k]) ** 2 for k in range(pc))
                if s < best:
                    best, index = s, i
                    if s == 0:
                        break
            col = palette[index]
            err = [int(px[k]) - col[k] for k in range(pc)]
            for k in range(pc):
                out[y, x, k] = col[k]
            for i, row in enumerate(kernel):
                for j, wt in enumerate(row):
                    tx, ty = x + j - 1, y + i
                    if wt and 0 <= tx < w and ty < h:
                        for k in range(pc):
                            out[ty, tx, k] = clamp(int(out[ty, tx, k]) + ((wt * err[k]) >> 4), 0, 255)
    return out.astype(np.uint8)


def vignette(img, p):
    src = colour_of(img)
    out = src.copy()
    h, w = src.shape[:2]
    nx = w - 1 if w > 1 else 1
    ny = h - 1 if h > 1 else 1
    start, end = p["start"], p["end"]
    diff = end - start
    inv = 1 / diff if abs(diff) >= 1e-12 else 0.0
    colour = (p["colorB"], p["colorG"], p["colorR"])
    for y in range(h):
        dy = y / ny - p["centerY"]
        for x in range(w):
            dx = x / nx - p["centerX"]
            d = math.sqrt(dx * dx + dy * dy)
            t = (d - start) * inv if inv != 0 else (1.0 if d >= start else 0.0)
            t = clamp(t, 0.0, 1.0)
            wt = t * t * (3 - 2 * t)
            for k in range(3):
                out[y, x, k] = clamp(rnd(int(src[y, x, k]) * (1 - wt) + colour[k] * wt), 0, 255)
    return out


ALGS = {
    "adaptiveIntegral": adaptive_integral,
    "adaptiveThreshold": adaptive_threshold,
    "document": document,
    "canny": canny,
    "line": line,
    "sketch": sketch,
    "halftone": halftone,
    "tattooTone": tattoo_tone,
    "gradientDomain": gradient_domain,
    "structurePreserving": structure_preserving,
    "blueNoise": blue_noise,
    "regionAdaptive": region_adaptive,
    "documentOptimized": document_optimized,
    "kvr": kvr,
    "originalFromKvr": original_from_kvr,
    "colourDiffusion": colour_diffusion,
    "vignette": vignette,
}

for case in json.load(sys.stdin):
    picture = cv2.imread(case["input"], cv2.IMREAD_UNCHANGED)
    result = ALGS[case["alg"]](picture, case["params"])
    cv2.imwrite(case["output"], result)
print("done")
