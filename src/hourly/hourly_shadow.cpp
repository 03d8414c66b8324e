// Shadow figures and their outlines at the times of an hourly run.
#include "hourly/hourly_shadow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace umbrant {

namespace {
TAcadPoint Plan(const TAcadPoint& p) {
    return MakeAcadPoint(p.x, p.y, 0);
}

TLineEnt Seg(const TAcadPoint& st, const TAcadPoint& ed) {
    TLineEnt s;
    s.st = st;
    s.ed = ed;
    return s;
}
}  // namespace

std::string CheckHourlySettings(const HourlySettings& s) {
    auto outside = [](double t) { return !(t >= 8 && t <= 16); };
    if (outside(s.start) || outside(s.end)) return "時刻は 8.0 から 16.0 の範囲で指定して下さい．";
    if (!(s.interval > 0)) return "時間間隔には 0 より大きい値を指定して下さい．";
    if (s.start > s.end) return "開始時刻が終了時刻より後になっています．";
    return {};
}

std::vector<double> HourlyTimes(double start, double end, double interval) {
    std::vector<double> times;
    if (!(interval > 0)) return times;
    for (double t = start; t <= end; t += interval) times.push_back(t);
    return times;
}

std::vector<TLineEnt> ShadowFigure(std::span<const TLineEnt> model, double planeHeight, double R,
                                   double theta, const std::function<bool()>& keepGoing) {
    std::vector<TLineEnt> figure;
    figure.reserve(model.size() * 4);
    for (const TLineEnt& e : model) figure.push_back(Seg(Plan(e.st), Plan(e.ed)));
    for (const TLineEnt& e : model) {
        if (keepGoing && !keepGoing()) return {};
        const TAcadPoint st = ShadowOfPoint(e.st, planeHeight, R, theta);
        const TAcadPoint ed = ShadowOfPoint(e.ed, planeHeight, R, theta);
        figure.push_back(Seg(st, ed));
        figure.push_back(Seg(st, Plan(e.st)));
        figure.push_back(Seg(ed, Plan(e.ed)));
    }
    return figure;
}

std::string HourlyLabel(double t, double A, bool timeOnly) {
    std::string label = FormatTimeHM(t);
    if (timeOnly) return label;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", A * kRadToDeg);
    return label + " " + buf + "%%d";
}

HourlyStep ComputeHourlyStep(OutlineEngine& engine, std::span<const TLineEnt> model, const SolarContext& ctx,
                             double t, double planeHeight, double northDegrees,
                             const std::function<bool()>& keepGoing,
                             const std::function<bool(const HourlyStep&, const HourlyOutline&)>& onOutline) {
    HourlyStep step;
    step.t = t;
    // Outside 8 to 16 hours the sun model answers A = 0, R = 1; callers refuse such times first.
    ctx.SunPosition(t, step.A, step.R);
    const double theta = ctx.ShadowDirection(step.A);
    const std::vector<TLineEnt> figure = ShadowFigure(model, planeHeight, step.R, theta, keepGoing);
    if (figure.empty()) return step;

    engine.PrepareGraph(figure);
    do {
        if (keepGoing && !keepGoing()) break;
        engine.FindMinCorner();
        engine.TraceFrom = engine.MinCorner;
        engine.FindStartVertex(engine.StartVertex);
        engine.WorkSegs.clear();
        if (!engine.TraceOutline(false)) {
            step.failed = engine.OutlineSegs.size() > 3;
            break;
        }
        HourlyOutline outline;
        outline.chain = engine.WorkSegs;
        engine.NorthmostVertex(northDegrees * kDegToRad, outline.labelAnchor);
        step.outlines.push_back(outline);
        if (onOutline && !onOutline(step, step.outlines.back())) break;
        engine.RemoveTracedOutline();
    } while (engine.OutlineSegs.size() >= 3);
    return step;
}

bool GetShadowHani(std::span<const TLineEnt> model, const SolarContext& ctx, double start, double end,
                   double planeHeight, PlanExtent& extent) {
    if (model.empty()) return false;
    PlanExtent e;
    e.xmin = e.xmax = static_cast<double>(model[0].st.x);
    e.ymin = e.ymax = static_cast<double>(model[0].st.y);
    auto widen = [&](const TAcadPoint& p) {
        e.xmin = std::min(e.xmin, static_cast<double>(p.x));
        e.xmax = std::max(e.xmax, static_cast<double>(p.x));
        e.ymin = std::min(e.ymin, static_cast<double>(p.y));
        e.ymax = std::max(e.ymax, static_cast<double>(p.y));
    };
    for (double t = start; t <= end; t += 1.0) {
        double A = 0, R = 1;
        ctx.SunPosition(t, A, R);
        const double theta = ctx.ShadowDirection(A);
        for (const TLineEnt& edge : model) {
            for (const TAcadPoint* p : {&edge.st, &edge.ed}) {
                widen(*p);
                if (p->z > planeHeight) widen(ShadowOfPoint(*p, planeHeight, R, theta));
            }
        }
    }
    extent = e;
    return true;
}

}  // namespace umbrant
