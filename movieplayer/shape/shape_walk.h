#pragma once

// Path-by-path walks of either storage kind, shared by the shape operations.

#include <optional>

#include "movieplayer/shape/shape.h"
#include "movieplayer/vector/compound_shape.h"

namespace GMvShapeWalk {

enum PathStep { Step_End = 0, Step_Marker = 1, Step_Path = 2 };

struct PathStart {
    unsigned Fill0 = 0, Fill1 = 0, Line = 0;
    float X = 0, Y = 0;
};

// Path by path over packed records.
class PackedCursor {
public:
    using ShapeType = GMvShapeNoStyles;
    explicit PackedCursor(const GMvShapeNoStyles& shape)
        : Paths(shape.GetPathsInfoConst(), (shape.GetFlags() & GMvShapeBase::Flags_Sfactor20) != 0)
    {
    }
    int NextPath(PathStart* start)
    {
        if (Edges) {
            GMvPathData::EdgesIterator::PlainEdge e;
            while (!Edges->IsFinished()) Edges->GetPlainEdge(&e);
            Paths.AdvanceBy(*Edges);
            Edges.reset();
        }
        if (Paths.IsFinished() || !Paths.GetRecord()) return Step_End;
        if (Paths.IsMarker()) {
            Paths.SkipMarker();
            return Step_Marker;
        }
        Paths.GetStyles(&start->Fill0, &start->Fill1, &start->Line);
        Edges.emplace(Paths);
        Edges->GetMoveXY(&start->X, &start->Y);
        return Step_Path;
    }
    bool NextEdge(GMvPathData::EdgesIterator::Edge* e, bool linesAsCurves)
    {
        if (!Edges || Edges->IsFinished()) return false;
        Edges->GetEdge(e, linesAsCurves);
        return true;
    }
    bool NextPlainEdge(GMvPathData::EdgesIterator::PlainEdge* e)
    {
        if (!Edges || Edges->IsFinished()) return false;
        Edges->GetPlainEdge(e);
        return true;
    }
    unsigned EdgeCount() const { return Edges ? Edges->GetEdgeCount() : 0; }

private:
    GMvPathData::PathsIterator Paths;
    std::optional<GMvPathData::EdgesIterator> Edges;
};

// Path by path over the records of a movie tag.
class SwfCursor {
public:
    using ShapeType = GMvConstShapeNoStyles;
    explicit SwfCursor(const GMvConstShapeNoStyles& shape) : Paths(&shape) {}
    SwfCursor(const SwfCursor&) = delete;
    int NextPath(PathStart* start)
    {
        if (Edges) {
            Paths.SkipComplex();
            Edges.reset();
        }
        if (Paths.GetRecord() == GMvSwfPathData::Rec_StyleChange) Paths.ReadNextEdge();
        if (Paths.IsFinished()) return Step_End;
        if (Paths.IsNewShape()) {
            Paths.ReadNextEdge();
            return Step_Marker;
        }
        Paths.GetStyles(&start->Fill0, &start->Fill1, &start->Line);
        Paths.GetMoveXY(&start->X, &start->Y);
        Edges.emplace(Paths);
        return Step_Path;
    }
    bool NextEdge(GMvPathData::EdgesIterator::Edge* e, bool linesAsCurves)
    {
        if (!Edges || Edges->IsFinished()) return false;
        Edges->GetEdge(e, linesAsCurves);
        return true;
    }
    bool NextPlainEdge(GMvPathData::EdgesIterator::PlainEdge* e)
    {
        if (!Edges || Edges->IsFinished()) return false;
        Edges->GetPlainEdge(e);
        return true;
    }
    unsigned EdgeCount() const { return Paths.GetEdgesCount(); }

private:
    GMvSwfPathData::PathsIterator Paths;
    std::optional<GMvSwfPathData::EdgesIterator> Edges;
};

template <class Cursor>
inline void CompoundWalk(Cursor& c, GCompoundShape* shape)
{
    PathStart start;
    for (int step; (step = c.NextPath(&start)) != Step_End;) {
        if (step == Step_Marker) continue;
        shape->BeginPath(int(start.Fill0) - 1, int(start.Fill1) - 1, int(start.Line) - 1, start.X, start.Y);
        GMvPathData::EdgesIterator::Edge e;
        while (c.NextEdge(&e, false)) {
            if (e.Curve)
                shape->AddCurve(e.Cx, e.Cy, e.Ax, e.Ay);
            else
                shape->AddVertex(e.Ax, e.Ay);
        }
    }
}

}  // namespace GMvShapeWalk
