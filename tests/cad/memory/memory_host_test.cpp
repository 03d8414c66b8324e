// Tests of the built-in drawing host through the CAD host interface.
#include "cad/memory/memory_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

namespace umbrant {
namespace {

constexpr double kPi = std::numbers::pi;
// Absolute rather than relative: a value expected to be 0 can come out of a rotation by 90 degrees
// as about 6e-17, while the coordinates compared here stay within a few hundred, where rounding of
// doubles is far below 1e-9.
constexpr double kTol = 1e-9;

void ExpectPoint(const CadPoint& p, double x, double y, double z) {
    EXPECT_NEAR(p.x, x, kTol);
    EXPECT_NEAR(p.y, y, kTol);
    EXPECT_NEAR(p.z, z, kTol);
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own connection
// and document, and no layers, ids or undo steps carry over.
class MemoryHostTest : public ::testing::Test {
  protected:
    // Must stay the first member: members are initialised in the order they are declared, and doc
    // and ms are both obtained through the connection.
    MemoryConnection connection;
    MemoryDocument& doc = connection.Document();
    std::shared_ptr<CadBlock> ms = doc.GetModelSpace();
};

// Flat x,y pairs running counter-clockwise from the origin: Square(10) gives (0,0), (10,0),
// (10,10), (0,10). Side i starts at vertex i, so a bulge at index 0 bends the bottom side and one
// at index 3 the closing left side.
std::vector<double> Square(double side) {
    return {0, 0, side, 0, side, side, 0, side};
}

TEST_F(MemoryHostTest, EveryKindHasItsObjectNameGrowingIdAndHexHandle) {
    // The definition has to come before the list, because InsertBlock fails for a name that has no
    // definition.
    auto block = doc.GetBlocks()->AddBlock({0, 0, 0}, "B");
    // The elements of a braced list are evaluated from left to right, so the entities are created
    // in the order written. The check for growing ids relies on that.
    std::vector<std::pair<std::shared_ptr<CadEntity>, std::string>> cases = {
        {ms->AddLine({0, 0, 0}, {1, 0, 0}), "AcDbLine"},
        {ms->AddCircle({0, 0, 0}, 1), "AcDbCircle"},
        {ms->AddArc({0, 0, 0}, 1, 0, 1), "AcDbArc"},
        {ms->AddEllipse({0, 0, 0}, {2, 0, 0}, 0.5), "AcDbEllipse"},
        {ms->AddLightWeightPolyline({0, 0, 1, 1}), "AcDbPolyline"},
        {ms->AddPolyline({0, 0, 0, 1, 1, 0}), "AcDb2dPolyline"},
        {ms->Add3DPoly({0, 0, 0, 1, 1, 1}), "AcDb3dPolyline"},
        {ms->AddText("A", {0, 0, 0}, 2.5), "AcDbText"},
        {ms->InsertBlock({0, 0, 0}, "B", 1, 1, 1, 0), "AcDbBlockReference"},
    };
    // Starting at 0 makes the first comparison also require a positive id.
    std::int64_t previous = 0;
    std::set<std::string> handles;
    for (const auto& [entity, name] : cases) {
        EXPECT_EQ(entity->GetObjectName(), name);
        EXPECT_GT(entity->GetObjectId(), previous);
        previous = entity->GetObjectId();
        EXPECT_EQ(entity->GetHandle().find_first_not_of("0123456789ABCDEF"), std::string::npos);
        // insert reports false when the value is already in the set, so this line fails on the
        // first handle that occurs twice.
        EXPECT_TRUE(handles.insert(entity->GetHandle()).second);
        EXPECT_EQ(entity->GetLayer(), "0");
        EXPECT_EQ(entity->GetColor(), kCadColorByLayer);
        // Comparing shared pointers compares addresses: the lookup has to give back the same
        // object, not an equal copy.
        EXPECT_EQ(doc.ObjectIdToObject(entity->GetObjectId()), entity);
    }
    EXPECT_EQ(ms->Count(), 9);
    // Ids keep growing after deletions: a new entity never takes an old id.
    cases.back().first->Delete();
    // The entity just deleted held the highest id, so a scheme that took the highest living id
    // plus one would hand out the same number again and fail here.
    EXPECT_GT(ms->AddLine({0, 0, 0}, {1, 1, 0})->GetObjectId(), previous);
}

TEST_F(MemoryHostTest, TypedAccessByKindAndCast) {
    // Held as the base type on purpose, so that the casts below have to find out the real type at
    // run time.
    std::shared_ptr<CadEntity> e = ms->AddArc({1, 2, 3}, 4, 0.5, 1.5);
    ASSERT_EQ(e->Kind(), CadEntityKind::kArc);
    // Kind gives the one exact kind, whereas CadAs also succeeds for a base class of the object
    // and yields an empty pointer when the type does not fit.
    auto arc = CadAs<CadArc>(e);
    ASSERT_TRUE(arc);
    ExpectPoint(arc->GetCenter(), 1, 2, 3);
    EXPECT_DOUBLE_EQ(arc->GetRadius(), 4);
    EXPECT_DOUBLE_EQ(arc->GetStartAngle(), 0.5);
    EXPECT_DOUBLE_EQ(arc->GetEndAngle(), 1.5);
    EXPECT_TRUE(CadAs<CadCircle>(e));  // an arc is a circle with ends
    EXPECT_FALSE(CadAs<CadLine>(e));
}

TEST_F(MemoryHostTest, NewEntitiesTakeTheCurrentLayerColourAndLinetype) {
    doc.GetLayers()->AddLayer("日影");
    doc.GetLinetypes()->LoadLinetype("HIDDEN2", "iso.lin");
    // The layer has to exist before it can be made current: setting CLAYER to a missing name is an
    // error.
    doc.SetSystemVariable("CLAYER", std::string("日影"));
    doc.SetSystemVariable("CECOLOR", std::string("3"));
    // Given in lower case, yet the new line reports "HIDDEN2": the entity takes the spelling of
    // the loaded linetype, not that of the variable.
    doc.SetSystemVariable("CELTYPE", std::string("hidden2"));
    auto line = ms->AddLine({0, 0, 0}, {1, 0, 0});
    EXPECT_EQ(line->GetLayer(), "日影");
    EXPECT_EQ(line->GetColor(), 3);
    EXPECT_EQ(line->GetLinetype(), "HIDDEN2");
}

TEST_F(MemoryHostTest, PropertiesAndTheirErrors) {
    auto line = ms->AddLine({0, 0, 0}, {1, 0, 0});
    EXPECT_THROW(line->SetLayer("NOPE"), CadError);
    EXPECT_THROW(line->SetLinetype("HIDDEN2"), CadError);  // not loaded yet
    // Colour indices end at 256, which stands for ByLayer, so 257 is the first value above the
    // range.
    EXPECT_THROW(line->SetColor(257), CadError);
    doc.GetLayers()->AddLayer("Walls");
    line->SetLayer("walls");
    EXPECT_EQ(line->GetLayer(), "Walls");  // the layer's own spelling
    line->SetColor(1);
    line->SetThickness(3000);
    line->Highlight(true);
    EXPECT_TRUE(line->IsHighlighted());
    EXPECT_DOUBLE_EQ(line->GetThickness(), 3000);
    // The local pointer keeps the C++ object alive after deletion, and its id can still be read,
    // but the entity has left the drawing: changing it, deleting it again and looking up its id
    // all fail.
    line->Delete();
    EXPECT_THROW(line->SetColor(2), CadError);
    EXPECT_THROW(line->Delete(), CadError);
    EXPECT_THROW(doc.ObjectIdToObject(line->GetObjectId()), CadError);
}

TEST_F(MemoryHostTest, AddLayerReturnsTheExistingLayerUnchanged) {
    auto layers = doc.GetLayers();
    auto first = layers->AddLayer("UMBRANT_JIKOKU");
    first->SetColor(5);
    // Layer names match regardless of case. The colour 5 set through the first pointer must
    // survive, which shows that a second AddLayer does not reset the layer to its defaults.
    auto again = layers->AddLayer("umbrant_jikoku");
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->GetColor(), 5);
    // Layer "0", which the new document already holds, and the one added here.
    EXPECT_EQ(layers->Count(), 2);
    EXPECT_EQ(layers->Item("UMBRANT_JIKOKU")->GetName(), "UMBRANT_JIKOKU");
    EXPECT_THROW(layers->Item("missing"), CadError);
    EXPECT_THROW(layers->AddLayer("a<b"), CadError);
}

TEST_F(MemoryHostTest, LinetypeLoading) {
    auto linetypes = doc.GetLinetypes();
    EXPECT_EQ(linetypes->Count(), 3);  // ByBlock, ByLayer, Continuous
    linetypes->LoadLinetype("HIDDEN2", "iso.lin");
    EXPECT_EQ(linetypes->Count(), 4);
    EXPECT_EQ(linetypes->Item("hidden2")->GetName(), "HIDDEN2");
    EXPECT_THROW(linetypes->LoadLinetype("HIDDEN2", "iso.lin"), CadError);  // loaded already
    // The file is the one that worked above, so it is the unknown name that fails. On the next
    // line the name is not loaded yet and the file is what fails. The count after both shows that
    // a failed load leaves the table as it was.
    EXPECT_THROW(linetypes->LoadLinetype("NO_SUCH", "iso.lin"), CadError);
    EXPECT_THROW(linetypes->LoadLinetype("DASHED", "missing.lin"), CadError);
    EXPECT_EQ(linetypes->Count(), 4);
}

TEST_F(MemoryHostTest, BlockDefinitions) {
    auto blocks = doc.GetBlocks();
    EXPECT_EQ(blocks->Count(), 2);  // model space and paper space
    auto b = blocks->AddBlock({0, 0, 0}, "UMBRANT_8");
    // The base point differs from the first call, but an existing name wins and the same block
    // comes back.
    EXPECT_EQ(blocks->AddBlock({5, 5, 0}, "umbrant_8"), b);
    EXPECT_EQ(blocks->Item("UMBRANT_8"), b);
    // Indices 0 and 1 belong to model space and paper space, so the first added definition is
    // number 2.
    EXPECT_EQ(blocks->Item(2)->GetName(), "UMBRANT_8");
    b->AddLine({0, 0, 0}, {1, 0, 0});
    auto ref = ms->InsertBlock({0, 0, 0}, "UMBRANT_8", 1, 1, 1, 0);
    EXPECT_THROW(b->Delete(), CadError);                                         // still referenced
    EXPECT_THROW(b->InsertBlock({0, 0, 0}, "UMBRANT_8", 1, 1, 1, 0), CadError);  // refers to itself
    EXPECT_THROW(ms->InsertBlock({0, 0, 0}, "NOPE", 1, 1, 1, 0), CadError);
    EXPECT_THROW(ms->Delete(), CadError);
    // The order matters: the definition can be deleted once no reference uses it, so the reference
    // goes first.
    ref->Delete();
    b->Delete();
    EXPECT_EQ(blocks->Count(), 2);
    EXPECT_THROW(b->AddLine({0, 0, 0}, {1, 0, 0}), CadError);
}

// Block base (10,0,0), inserted at (100,200,0) with scale 2 and rotation 90 degrees:
// p -> (100,200,0) + R90 * 2 * (p - base), R90 (x,y) = (-y,x); worked by hand below.
TEST_F(MemoryHostTest, ExplodePlacesCopiesByInsertionPointScaleAndRotation) {
    // The base is away from the origin so that a copy which forgot to subtract it would land in
    // the wrong place. For the circle centre (20,10,0): minus the base (10,10,0), doubled
    // (20,20,0), turned (-20,20,0), moved (80,220,0).
    auto b = doc.GetBlocks()->AddBlock({10, 0, 0}, "B");
    doc.GetLayers()->AddLayer("L1");
    auto line = b->AddLine({10, 0, 0}, {20, 0, 3});
    line->SetLayer("L1");
    line->SetThickness(5);
    b->AddCircle({20, 10, 0}, 5);
    b->AddArc({10, 0, 0}, 5, 0, kPi / 2);
    auto text = b->AddText("T", {10, 5, 0}, 2.5);
    auto poly = b->AddLightWeightPolyline({10, 0, 20, 0});
    // A bulge describes the shape of an arc relative to its chord, so equal scaling and rotation
    // leave it at 1 while the vertices move.
    poly->SetBulge(0, 1);
    b->AddEllipse({10, 0, 0}, {4, 0, 0}, 0.5);
    auto ref = ms->InsertBlock({100, 200, 0}, "B", 2, 2, 2, kPi / 2);

    // The parts come back in the order in which the definition's entities were added, and the
    // indices below rely on that.
    auto parts = ref->Explode();
    ASSERT_EQ(parts.size(), 6u);
    EXPECT_EQ(ms->Count(), 7);  // the reference stays until the caller deletes it
    auto l = CadAs<CadLine>(parts[0]);
    ExpectPoint(l->GetStartPoint(), 100, 200, 0);
    ExpectPoint(l->GetEndPoint(), 100, 220, 6);
    // Thickness is scaled along with the geometry: 5 times 2 gives 10.
    EXPECT_NEAR(l->GetThickness(), 10, kTol);
    EXPECT_EQ(l->GetLayer(), "L1");
    auto c = CadAs<CadCircle>(parts[1]);
    ExpectPoint(c->GetCenter(), 80, 220, 0);
    EXPECT_NEAR(c->GetRadius(), 10, kTol);
    auto a = CadAs<CadArc>(parts[2]);
    ExpectPoint(a->GetCenter(), 100, 200, 0);
    EXPECT_NEAR(a->GetRadius(), 10, kTol);
    // The arc's own angles of 0 and 90 degrees are both increased by the reference's rotation of
    // 90 degrees.
    EXPECT_NEAR(a->GetStartAngle(), kPi / 2, kTol);
    EXPECT_NEAR(a->GetEndAngle(), kPi, kTol);
    auto t = CadAs<CadText>(parts[3]);
    ExpectPoint(t->GetInsertionPoint(), 90, 200, 0);
    EXPECT_NEAR(t->GetHeight(), 5, kTol);
    EXPECT_NEAR(t->GetRotation(), kPi / 2, kTol);
    auto p = CadAs<CadLwPolyline>(parts[4]);
    ExpectPoint(p->GetCoordinate(0), 100, 200, 0);
    ExpectPoint(p->GetCoordinate(1), 100, 220, 0);
    EXPECT_DOUBLE_EQ(p->GetBulge(0), 1);
    auto e = CadAs<CadEllipse>(parts[5]);
    ExpectPoint(e->GetCenter(), 100, 200, 0);
    // The major axis is a direction with a length, not a position, so neither base nor insertion
    // point enters: (4,0,0) doubled and turned by 90 degrees is (0,8,0).
    ExpectPoint(e->GetMajorAxis(), 0, 8, 0);
    EXPECT_DOUBLE_EQ(e->GetRadiusRatio(), 0.5);

    ref->Delete();
    EXPECT_EQ(ms->Count(), 6);
    EXPECT_EQ(b->Count(), 6);  // the definition is untouched
}

TEST_F(MemoryHostTest, ExplodeMirroredArcSwapsItsEnds) {
    // Arc 0..90 degrees about the origin, mirrored in x: (1,0)->(-1,0) and (0,1)->(0,1), so the
    // counter-clockwise arc now runs from 90 to 180 degrees.
    auto b = doc.GetBlocks()->AddBlock({0, 0, 0}, "M");
    b->AddArc({0, 0, 0}, 1, 0, kPi / 2);
    auto parts = ms->InsertBlock({0, 0, 0}, "M", -1, 1, 1, 0)->Explode();
    auto a = CadAs<CadArc>(parts.at(0));
    // The old end point lies at 90 degrees and becomes the start, the old start point lies at 180
    // and becomes the end. With the ends left unswapped the arc would run from 180 round to 90,
    // three quarters of the circle.
    EXPECT_NEAR(a->GetStartAngle(), kPi / 2, kTol);
    EXPECT_NEAR(a->GetEndAngle(), kPi, kTol);
}

TEST_F(MemoryHostTest, ExplodeRefusesCirclesUnderUnequalScalesAndAddsNothing) {
    auto b = doc.GetBlocks()->AddBlock({0, 0, 0}, "U");
    // Placed ahead of the circle, this line could be copied before the circle is refused. The
    // final count of 1, the reference alone, shows that no such copy stays behind.
    b->AddLine({0, 0, 0}, {1, 0, 0});
    b->AddCircle({0, 0, 0}, 1);
    auto ref = ms->InsertBlock({0, 0, 0}, "U", 2, 1, 1, 0);
    EXPECT_THROW(ref->Explode(), CadError);
    EXPECT_EQ(ms->Count(), 1);
}

// One polyline and its expected area. A bulge is given as the index of the vertex where its
// segment starts and its value; vertices not listed stay straight.
struct AreaCase {
    const char* name;
    std::vector<double> xy;
    std::vector<std::pair<int, double>> bulges;
    bool closed;
    double area;
};

TEST_F(MemoryHostTest, AreaOfPolylinesWithBulges) {
    const double half = kPi * 25 / 2;  // half disc of radius 5 over a side of 10
    // A bulge is the tangent of a quarter of the arc's angle, so 1 is a half circle. A positive
    // one runs counter-clockwise and lies to the right of its chord, which is outside for a
    // counter-clockwise square: 100 + 39.27 for the bottom side, 100 - 39.27 for -1. The clockwise
    // square shows that the area carries no sign.
    const AreaCase cases[] = {
        {"closed square", Square(10), {}, true, 100},
        {"clockwise square", {0, 0, 0, 10, 10, 10, 10, 0}, {}, true, 100},
        {"bottom side bulging out", Square(10), {{0, 1}}, true, 100 + half},
        {"bottom side bulging in", Square(10), {{0, -1}}, true, 100 - half},
        {"closing side bulging out", Square(10), {{3, 1}}, true, 100 + half},
        {"open square, closed by a straight segment", Square(10), {}, false, 100},
        {"open, last bulge not used", Square(10), {{3, 1}}, false, 100},
        {"open triangle", {0, 0, 10, 0, 10, 10}, {}, false, 50},
        {"two vertices", {0, 0, 10, 0}, {}, false, 0},
        {"full circle from two half circles", {0, 0, 10, 0}, {{0, 1}, {1, 1}}, true, 2 * half},
    };
    for (const auto& c : cases) {
        auto p = ms->AddLightWeightPolyline(c.xy);
        // Set while the polyline is still open: the last vertex accepts a bulge even then, but it
        // counts towards the area once the closing segment exists.
        for (auto [i, b] : c.bulges) p->SetBulge(i, b);
        p->SetClosed(c.closed);
        EXPECT_NEAR(p->GetArea(), c.area, 1e-9) << c.name;
    }
}

TEST_F(MemoryHostTest, QuarterBulgeSegmentArea) {
    // Bulge tan(22.5 deg) over the chord (0,0)-(10,0): a 90-degree arc of radius 10/sqrt(2);
    // the segment is r^2/2 (pi/2 - 1) = 25 (pi/2 - 1); with the straight way back, that is all.
    auto p = ms->AddLightWeightPolyline({0, 0, 10, 0});
    // A quarter of 90 degrees is 22.5 degrees, or pi/8. The expected area comes to about 14.27.
    p->SetBulge(0, std::tan(kPi / 8));
    p->SetClosed(true);
    EXPECT_NEAR(p->GetArea(), 25 * (kPi / 2 - 1), 1e-9);
}

TEST_F(MemoryHostTest, SystemVariables) {
    const std::pair<const char*, CadValue> defaults[] = {
        {"SNAPMODE", 0},  {"BLIPMODE", 0},           {"DIMSCALE", 1.0}, {"CECOLOR", std::string("BYLAYER")},
        {"OSMODE", 4133}, {"LASTPOINT", CadPoint{}}, {"FILEDIA", 1},
    };
    for (const auto& [name, value] : defaults) EXPECT_EQ(doc.GetSystemVariable(name), value) << name;
    doc.SetSystemVariable("blipmode", 1);
    EXPECT_EQ(doc.GetSystemVariable("BLIPMODE"), CadValue(1));
    doc.SetSystemVariable("DIMSCALE", 100);  // an integer is taken for a real
    EXPECT_EQ(doc.GetSystemVariable("DIMSCALE"), CadValue(100.0));
    EXPECT_THROW(doc.SetSystemVariable("SNAPMODE", std::string("x")), CadError);
    EXPECT_THROW(doc.GetSystemVariable("NOSUCHVAR"), CadError);
    // A refused value here is one of the right type: the text is fine, but no such layer exists.
    // The colour on the next line fails likewise, because 300 is above the range.
    EXPECT_THROW(doc.SetSystemVariable("CLAYER", std::string("missing")), CadError);
    EXPECT_THROW(doc.SetSystemVariable("CECOLOR", std::string("300")), CadError);
}

TEST_F(MemoryHostTest, UndoRemovesWhatAGroupAddedAndRestoresWhatItDeleted) {
    // Both entities are made before the mark, so undoing the group must leave them in the drawing
    // and take back just the changes made to them.
    auto kept = ms->AddLine({0, 0, 0}, {1, 0, 0});
    auto doomed = ms->AddCircle({0, 0, 0}, 1);
    doc.StartUndoMark();
    doc.GetLayers()->AddLayer("NEW");
    doc.GetLinetypes()->LoadLinetype("HIDDEN2", "iso.lin");
    auto block = doc.GetBlocks()->AddBlock({0, 0, 0}, "UMBRANT_1");
    block->AddLine({0, 0, 0}, {2, 0, 0});
    ms->AddText("x", {0, 0, 0}, 1);
    doc.StartUndoMark();  // a nested mark stays inside the outer group
    ms->AddLine({5, 5, 0}, {6, 6, 0});
    // Closes the nested mark alone. The steps after it still belong to the outer group, so a
    // single Undo below takes back all of them.
    doc.EndUndoMark();
    doomed->Delete();
    kept->SetColor(1);
    doc.SetSystemVariable("BLIPMODE", 1);
    doc.EndUndoMark();
    // The kept line, the text and the line from the nested mark; the circle is deleted at this
    // point.
    ASSERT_EQ(ms->Count(), 3);

    EXPECT_TRUE(doc.Undo());
    ASSERT_EQ(ms->Count(), 2);
    EXPECT_EQ(ms->Item(0), kept);
    // The restored circle returns to its old place in the order, not to the end of the list.
    EXPECT_EQ(ms->Item(1), doomed);
    EXPECT_EQ(kept->GetColor(), kCadColorByLayer);
    doomed->SetColor(2);  // usable again
    EXPECT_EQ(doc.GetLayers()->Count(), 1);
    EXPECT_EQ(doc.GetLinetypes()->Count(), 3);
    EXPECT_EQ(doc.GetBlocks()->Count(), 2);
    EXPECT_EQ(doc.GetSystemVariable("BLIPMODE"), CadValue(0));
}

// Additions one after another are undone as one step, in their place among the group's other
// steps: additions to model space around a change of an older line, additions to a block, the
// deletion of a line the group added, and the colour of a line the group added (which goes with the
// line). A later group's change to a line of this group is undone on its own.
TEST_F(MemoryHostTest, RunsOfAdditionsAreUndoneInTheirPlace) {
    auto old = ms->AddLine({0, 0, 0}, {1, 0, 0});  // outside any group: a step of its own
    doc.StartUndoMark();
    auto a = ms->AddLine({0, 0, 0}, {2, 0, 0});
    old->SetColor(3);
    auto b = ms->AddLine({0, 0, 0}, {3, 0, 0});
    auto c = ms->AddLine({0, 0, 0}, {4, 0, 0});
    auto block = doc.GetBlocks()->AddBlock({0, 0, 0}, "UMBRANT_1");
    block->AddLine({0, 0, 0}, {5, 0, 0});
    block->AddLine({0, 0, 0}, {6, 0, 0});
    auto d = ms->AddLine({0, 0, 0}, {7, 0, 0});
    // The line is both added and deleted within the group. Undo runs backwards, so it first brings
    // the line back and then removes it with the addition, which is why b ends up unusable.
    b->Delete();
    d->SetColor(5);
    doc.EndUndoMark();
    ASSERT_EQ(ms->Count(), 4);  // old, a, c, d
    EXPECT_EQ(ms->Item(2), c);
    doc.StartUndoMark();
    a->SetColor(4);
    ms->AddLine({0, 0, 0}, {8, 0, 0});
    doc.EndUndoMark();

    // Takes back the later group: the last line goes and a returns to ByLayer, while d keeps
    // colour 5, which was set in the earlier group.
    EXPECT_TRUE(doc.Undo());
    EXPECT_EQ(ms->Count(), 4);
    EXPECT_EQ(a->GetColor(), kCadColorByLayer);
    EXPECT_EQ(d->GetColor(), 5);
    EXPECT_TRUE(doc.Undo());
    ASSERT_EQ(ms->Count(), 1);
    EXPECT_EQ(ms->Item(0), old);
    EXPECT_EQ(old->GetColor(), kCadColorByLayer);
    EXPECT_EQ(doc.GetBlocks()->Count(), 2);
    EXPECT_THROW(d->SetColor(1), CadError);  // gone with its group
    EXPECT_THROW(b->SetColor(1), CadError);
    EXPECT_TRUE(doc.Undo());
    EXPECT_EQ(ms->Count(), 0);
    // Undo reports false when no step is left, as against true for a step taken back.
    EXPECT_FALSE(doc.Undo());
}

TEST_F(MemoryHostTest, UndoOutsideGroupsTakesOneStepAtATime) {
    ms->AddLine({0, 0, 0}, {1, 0, 0});
    ms->AddLine({0, 0, 0}, {2, 0, 0});
    EXPECT_TRUE(doc.Undo());
    EXPECT_EQ(ms->Count(), 1);
    EXPECT_TRUE(doc.Undo());
    EXPECT_EQ(ms->Count(), 0);
    EXPECT_FALSE(doc.Undo());
}

class SelectionTest : public MemoryHostTest {
  protected:
    // The box used by the tests runs from (0,0) to (10,10). The order of creation matters: results
    // are compared in that order, and farPoly has to be the last entity added for the "last"
    // cases.
    void SetUp() override {
        doc.GetLayers()->AddLayer("A");
        crossingLine = ms->AddLine({-10, 5, 0}, {20, 5, 0});  // passes through the box
        insideLine = ms->AddLine({2, 2, 0}, {8, 8, 0});
        bigCircle = ms->AddCircle({5, 5, 0}, 100);    // encloses the box, never touches it
        smallCircle = ms->AddCircle({10, 10, 0}, 1);  // crosses the corner (10,10)
        text = ms->AddText("測定点1", {3, 3, 0}, 1);
        farPoly = ms->AddLightWeightPolyline({50, 50, 60, 60});
        farPoly->SetLayer("A");
        set = doc.GetSelectionSets()->AddSelectionSet("ssTemp");
    }
    // Copies the set in its own order, so comparisons with the result check the sequence as well
    // as the members.
    std::vector<std::shared_ptr<CadEntity>> Items() const {
        std::vector<std::shared_ptr<CadEntity>> out;
        for (int i = 0; i < set->Count(); ++i) out.push_back(set->Item(i));
        return out;
    }
    std::shared_ptr<CadEntity> crossingLine, insideLine, bigCircle, smallCircle, text, farPoly;
    std::shared_ptr<CadSelectionSet> set;
};

TEST_F(SelectionTest, WindowCrossingLastAndAllWithFilters) {
    using V = std::vector<std::shared_ptr<CadEntity>>;
    struct Case {
        const char* name;
        int mode;
        CadSelectionFilter filter;
        V expected;
    };
    // A window takes what lies wholly inside the box; crossing adds what its edges cut. With
    // "last" the filter is applied to the newest entity and does not search back for an earlier
    // match, so asking for a line gives nothing although two exist.
    const Case cases[] = {
        {"window", kSelectWindow, {}, {insideLine, text}},
        {"crossing", kSelectCrossing, {}, {crossingLine, insideLine, smallCircle, text}},
        {"crossing, lines and circles",
         kSelectCrossing,
         {{0, "LINE,CIRCLE"}},
         {crossingLine, insideLine, smallCircle}},
        {"crossing, texts", kSelectCrossing, {{0, "TEXT"}}, {text}},
        {"last", kSelectLast, {}, {farPoly}},
        {"last, filtered out", kSelectLast, {{0, "LINE"}}, {}},
        {"all on layer A", kSelectAll, {{8, "a"}}, {farPoly}},
        {"all polylines", kSelectAll, {{0, "LWPOLYLINE"}}, {farPoly}},
    };
    for (const auto& c : cases) {
        // The set is shared by all cases, and clearing it keeps one case's result out of the next.
        set->Clear();
        // The corners are the upper left and the lower right, so selection has to sort the
        // coordinates itself rather than expect the minimum first.
        set->Select(c.mode, {0, 10, 0}, {10, 0, 0}, c.filter);
        EXPECT_EQ(Items(), c.expected) << c.name;
    }
    // Codes 0 (entity type) and 8 (layer) are accepted above. Another code such as 62 is an error;
    // ignoring it would quietly select too much.
    EXPECT_THROW(set->Select(kSelectAll, {}, {}, {{62, "1"}}), CadError);
}

TEST_F(SelectionTest, SelectOnScreenTakesTheScriptedSelection) {
    doc.PushInput(ScriptedInput::Select({text->GetHandle(), insideLine->GetHandle()}));
    set->SelectOnScreen();
    // The scripted handles set the order: the text comes first although the line was drawn
    // earlier.
    EXPECT_EQ(Items(), (std::vector{text, insideLine}));

    set->Clear();
    doc.PushInput(ScriptedInput::SelectAll());
    // The filter also applies to scripted picks, so "everything" shrinks to the circles and the
    // text.
    set->SelectOnScreen({{0, "CIRCLE,TEXT"}});
    EXPECT_EQ(Items(), (std::vector{bigCircle, smallCircle, text}));

    set->Clear();
    doc.PushInput(ScriptedInput::SelectLayer("A"));
    set->SelectOnScreen();
    EXPECT_EQ(Items(), (std::vector{farPoly}));

    set->Clear();
    doc.PushInput(ScriptedInput::Enter());
    // Enter, and Esc on the next line, end the selection without throwing, unlike the requests of
    // the utility object, which raise a CadError.
    set->SelectOnScreen();
    set->SelectOnScreen();  // empty queue: Esc
    EXPECT_EQ(set->Count(), 0);
}

TEST_F(SelectionTest, SelectionSetCollection) {
    auto sets = doc.GetSelectionSets();
    EXPECT_THROW(sets->AddSelectionSet("SSTEMP"), CadError);
    EXPECT_EQ(sets->Item("ssTemp"), set);
    set->Delete();
    EXPECT_EQ(sets->Count(), 0);
    EXPECT_THROW(set->Count(), CadError);
}

TEST_F(MemoryHostTest, UtilityAnswersFromTheScriptedInput) {
    auto utility = doc.GetUtility();
    doc.PushInput(ScriptedInput::Point({1, 2, 3}));
    ExpectPoint(utility->GetPoint(std::nullopt, "測定点を指示 : "), 1, 2, 3);
    EXPECT_EQ(doc.GetSystemVariable("LASTPOINT"), CadValue(CadPoint{1, 2, 3}));

    doc.PushInput(ScriptedInput::Point({0, 0, 0}));
    // Without a base point the angle needs two points, here from (0,0) up to (0,10), which is 90
    // degrees. With a base point, as below, a single answer is used.
    doc.PushInput(ScriptedInput::Point({0, 10, 0}));
    EXPECT_NEAR(utility->GetAngle(std::nullopt, "真北の方向（角度）を指示 : "), kPi / 2, kTol);
    doc.PushInput(ScriptedInput::Point({-5, 5, 0}));
    EXPECT_NEAR(utility->GetAngle(CadPoint{0, 5, 0}, ""), kPi, kTol);
    doc.PushInput(ScriptedInput::Angle(-kPi / 2));
    // The angle is brought into the positive range: -90 degrees comes back as 270.
    EXPECT_NEAR(utility->GetAngle(std::nullopt, ""), 3 * kPi / 2, kTol);

    auto line = ms->AddLine({0, 0, 0}, {10, 0, 0});
    doc.PushInput(ScriptedInput::Entity(line->GetHandle(), {5, 0, 0}));
    auto picked = utility->GetEntity("壁面の線分を選択して下さい : ");
    EXPECT_EQ(picked.entity, line);
    ExpectPoint(picked.pickedPoint, 5, 0, 0);

    utility->Prompt("線分が選択されました.\r\n");
    // The log joins the prompts in the order of the calls with nothing in between. The empty
    // prompts add nothing, and the answers do not appear.
    EXPECT_EQ(
        doc.CommandLogText(),
        "測定点を指示 : 真北の方向（角度）を指示 : 壁面の線分を選択して下さい : 線分が選択されました.\r\n");
}

TEST_F(MemoryHostTest, EscEnterAndAnEmptyQueueFailTheRequest) {
    auto utility = doc.GetUtility();
    // Runs a call that has to fail and returns the code of its CadError. When nothing is thrown it
    // records a failure and returns kFailed, so that the caller's comparison fails too instead of
    // the test stopping.
    auto codeOf = [&](auto&& call) {
        try {
            call();
        } catch (const CadError& e) {
            return e.Code();
        }
        ADD_FAILURE() << "no error";
        return CadErrorCode::kFailed;
    };
    auto getPoint = [&] { utility->GetPoint(std::nullopt, "p"); };
    EXPECT_EQ(codeOf(getPoint), CadErrorCode::kCancelled);  // empty queue
    doc.PushInput(ScriptedInput::Cancel());
    EXPECT_EQ(codeOf(getPoint), CadErrorCode::kCancelled);
    doc.PushInput(ScriptedInput::Enter());
    EXPECT_EQ(codeOf(getPoint), CadErrorCode::kNoInput);
    // The earlier answers were each used up by one request, so the queue is empty again and this
    // counts as Esc.
    EXPECT_EQ(codeOf([&] { utility->GetEntity("e"); }), CadErrorCode::kCancelled);
    doc.PushInput(ScriptedInput::Point({1, 1, 0}));  // a pick on empty space
    EXPECT_EQ(codeOf([&] { utility->GetEntity("e"); }), CadErrorCode::kNoInput);
    EXPECT_EQ(codeOf([&] { utility->GetAngle(std::nullopt, "a"); }), CadErrorCode::kCancelled);
}

class TypedInsertTest : public MemoryHostTest {
  protected:
    void SetUp() override {
        auto block = doc.GetBlocks()->AddBlock({0, 0, 0}, "UMBRANT_1");
        block->AddLine({0, 0, 0}, {10, 0, 0});
    }
    // The base class holding the connection is constructed first, so the reference can be bound
    // here.
    CadApplication& app = connection.App();
};

TEST_F(TypedInsertTest, SequenceInPiecesPlacesTheBlockAtTheScriptedPoint) {
    // Queued before the command is typed, to be there when the placement asks for a point.
    doc.PushInput(ScriptedInput::Point({50, 60, 0}));
    doc.SendCommand("-INSERT\r");
    // Text is kept between calls until a \r ends the entry, so a name and its \r may arrive
    // separately.
    doc.SendCommand("UMBRANT_1");
    doc.SendCommand("\r");
    doc.SendCommand("S\r1.0\rR\r90\r");
    // Keep these two checks in this order. After the last piece the command still waits for its
    // point; asking for the application's state lets it take the queued one, and after that it is
    // quiescent and the reference exists.
    EXPECT_TRUE(doc.CommandActive());
    EXPECT_TRUE(app.GetState().IsQuiescent());
    ASSERT_EQ(ms->Count(), 1);
    auto ref = CadAs<CadBlockReference>(ms->Item(0));
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->GetName(), "UMBRANT_1");
    ExpectPoint(ref->GetInsertionPoint(), 50, 60, 0);
    EXPECT_NEAR(ref->GetRotation(), kPi / 2, kTol);  // typed in degrees
    auto line = CadAs<CadLine>(ref->Explode().at(0));
    ExpectPoint(line->GetStartPoint(), 50, 60, 0);
    ExpectPoint(line->GetEndPoint(), 50, 70, 0);
}

TEST_F(TypedInsertTest, EmptyQueueCancelsThePlacement) {
    doc.SendCommand("-INSERT\rUMBRANT_1\rS\r1.0\rR\r0.0\r");
    EXPECT_TRUE(app.GetState().IsQuiescent());
    EXPECT_EQ(ms->Count(), 0);
    EXPECT_NE(doc.CommandLogText().find("*Cancel*"), std::string::npos);
    EXPECT_EQ(doc.GetBlocks()->Count(), 3);  // the definition stays
}

TEST_F(TypedInsertTest, CtrlCCancelsAndTypedCoordinatesPlaceAtOnce) {
    doc.PushInput(ScriptedInput::Point({1, 1, 0}));
    // The \x03 stands at the end of the literal because a hex escape swallows any hex digits that
    // follow it.
    doc.SendCommand("-INSERT\rUMBRANT_1\r\x03");
    EXPECT_FALSE(doc.CommandActive());
    EXPECT_TRUE(app.GetState().IsQuiescent());
    EXPECT_EQ(ms->Count(), 0);
    EXPECT_EQ(doc.PendingInput(), 1u);  // the point was not asked for

    // The scripted point (1,1,0) is still queued, yet the typed 7,8,9 decides the position. The
    // one factor after S applies to all three axes.
    doc.SendCommand("-INSERT\rumbrant_1\rS\r2\r7,8,9\r");
    EXPECT_FALSE(doc.CommandActive());
    ASSERT_EQ(ms->Count(), 1);
    auto ref = CadAs<CadBlockReference>(ms->Item(0));
    ExpectPoint(ref->GetInsertionPoint(), 7, 8, 9);
    ExpectPoint(ref->GetScaleFactors(), 2, 2, 2);
}

TEST_F(TypedInsertTest, UnknownBlockAndUnknownCommandEndQuietly) {
    doc.SendCommand("-INSERT\rNOPE\r");
    doc.SendCommand("FOO\r");
    EXPECT_FALSE(doc.CommandActive());
    EXPECT_EQ(ms->Count(), 0);
    // The blank after the 1 ends the entry as \r does in the other sequences.
    doc.SendCommand("BLIPMODE 1 ");  // system variables typed with a trailing blank
    EXPECT_EQ(doc.GetSystemVariable("BLIPMODE"), CadValue(1));
}

TEST_F(MemoryHostTest, ConnectionReportsTheRunningApplication) {
    EXPECT_TRUE(connection.CadIsRunning());
    auto app = connection.Application();
    EXPECT_EQ(app->GetActiveDocument().get(), &doc);
    connection.SetRunning(false);
    EXPECT_FALSE(connection.CadIsRunning());
    EXPECT_THROW(connection.Application(), CadError);
}

TEST_F(MemoryHostTest, EllipseAnglesAndParameters) {
    // Ratio 0.5: the point at 45 degrees from the major axis has cos p = 0.5 sin p, tan p = 2.
    auto e = ms->AddEllipse({0, 0, 0}, {2, 0, 0}, 0.5);
    e->SetStartAngle(kPi / 4);
    e->SetEndAngle(kPi / 2);
    // The parameter is about 63.4 degrees for an angle of 45, since the ellipse is flattened to
    // half its width. At 90 degrees the two agree, and reading the start angle back must undo the
    // conversion.
    EXPECT_NEAR(e->GetStartParameter(), std::atan(2.0), kTol);
    EXPECT_NEAR(e->GetEndParameter(), kPi / 2, kTol);
    EXPECT_NEAR(e->GetStartAngle(), kPi / 4, kTol);
}

}  // namespace
}  // namespace umbrant
