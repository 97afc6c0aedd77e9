#!/usr/bin/env python3
"""Writes the lab's test documents and their manifest into data/compat_lab/.

Run once when the catalogue changes; the files are committed and read byte for byte. Every
document is compact JSON in UTF-8 (reals keep their ".0"), except 12, which is cut off.
"""
import json
import os
import sys

DEFAULT_FEATURES = ["pattern.rotationBaseBox"]


def text_item(content, font_size):
    return {"content": content, "alignment": 0,
            "textStyle": {"color": "FF000000", "fontSize": font_size},
            "leading": 1, "lineHeight": 1}


def label_element(label):
    return {"id": "label-" + label, "editType": 0, "locked": False, "scaleMode": 0,
            "size": {"width": 24.0, "height": 14.0}, "origin": {"x": 4.0, "y": 6.0},
            "angle": 0, "color": "FF000000", "reverseWrite": False,
            "textItem": text_item(label, 16)}


def text_element(angle=0.0, edit_type=0, height=10.0, id="t1", width=20.0, x=2.0, y=2.0):
    return {"id": id, "editType": edit_type, "locked": False, "scaleMode": 0,
            "size": {"width": float(width), "height": float(height)},
            "origin": {"x": float(x), "y": float(y)}, "angle": float(angle),
            "color": "FF000000", "reverseWrite": False, "textItem": text_item("TEXT", 10)}


def root(features=None, items=None, label=None, min_reader="1.1.0", version="1.1.0",
         writer_app="label"):
    features = list(DEFAULT_FEATURES) if features is None else features
    draw = []
    if label is not None:
        draw.append(label_element(label))
    if items:
        draw.extend(items)
    elif label is not None:
        draw.append(text_element())
    if not draw:
        draw.append(text_element())
    r = {"createTime": "1763600000000", "modifyTime": "1763600000000", "version": version,
         "appVersion": "1.2.9", "author": "0", "description": "", "systemVersion": "14",
         "systemType": "Android", "locale": "zh",
         "canvasInfo": {"size": {"width": 50.0, "height": 33.0}, "shapeType": 2,
                        "bgImageDate": None, "isPrintBgImage": False, "bgItem": None},
         "drawInfo": draw, "excelItem": None, "minReaderVersion": min_reader,
         "requiredFeatures": features}
    if writer_app is not None:
        r["writerApp"] = writer_app
    return r


def dump(doc):
    return json.dumps(doc, ensure_ascii=False, separators=(",", ":")).encode("utf-8")


STRUCTURE_NOTE = "结构不支持：任何读取器 Profile 都无法打开，需要 V3/V4 结构转换"
OLD = {"version": "1.0.0", "minReader": "1.0.0", "features": []}


def fixtures():
    f06 = root(features=["pattern.rotationBaseBox", "canvas.halfInch"], label="06")
    f06["halfCanvasItem"] = {"size": {"width": 50.0, "height": 33.0}}
    e06 = root(label="E06", features=["pattern.rotationBaseBox", "canvas.paperFixedLength"],
               writer_app="pebble")
    e06["paperFixedLengthItem"] = {"length": 10}
    e07 = root(label="E07")
    e07["canvasInfo"]["size"] = {"width": 0.0, "height": 0.0}
    triangle = {"id": "triangle", "editType": 5, "locked": False, "scaleMode": 0,
                "size": {"width": 20.0, "height": 10.0}, "origin": {"x": 2.0, "y": 2.0},
                "angle": 0, "color": "FF000000", "reverseWrite": False,
                "shapeItem": {"strokeWidth": 1, "shapeType": 5, "isDash": False,
                              "dashValues": "1,1,1,1", "roundedCorner": 0}}
    font_ref = text_element(id="fontRef")
    font_ref["textItem"]["fontRef"] = "f1"

    def geo(id, angle):
        return root(version="1.0.0", min_reader="1.0.0", features=[],
                    items=[text_element(id=id, angle=angle, width=100.0, height=20.0,
                                        x=10.0, y=10.0)])

    # (id, name, expected, stamps, bytes, note, extra)
    core = [
        ("01", "V1-01-L0-旧版1.0.0-正常打开-文本", "正常打开", OLD,
         root(version="1.0.0", min_reader="1.0.0", features=[], label="01"), "", {}),
        ("02", "V1-02-L0-当前1.1.0-正常打开-文本", "正常打开", {}, root(label="02"), "", {}),
        ("03", "V1-03-L1-警告能力不支持-可打开降级提示-文本", "可打开 + 降级提示",
         {"features": ["pattern.rotationBaseBox", "pattern.freeRotation"]},
         root(features=["pattern.rotationBaseBox", "pattern.freeRotation"], label="03",
              items=[text_element(angle=45.0)]),
         "当前 edit 不支持自由旋转 → L1 横幅；旋转仍按 90° 步进", {}),
        ("04", "V1-04-L2-最低读取1.2.0-只读打开-文本", "只读打开", {"minReader": "1.2.0"},
         root(min_reader="1.2.0", label="04"), "", {}),
        ("05", "V1-05-L2-未知能力-只读打开-文本", "只读打开",
         {"features": ["pattern.rotationBaseBox", "future.x"]},
         root(features=["pattern.rotationBaseBox", "future.x"], label="05"), "", {}),
        ("06", "V1-06-L2-数据类能力不支持-只读打开-文本", "只读打开",
         {"features": ["pattern.rotationBaseBox", "canvas.halfInch"]}, f06,
         "当前 edit 没有半寸纸张字段 → L2 只读", {}),
        ("07", "V1-07-L2-未知元素类型-只读打开-文本", "只读打开", {},
         root(label="07", items=[text_element(edit_type=99)]), "", {}),
        ("08", "V1-08-L3-结构2.0.0-禁止打开-文本", "禁止打开",
         {"version": "2.0.0", "minReader": "2.0.0"},
         root(version="2.0.0", min_reader="2.0.0", label="08"), "", {}),
        ("09", "V1-09-L3-marten结构-禁止打开-文本", "禁止打开", {},
         {"version": "1.1.0", "paperSpec": {"width": 50, "height": 33}, "items": []},
         STRUCTURE_NOTE, {}),
        ("10", "V1-10-L3-未知根结构-禁止打开-文本", "禁止打开", {},
         {"version": "1.1.0", "foo": 1}, STRUCTURE_NOTE, {}),
        ("11", "V1-11-L0-字段类型异常-正常打开-文本", "正常打开、不崩溃", {},
         {"version": 110, "canvasInfo": {"size": {"width": 50.0, "height": 33.0}},
          "drawInfo": [label_element("11")], "minReaderVersion": 42,
          "requiredFeatures": "not-a-list"}, "", {}),
        ("12", "V1-12-错误-JSON损坏-打不开-文本", "打不开（错误路径）", {},
         '{"version":"1.1.0","canvasInfo":{'.encode("utf-8"),
         "损坏 JSON：任何读取器 Profile 都无法解析，只能走错误提示", {"kind": "损坏文件"}),
    ]
    extended = [
        ("E01", "E01-P0-几何-1.0 AABB 90°", "正常打开，迁移为 base-box", OLD, geo("g90", 90.0),
         "", {"group": "geometry", "priority": "P0"}),
        ("E02", "E02-P0-几何-1.0 AABB 270°", "正常打开，迁移为 base-box", OLD,
         geo("g270", 270.0), "", {"group": "geometry", "priority": "P0"}),
        ("E03", "E03-P0-几何-1.0 AABB 180°", "正常打开，size/origin 不变", OLD,
         geo("g180", 180.0), "", {"group": "geometry", "priority": "P0"}),
        ("E04", "E04-P0-旧端-pebble 1.0 base-box", "正常打开，不迁移", OLD,
         root(version="1.0.0", min_reader="1.0.0", features=[], writer_app="pebble",
              items=[text_element(id="pebble10", angle=90.0, width=20.0, height=100.0,
                                  x=10.0, y=10.0)]),
         "pebble 1.0 已是 base-box，edit 不应按 AABB 迁移",
         {"group": "legacy", "priority": "P0"}),
        ("E05", "E05-P0-旧端-1.0 无 writerApp", "正常打开，按 edit AABB 迁移", OLD,
         root(version="1.0.0", min_reader="1.0.0", features=[], writer_app=None,
              items=[text_element(id="nowriter", angle=90.0, width=100.0, height=20.0,
                                  x=10.0, y=10.0)]),
         "缺 writerApp 语义不确定：edit 按 AABB，pebble 按 base-box",
         {"group": "legacy", "priority": "P0"}),
        ("E06", "E06-P1-能力-定长纸张", "L2 只读打开",
         {"features": ["pattern.rotationBaseBox", "canvas.paperFixedLength"]}, e06,
         "edit 模型没有 paperFixedLengthItem → L2", {"group": "capability", "priority": "P1"}),
        ("E07", "E07-P1-异常-画布 0×0", "打不开（画布非法）", {}, e07,
         "兼容等级 L0，但画布尺寸非法，打开失败", {"group": "invalid", "priority": "P1"}),
        ("E08", "E08-P1-能力-三角形", "当前 edit 支持，L0",
         {"features": ["pattern.rotationBaseBox", "shape.triangle"]},
         root(label="E08", features=["pattern.rotationBaseBox", "shape.triangle"],
              items=[triangle]),
         "引擎可渲染，三端无创建入口", {"group": "capability", "priority": "P1"}),
        ("E09", "E09-P1-能力-fontRef", "当前 edit 支持，L0",
         {"features": ["pattern.rotationBaseBox", "text.fontRef"]},
         root(label="E09", features=["pattern.rotationBaseBox", "text.fontRef"],
              items=[font_ref]),
         "pebble 不支持 fontRef，edit/PC 支持", {"group": "capability", "priority": "P1"}),
    ]
    for layer, rows in (("core", core), ("extended", extended)):
        for id, name, expected, stamps, content, note, extra in rows:
            data = content if isinstance(content, bytes) else dump(content)
            yield {
                "id": id, "file": "fixture_%s.json" % id, "name": name, "expected": expected,
                "kind": extra.get("kind", "普通模板"), "paperWidth": 50.0, "paperHeight": 33.0,
                "version": stamps.get("version", "1.1.0"),
                "minReader": stamps.get("minReader", "1.1.0"),
                "features": stamps.get("features", list(DEFAULT_FEATURES)), "note": note,
                "layer": layer, "group": extra.get("group", "core"),
                "priority": extra.get("priority", "P0"), "uploadable": True,
            }, data


def main(out):
    entries = []
    for entry, data in fixtures():
        with open(os.path.join(out, entry["file"]), "wb") as f:
            f.write(data)
        entries.append(entry)
    with open(os.path.join(out, "manifest.json"), "w", encoding="utf-8") as f:
        json.dump({"fixtures": entries}, f, ensure_ascii=False, indent=2)
        f.write("\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), "..", "..", "data", "compat_lab"))
