/*
 * Pins down the data side of the template lab: building new elements, reading and writing values
 * by dotted path, grading a document, and the draft that edits one. Many checks compare dumped
 * JSON text, so member order and the difference between 20 and 20.0 are part of the result. Tests
 * of the draft put odd content straight into root() and then call its methods, which shows how
 * they treat members that are missing or of the wrong type. Where the change signal matters a spy
 * counts it, since a call that alters nothing must stay silent.
 */
#include "compat_lab/draft/template_compat_draft.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "compat_lab/draft/compat_item_kinds.h"
#include "compat_lab/draft/template_validator.h"

using namespace qm;
using namespace qm::compat_lab;

namespace {

Json parse(const char* text) {
    return Json::parse(text);
}

QStringList toList(std::initializer_list<const char*> texts) {
    QStringList out;
    for (const char* t : texts) out << QString::fromUtf8(t);
    return out;
}

}  // namespace

TEST(CompatItemKinds, NewTextItemHasFixedMemberOrderAndReals) {
    const Json item = compatNewItem(0, QStringLiteral("item-7"));
    // Comparing the dump fixes more than the values: size and origin are reals (20.0, 2.0) while
    // angle, fontSize and leading stay integers, and the payload comes after the common members.
    EXPECT_EQ(item.dump(),
              R"({"id":"item-7","editType":0,"locked":false,"scaleMode":0,)"
              R"("size":{"width":20.0,"height":10.0},"origin":{"x":2.0,"y":2.0},"angle":0,)"
              R"("color":"FF000000","reverseWrite":false,"textItem":{"content":"TEXT",)"
              R"("alignment":0,"textStyle":{"color":"FF000000","fontSize":10},"leading":1,)"
              R"("lineHeight":1,"sizeCalcMode":0,"textOrientation":0}})");
}

TEST(CompatItemKinds, PayloadKeysAndSizesPerKind) {
    struct Case {
        int kind;
        std::vector<std::string> payloadKeys;
        double w, h;
        bool hint;
    };
    // Kinds 10, 12 and 99 get no payload, just like -1 and 42, and are 20 by 10 in size. A size
    // hint exists for 1, 2 and 4, the kinds whose size differs from that.
    const Case cases[] = {
        {0, {"textItem"}, 20, 10, false},
        {1, {"textItem", "codeItem"}, 30, 10, true},
        {2, {"textItem", "codeItem"}, 20, 20, true},
        {3, {"textItem", "serialNumberItem"}, 20, 10, false},
        {4, {"dateItem"}, 25, 8, true},
        {5, {"shapeItem"}, 20, 10, false},
        {6, {"textItem"}, 20, 10, false},
        {7, {"materialItem"}, 20, 10, false},
        {8, {"pictureItem"}, 20, 10, false},
        {9, {"materialItem"}, 20, 10, false},
        {10, {}, 20, 10, false},
        {12, {}, 20, 10, false},
        {99, {}, 20, 10, false},
        {-1, {}, 20, 10, false},
        {42, {}, 20, 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const Json item = compatNewItem(c.kind, QStringLiteral("x"));
        std::vector<std::string> keys;
        int i = 0;
        // The first nine members, id to reverseWrite, are common to the kinds tested, so whatever
        // follows is payload. Adding a common member to new items means raising this 9.
        for (auto& [k, v] : item.items())
            if (i++ >= 9) keys.push_back(k);
        EXPECT_EQ(keys, c.payloadKeys);
        EXPECT_EQ(compatReadNum(item, QStringLiteral("size.width")), c.w);
        EXPECT_EQ(compatReadNum(item, QStringLiteral("size.height")), c.h);
        EXPECT_EQ(compatFixedSizeHint(c.kind).has_value(), c.hint);
    }
    // An unknown kind reports extraItem as its payload key although compatNewItem(42) adds no such
    // member; -1 has an empty key.
    EXPECT_EQ(compatEditTypeInfo(42).label, QStringLiteral("42 未知类型"));
    EXPECT_EQ(compatEditTypeInfo(42).payloadKey, QStringLiteral("extraItem"));
    EXPECT_EQ(compatEditTypeInfo(-1).payloadKey, QString());
    EXPECT_EQ(compatDefaultPayload(9)["materialItem"].dump(),
              R"({"id":1,"name":"边框素材","imagePath":"","typeId":1,"width":20.0,"height":20.0})");
    // Kinds 1 and 2 share the codeItem key but start with different barCodeType values.
    EXPECT_EQ(compatDefaultPayload(2)["codeItem"]["barCodeType"], 0);
    EXPECT_EQ(compatDefaultPayload(1)["codeItem"]["barCodeType"], 4);
}

TEST(CompatItemKinds, DottedPathsReadAndWrite) {
    const Json doc = parse(
        R"({"a":{"b":{"n":3,"t":" 4.5 ","bad":"x","flag":true,"s":"hi"}},"list":[1],"num":7})");
    struct Case {
        const char* path;
        std::optional<double> num;
        QString text;
        std::optional<bool> flag;
    };
    // Numbers may come as text: " 4.5 " reads as 4.5, while the string reader hands it back with
    // its blanks. The reverse does not hold, so the number 3 read as text gives the fallback. A
    // path that runs through a number or a list ends without a value, and list.0 is no index.
    const Case cases[] = {
        {"a.b.n", 3.0, QStringLiteral("fb"), std::nullopt},
        {"a.b.t", 4.5, QStringLiteral(" 4.5 "), std::nullopt},
        {"a.b.bad", std::nullopt, QStringLiteral("x"), std::nullopt},
        {"a.b.flag", std::nullopt, QStringLiteral("fb"), true},
        {"a.b.s", std::nullopt, QStringLiteral("hi"), std::nullopt},
        {"a.b.missing", std::nullopt, QStringLiteral("fb"), std::nullopt},
        {"num.deeper", std::nullopt, QStringLiteral("fb"), std::nullopt},
        {"list.0", std::nullopt, QStringLiteral("fb"), std::nullopt},
        {"a", std::nullopt, QStringLiteral("fb"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const QString p = QString::fromUtf8(c.path);
        EXPECT_EQ(compatReadNum(doc, p), c.num);
        EXPECT_EQ(compatReadString(doc, p, QStringLiteral("fb")), c.text);
        EXPECT_EQ(compatReadBool(doc, p), c.flag);
    }

    struct Write {
        const char* before;
        const char* path;
        // nullopt removes the last member of the path instead of setting it.
        std::optional<Json> value;
        const char* after;
    };
    // Missing parents are created and a parent that is no object is replaced, so the 5 under a
    // gives way to {"b":2.0}. Parents are made for a removal too: taking away a.x.y leaves an
    // empty x. Other members keep their places.
    const Write writes[] = {
        {R"({})", "a.b.c", Json(1), R"({"a":{"b":{"c":1}}})"},
        {R"({"a":5})", "a.b", Json(2.0), R"({"a":{"b":2.0}})"},
        {R"({"a":{"b":1,"c":2}})", "a.b", std::nullopt, R"({"a":{"c":2}})"},
        {R"({"a":{"b":1}})", "a.x.y", std::nullopt, R"({"a":{"b":1,"x":{}}})"},
        {R"({"z":1,"a":{"b":1}})", "a.b", Json("t"), R"({"z":1,"a":{"b":"t"}})"},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.path);
        Json m = parse(w.before);
        compatWritePath(m, QString::fromUtf8(w.path), w.value);
        EXPECT_EQ(m.dump(), w.after);
    }
}

TEST(CompatItemKinds, Summary) {
    EXPECT_EQ(compatItemSummary(compatNewItem(1, QStringLiteral("i"))),
              QStringLiteral("1 一维码 · 30×10mm · (2, 2)"));
    // The kind may be numeric text, so " 4 " counts as 4. Whole sizes print without decimals and
    // 0.25 keeps its own.
    EXPECT_EQ(compatItemSummary(parse(R"({"editType":" 4 ","size":{"width":12.5,"height":3},)"
                                      R"("origin":{"x":0.25,"y":1}})")),
              QStringLiteral("4 日期 · 12.5×3mm · (0.25, 1)"));
    // Without editType the kind is taken as 0; one missing half, here the height, is enough to
    // show the size as unknown.
    EXPECT_EQ(compatItemSummary(parse(R"({"size":{"width":1}})")),
              QStringLiteral("0 文本 · 尺寸? · 位置?"));
}

TEST(TemplateValidatorTest, MessagesTable) {
    struct Case {
        const char* name;
        const char* json;  // nullptr: no root
        QStringList errors;
        QStringList warnings;
    };
    // Sizes may be numeric text: "50" passes and "wide" fails. Messages count elements from 1. An
    // element without an origin is still measured, so 60 goes over a paper of 50.5. In the last
    // case 16 + 5 = 21 exceeds 20 and 6 + 5 = 11 exceeds 10. A paper width of 0 is reported as an
    // error and gives no overflow warning on top.
    const Case cases[] = {
        {"no root", nullptr, toList({"JSON 解析失败，无法上传"}), {}},
        {"valid",
         R"({"canvasInfo":{"size":{"width":50,"height":30}},)"
         R"("drawInfo":[{"size":{"width":10,"height":10},"origin":{"x":1,"y":1}}]})",
         {},
         {}},
        {"no canvas, no drawInfo",
         R"({})",
         toList({"纸张宽度必须大于 0", "纸张高度必须大于 0", "drawInfo 不能为空，至少放一个元素"}),
         {}},
        {"empty drawInfo",
         R"({"canvasInfo":{"size":{"width":5,"height":5}},"drawInfo":[]})",
         toList({"drawInfo 不能为空，至少放一个元素"}),
         {}},
        {"second member a number",
         R"({"canvasInfo":{"size":{"width":50,"height":30}},)"
         R"("drawInfo":[{"size":{"width":1,"height":1}},7]})",
         toList({"元素 2 不是对象"}),
         {}},
        {"text width",
         R"({"canvasInfo":{"size":{"width":"50","height":30}},)"
         R"("drawInfo":[{"size":{"width":"wide","height":0}}]})",
         toList({"元素 1 宽度必须大于 0", "元素 1 高度必须大于 0"}),
         {}},
        {"zero paper width: no warnings",
         R"({"canvasInfo":{"size":{"width":0,"height":30}},)"
         R"("drawInfo":[{"size":{"width":60,"height":1}}]})",
         toList({"纸张宽度必须大于 0"}),
         {}},
        {"wide at x 0",
         R"({"canvasInfo":{"size":{"width":50.0,"height":30}},)"
         R"("drawInfo":[{"size":{"width":60,"height":1},"origin":{"x":0,"y":0}}]})",
         {},
         toList({"元素 1 横向超出纸张（纸宽 50mm）"})},
        {"paper 50.5",
         R"({"canvasInfo":{"size":{"width":50.5,"height":30}},)"
         R"("drawInfo":[{"size":{"width":60,"height":1}}]})",
         {},
         toList({"元素 1 横向超出纸张（纸宽 50.5mm）"})},
        {"both ways by position",
         R"({"canvasInfo":{"size":{"width":20,"height":10}},"drawInfo":[)"
         R"({"size":{"width":5,"height":5},"origin":{"x":1,"y":1}},)"
         R"({"size":{"width":5,"height":5},"origin":{"x":16,"y":6}}]})",
         {},
         toList({"元素 2 横向超出纸张（纸宽 20mm）", "元素 2 纵向超出纸张（纸高 10mm）"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Json> root;
        if (c.json) root = parse(c.json);
        // A null pointer stands for text that did not parse; a root that is no object gets the
        // same message below.
        const Json* r = root ? &*root : nullptr;
        EXPECT_EQ(TemplateValidator::errors(r), c.errors);
        EXPECT_EQ(TemplateValidator::warnings(r), c.warnings);
    }
    const Json notObject = Json::array();
    EXPECT_EQ(TemplateValidator::errors(&notObject), toList({"JSON 解析失败，无法上传"}));
}

TEST(TemplateCompatDraftTest, BaseRootIsTheFixedDocument) {
    TemplateCompatDraft d;
    const auto text = d.root().dump();
    // rfind with start position 0 can match at the beginning alone, which makes this a prefix
    // check; the later find calls accept their pieces anywhere.
    EXPECT_EQ(text.rfind(
                  R"({"createTime":"1763600000000","modifyTime":"1763600000000","version":"1.1.0",)"
                  R"("appVersion":"1.2.9","author":"0","description":"","systemVersion":"14",)"
                  R"("systemType":"Android","locale":"zh",)",
                  0),
              0u);
    EXPECT_NE(text.find(R"("canvasInfo":{"size":{"width":50.0,"height":33.0},"shapeType":2,)"
                        R"("bgImageDate":null,"isPrintBgImage":false,"bgItem":null})"),
              std::string::npos);
    EXPECT_NE(text.find(R"(,"excelItem":null,"minReaderVersion":"1.1.0",)"
                        R"("requiredFeatures":["pattern.rotationBaseBox"],"writerApp":"label"})"),
              std::string::npos);
    EXPECT_EQ(d.name, QStringLiteral("V1-自定义-模板"));
    ASSERT_EQ(d.items().size(), 1);
    EXPECT_EQ((*d.items()[0])["id"], "item-1");
    EXPECT_TRUE(d.prettyJson().startsWith("{\n  \"createTime\""));
    EXPECT_TRUE(d.itemErrors().isEmpty());
}

TEST(TemplateCompatDraftTest, NextIds) {
    struct Case {
        const char* drawInfo;
        QString next;
    };
    // The expected ids fit a count that starts at the number of objects plus one and moves past
    // taken ids: with item-1 and item-3 there, item-3 is taken and item-4 comes out. In the fourth
    // row the 5 is no object, so two remain and item-3 is next.
    const Case cases[] = {
        {R"([{"id":"item-1"},{"id":"item-3"}])", QStringLiteral("item-4")},
        {R"([{"id":"item-1"},{"id":"item-2"}])", QStringLiteral("item-3")},
        {R"([{"id":"item-3"},{"id":"item-4"}])", QStringLiteral("item-5")},
        {R"([{"id":""},5,{"id":3}])", QStringLiteral("item-3")},
        {R"([])", QStringLiteral("item-1")},
        {R"("not a list")", QStringLiteral("item-1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drawInfo);
        TemplateCompatDraft d;
        d.root()["drawInfo"] = parse(c.drawInfo);
        EXPECT_EQ(d.nextItemId(), c.next);
        // Adding must work even when drawInfo is text: a list then takes its place, and the new
        // element's id is the one foretold by nextItemId().
        d.addItem(5);
        const auto items = d.items();
        EXPECT_EQ(QString::fromStdString((*items.last())["id"].get<std::string>()), c.next);
        EXPECT_EQ((*items.last())["editType"], 5);
    }
}

TEST(TemplateCompatDraftTest, DuplicateOffsets) {
    struct Case {
        const char* item;
        std::optional<double> newY;
    };
    // The copy moves down by the element's height plus 2: 5 + 10 + 2 = 17. A missing or unreadable
    // height counts as 10, so y "1" gives 13, and a negative one as 0, so 5 becomes 7. Without an
    // origin the copy has no y either.
    const Case cases[] = {
        {R"({"id":"item-1","size":{"width":3,"height":10},"origin":{"y":5}})", 17},
        {R"({"id":"item-1","size":{"width":3},"origin":{"y":5}})", 17},
        {R"({"id":"item-1","size":{"height":"x"},"origin":{"y":"1"}})", 13},
        {R"({"id":"item-1","size":{"height":-5},"origin":{"y":5}})", 7},
        {R"({"id":"item-1","size":{"height":2.5},"origin":{"y":0.5}})", 5},
        {R"({"id":"item-1","size":{"height":4}})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        TemplateCompatDraft d;
        d.root()["drawInfo"] = Json::array({parse(c.item), parse(R"({"id":"tail"})")});
        QSignalSpy spy(&d, &TemplateCompatDraft::changed);
        // The return value is the copy's index, right behind the original; the insertion and the
        // new id together raise changed once.
        EXPECT_EQ(d.duplicateItemAt(0), 1);
        EXPECT_EQ(spy.count(), 1);
        const Json& copy = d.root()["drawInfo"][1];
        EXPECT_EQ(copy["id"], "item-3");
        EXPECT_EQ(compatReadNum(copy, QStringLiteral("origin.y")), c.newY);
        EXPECT_EQ(d.root()["drawInfo"][2]["id"], "tail");
        // The copy is deep: editing it leaves the original alone.
        compatWritePath(d.root()["drawInfo"][1], QStringLiteral("size.height"), Json(99));
        EXPECT_NE(compatReadNum(d.root()["drawInfo"][0], QStringLiteral("size.height")), 99);
    }
    TemplateCompatDraft d;
    d.root()["drawInfo"] = parse(R"([{"id":"a"},3])");
    QSignalSpy spy(&d, &TemplateCompatDraft::changed);
    // Index 1 holds a number, and 5 and -1 lie outside the list; in these cases the index comes
    // back as given, nothing is copied and changed is not raised.
    EXPECT_EQ(d.duplicateItemAt(1), 1);
    EXPECT_EQ(d.duplicateItemAt(5), 5);
    EXPECT_EQ(d.duplicateItemAt(-1), -1);
    d.removeItemAt(2);
    EXPECT_EQ(spy.count(), 0);
    // Removal, unlike duplication, also takes a member that is no object.
    d.removeItemAt(1);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(d.root()["drawInfo"].dump(), R"([{"id":"a"}])");
}

TEST(TemplateCompatDraftTest, CanvasAndHeaderAccessors) {
    TemplateCompatDraft d;
    d.setPaperWidth(40);
    d.setPaperHeight(25.5);
    d.setShapeType(1);
    d.setPrintBgImage(true);
    // The version is trimmed when set, whereas the writer name below is stored with its blanks.
    d.setVersion(QStringLiteral(" 1.2.0 "));
    d.setMinReaderVersion(QStringLiteral("1.0.0"));
    d.setWriterApp(QStringLiteral(" pc "));
    EXPECT_EQ(d.root()["canvasInfo"]["size"].dump(), R"({"width":40.0,"height":25.5})");
    EXPECT_EQ(d.shapeType(), 1);
    EXPECT_TRUE(d.printBgImage());
    EXPECT_EQ(d.version(), QStringLiteral("1.2.0"));
    EXPECT_EQ(d.writerApp(), QStringLiteral(" pc "));

    // Without a canvas object the setters change nothing and the getters give defaults.
    d.root()["canvasInfo"] = 3;
    d.root()["version"] = 2;
    d.setPaperWidth(10);
    EXPECT_EQ(d.root()["canvasInfo"], 3);
    EXPECT_EQ(d.paperWidth(), 0);
    // The shape falls back to 2, and the version to 1.1.0 because a number there is not read as
    // text.
    EXPECT_EQ(d.shapeType(), 2);
    EXPECT_FALSE(d.printBgImage());
    EXPECT_EQ(d.version(), QStringLiteral("1.1.0"));
    EXPECT_EQ(d.paperErrors(), toList({"纸张宽度必须大于 0", "纸张高度必须大于 0"}));
}

TEST(TemplateCompatDraftTest, FeaturesAndExtraFeature) {
    // These are the known features; one outside this list counts as the extra feature.
    TemplateCompatDraft d({QStringLiteral("pattern.rotationBaseBox"), QStringLiteral("a.known")});
    d.setFeature(QStringLiteral("a.known"), true);
    d.setExtraFeature(QStringLiteral("  z.extra  "));
    EXPECT_EQ(d.root()["requiredFeatures"].dump(),
              R"(["a.known","pattern.rotationBaseBox","z.extra"])");
    // Setting another extra replaces the earlier one, so z.extra goes while the known ones stay.
    // An empty text, as below, drops the extra altogether.
    d.setExtraFeature(QStringLiteral("b.other"));
    EXPECT_EQ(d.root()["requiredFeatures"].dump(),
              R"(["a.known","b.other","pattern.rotationBaseBox"])");
    d.setExtraFeature(QString());
    d.setFeature(QStringLiteral("pattern.rotationBaseBox"), false);
    EXPECT_EQ(d.root()["requiredFeatures"].dump(), R"(["a.known"])");
    EXPECT_EQ(d.features(), QSet<QString>{QStringLiteral("a.known")});
}
