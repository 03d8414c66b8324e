// The measurement points of the sky factor and the commands on them.
#include "sky/sky_points_command.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "base/app_texts.h"
#include "base/text_utils.h"
#include "cad/acquisition.h"
#include "cad/command_scope.h"
#include "points/points_command.h"

namespace umbrant {

namespace {

constexpr const char* kMarkSelectionSet = "ssUmbrant";

bool RowHoldsPoint(const PointTable& table, int row) {
    return row >= 1 && row < table.RowCount() && !table.Cell(row, kSkyColX).empty() &&
           !table.Cell(row, kSkyColY).empty();
}

// The row's point as the CAD command line would read "X,Y,0".
TAcadPoint RowPoint(const PointTable& table, int row) {
    TAcadPoint p;
    ParsePoint(table.Cell(row, kSkyColX) + "," + table.Cell(row, kSkyColY) + ",0", p);
    return p;
}

// The row's name and (when given) height become the map's.
void TakeRow(SkySettings& settings, int typ, const PointTable& table, int row) {
    settings.Type(typ).pointName = table.Cell(row, kSkyColName);
    if (!table.Cell(row, kSkyColPlane).empty()) settings.planeHeightText = table.Cell(row, kSkyColPlane);
}

void Refuse(Shell& shell, SkyCommandResult& result, const char* message) {
    result.refusal = Refusal{message};
    shell.ShowMessage(message, kAppTitle);
}

bool Refused(Shell& shell, SkyCommandResult& result, const SkySettings& settings, int typ) {
    if (std::optional<Refusal> r = CheckSkySettings(settings, typ)) {
        result.refusal = r;
        shell.ShowMessage(r->message, r->caption);
        return true;
    }
    return false;
}

// One row of the recompute: the point's figures by the triangle methods and the outlines kept for
// the AREA method.
struct RowWork {
    int row = 0;
    SkyMapFrame frame;
    std::optional<Refusal> refusal;  // the point cannot be measured
    SkyPointFigures figures;
};

// The figures of the row's point; the AREA method is measured afterwards, on the CAD system.
void ComputeRow(const BuildingModel& model, RowWork& work, bool keepOutline) {
    if ((work.refusal = CheckSkyPointServed(work.frame))) return;
    work.figures = MeasureSkyPoint(model, work.frame);
    if (!keepOutline) work.figures.outlines.clear();
    if (work.figures.place == SkyPointPlace::kInside) work.refusal = Refusal{kSkyPointInsideMessage};
    if (work.figures.place == SkyPointPlace::kOnFace) work.refusal = Refusal{kSkyPointOnFaceMessage};
}

// Runs every row's computation on the worker threads while this thread keeps the progress bar and
// the stop button alive. Rows not started when the run flag drops stay without figures.
bool ComputeRows(const BuildingModel& model, std::vector<RowWork>& work, bool keepOutlines, unsigned threads,
                 Shell& shell) {
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    threads = std::min<unsigned>(threads, static_cast<unsigned>(std::max<std::size_t>(work.size(), 1)));
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> done{0};
    std::mutex mutex;
    std::condition_variable finished;
    auto worker = [&] {
        for (;;) {
            if (stop.load()) break;
            const std::size_t i = next.fetch_add(1);
            if (i >= work.size()) break;
            ComputeRow(model, work[i], keepOutlines);
            {
                std::lock_guard<std::mutex> lock(mutex);
                done.fetch_add(1);
            }
            finished.notify_one();
        }
    };
    std::vector<std::jthread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
    RunProgress progress(shell.Run());
    ItemProgress bar(&progress, static_cast<long long>(work.size()));
    std::size_t shown = 0;
    while (shown < work.size()) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return done.load() > shown; });
        }
        const std::size_t now = done.load();
        for (; shown < now; ++shown) bar.Item();
        if (!shell.Run().KeepGoing()) {
            stop = true;  // the workers finish the rows under way and take no more
            break;
        }
    }
    return stop.load();
}

}  // namespace

PointTable MakeSokuteiTable() {
    return PointTable({"番号", " X座標", " Y座標", " 測定点", " 測定面", " 内接", " 外接", ""});
}

std::optional<std::string> DrawingScaleFromDimscale(CadConnection& cad) {
    if (!cad.CadIsRunning()) return std::nullopt;
    const CadValue v = cad.Application()->GetActiveDocument()->GetSystemVariable("DIMSCALE");
    double scale = 0;
    if (const double* d = std::get_if<double>(&v))
        scale = *d;
    else if (const int* i = std::get_if<int>(&v))
        scale = *i;
    else if (const std::string* s = std::get_if<std::string>(&v))
        ReadNumber(*s, scale);
    if (!(scale > 0.01)) return std::nullopt;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", scale);
    return std::string(text);
}

SkyCommandResult PickSkyPoint(SkySettings& settings, int typ, CadConnection& cad, Shell& shell,
                              const BuildingModel& model, SkyMapState& state) {
    SkyCommandResult result;
    if (model.empty()) {
        Refuse(shell, result, kSkyNoBuildingMessage);
        return result;
    }
    if (!cad.CadIsRunning() || Refused(shell, result, settings, typ)) return result;
    std::shared_ptr<CadApplication> app = cad.Application();
    std::shared_ptr<CadDocument> doc = app->GetActiveDocument();
    shell.BringToFront(app->GetMainWindowHandle());
    UndoGroup undo(*doc);
    {
        BlipsWhilePicking blips(*doc);
        MinimizedWindow minimized(shell);
        std::shared_ptr<CadUtility> utility = doc->GetUtility();
        CadPoint picked;
        try {
            picked = utility->GetPoint(std::nullopt, "測定点を指示 : ");
        } catch (const CadError& e) {
            if (!e.Cancelled()) throw;
            // A cancelled pick ends the command: no map for a point the user did not give.
            return result;
        }
        utility->Prompt("\r\n測定点が指示されました.\r\n");
        state.IDPOINT1 = VariantToPoint(picked);
        if (std::optional<std::string> label = LabelNear(*doc, picked, kMarkSelectionSet))
            settings.Type(typ).pointName = *label;
    }
    SkyMapOutcome outcome;
    const std::string name = MakeTenkuzu(settings, typ, true, cad, shell, model, state, outcome);
    result.drawn = !name.empty();
    if (result.drawn) result.maps.push_back(std::move(outcome));
    SkyTypeSettings& type = settings.Type(typ);
    type.pointNumber += 1;
    type.pointName = std::to_string(type.pointNumber);
    undo.Close();
    doc->Regen(0);
    return result;
}

SkyCommandResult DrawSkyRow(SkySettings settings, int typ, CadConnection& cad, Shell& shell,
                            const BuildingModel& model, PointTable& table, int& currentRow, bool moveDown,
                            SkyMapState& state) {
    SkyCommandResult result;
    if (model.empty()) {
        Refuse(shell, result, kSkyNoBuildingMessage);
        return result;
    }
    if (Refused(shell, result, settings, typ)) return result;
    std::shared_ptr<CadApplication> app = cad.Application();
    std::shared_ptr<CadDocument> doc = app->GetActiveDocument();
    shell.BringToFront(app->GetMainWindowHandle());
    UndoGroup undo(*doc);
    if (currentRow <= 0) {
        Refuse(shell, result, kSkyNoRowMessage);
    } else if (RowHoldsPoint(table, currentRow)) {
        state.IDPOINT1 = RowPoint(table, currentRow);
        TakeRow(settings, typ, table, currentRow);
        SkyMapOutcome outcome;
        result.drawn = !MakeTenkuzu(settings, typ, true, cad, shell, model, state, outcome).empty();
        if (result.drawn) result.maps.push_back(std::move(outcome));
        if (moveDown) currentRow = currentRow + 1 < table.RowCount() ? currentRow + 1 : 1;
    } else {
        Refuse(shell, result, kSkyNoPointsMessage);
    }
    undo.Close();
    doc->Regen(0);
    return result;
}

SkyCommandResult DrawSkyBatch(SkySettings settings, int typ, CadConnection& cad, Shell& shell,
                              const BuildingModel& model, PointTable& table, SkyMapState& state) {
    SkyCommandResult result;
    if (!cad.CadIsRunning()) return result;
    std::shared_ptr<CadApplication> app = cad.Application();
    std::shared_ptr<CadDocument> doc = app->GetActiveDocument();
    shell.BringToFront(app->GetMainWindowHandle());
    if (model.empty()) {
        Refuse(shell, result, kSkyNoBuildingMessage);
        shell.RestoreMainWindow();
        return result;
    }
    if (Refused(shell, result, settings, typ)) return result;
    std::shared_ptr<CadUtility> utility = doc->GetUtility();
    bool usable = false;
    for (int row = table.RowCount() - 1; row >= 1 && !usable; --row) usable = RowHoldsPoint(table, row);
    {
        UndoGroup undo(*doc);
        if (usable) {
            std::optional<CadPoint> first;
            {
                MinimizedWindow minimized(shell);
                BlipsWhilePicking blips(*doc);
                try {
                    first = utility->GetPoint(std::nullopt, "作成する天空図の中心座標を指示 : ");
                    utility->Prompt("\r\n指示されました.\r\n");
                } catch (const CadError& e) {
                    if (!e.Cancelled()) throw;
                }
            }
            const double pitch = settings.Type(typ).pitchPaperMm * settings.drawingScale;
            if (first && pitch != 0) {
                const double rotationRad = settings.MapRotationDeg() * kDegToRad;
                CadPoint q = *first;
                const int rows = table.RowCount() - 1;
                for (int k = 1; k <= rows; ++k) {
                    utility->Prompt("天空図作成中 ... " + std::to_string(k) + " / " + std::to_string(rows));
                    if (!RowHoldsPoint(table, k)) break;
                    state.IDPOINT1 = RowPoint(table, k);
                    TakeRow(settings, typ, table, k);
                    SkyMapOutcome outcome;
                    const std::string name =
                        MakeTenkuzu(settings, typ, false, cad, shell, model, state, outcome);
                    if (!name.empty()) {
                        std::shared_ptr<CadBlock> ms = doc->GetModelSpace();
                        std::shared_ptr<CadBlockReference> ref =
                            ms->InsertBlock(q, name, 1, 1, 1, rotationRad);
                        ref->Explode();
                        ref->Delete();
                        DeleteBlockDefinition(*doc, name);
                        state.IDPOINT2 = MakeAcadPoint(q.x, q.y, 0);
                        outcome.placed = true;
                        TenkuRinkaku(settings, typ, false, cad, shell, state, outcome);
                        doc->Regen(0);
                        result.drawn = true;
                        result.maps.push_back(std::move(outcome));
                    }
                    q.x += pitch;
                }
                doc->Regen(0);
            }
        }
        undo.Close();
        utility->Prompt("天空図作成 ... 終了しました．");
    }
    if (!usable) Refuse(shell, result, kSkyNoPointsMessage);
    shell.RestoreMainWindow();
    return result;
}

SkyRecomputeResult RecomputeSkyFactors(const SkySettings& settings, CadConnection* cad, Shell& shell,
                                       const BuildingModel& model, PointTable& table, unsigned threads) {
    SkyRecomputeResult result;
    // The recompute uses the larger of the two maps.
    result.typ = settings.typeA.radiusPaperMm > settings.typeB.radiusPaperMm ? 0 : 1;
    if (model.empty()) {
        result.refusal = Refusal{kSkyNoBuildingMessage};
        shell.ShowMessage(kSkyNoBuildingMessage, kAppTitle);
        return result;
    }
    if (std::optional<Refusal> r = CheckSkySettings(settings, result.typ)) {
        result.refusal = r;
        shell.ShowMessage(r->message, r->caption);
        return result;
    }
    table.SetCell(0, kSkyColPlanned, " 計画");
    table.SetCell(0, kSkyColConforming, " 適合");
    table.SetCell(0, kSkyColArea, " AREA");

    // The rows in order, as far as they hold points; a row without a height keeps the height of the
    // row before it.
    std::vector<RowWork> work;
    std::string planeHeight = settings.planeHeightText;
    for (int k = 1; k < table.RowCount(); ++k) {
        table.SetCell(k, kSkyColPlanned, "");
        table.SetCell(k, kSkyColConforming, "");
        if (table.Cell(k, kSkyColPlane).find(':') != std::string::npos) table.SetCell(k, kSkyColPlane, "0");
        if (!RowHoldsPoint(table, k)) {
            result.refusal = Refusal{kSkyNoPointsMessage};
            shell.ShowMessage(kSkyNoPointsMessage, kAppTitle);
            break;
        }
        if (!table.Cell(k, kSkyColPlane).empty()) planeHeight = table.Cell(k, kSkyColPlane);
        SkySettings rowSettings = settings;
        rowSettings.planeHeightText = planeHeight;
        RowWork w;
        w.row = k;
        w.frame = rowSettings.Frame(result.typ, RowPoint(table, k));
        work.push_back(std::move(w));
    }

    // A building of which nothing stands above the lowest point's plane (a plan drawn without
    // heights, a plane typed in millimetres) leaves every point the whole sky: refused by name.
    if (!work.empty()) {
        double lowest = work.front().frame.planeHeightMm;
        for (const RowWork& w : work) lowest = std::min(lowest, w.frame.planeHeightMm);
        if (std::optional<Refusal> r = CheckStandsAbovePlane(model, lowest)) {
            result.refusal = r;
            shell.ShowMessage(r->message, r->caption);
            return result;
        }
    }
    const bool measureArea = cad && cad->CadIsRunning();
    {
        const RunScope running(shell.Run());
        result.stopped = ComputeRows(model, work, measureArea, threads, shell);
    }

    // The AREA method: the CAD system measures a polyline laid along each outline.
    std::shared_ptr<CadDocument> doc;
    std::shared_ptr<CadBlock> ms;
    if (measureArea) {
        doc = cad->Application()->GetActiveDocument();
        EnsureLayer(*doc, settings.skyLayer);
        ms = doc->GetModelSpace();
    }
    for (RowWork& w : work) {
        if (ms && !w.figures.outlines.empty()) {
            double areaMm2 = 0;
            for (const std::vector<TLineEnt>& outline : w.figures.outlines)
                if (outline.size() > 2) areaMm2 += MeasureOutlineArea(*ms, settings.skyLayer, outline, {});
            w.figures.factors.area = AreaSkyFactorRounded(areaMm2, w.frame);
        }
        SkyRowResult row;
        row.row = w.row;
        row.point = w.frame.point;
        row.planeHeightM = w.frame.planeHeightMm / 1000;
        row.factors = w.figures.factors;
        row.projected = w.figures.projected;
        row.traced = w.figures.traced;
        row.refusal = w.refusal;
        if (w.figures.factors.ok) {
            table.SetCell(w.row, kSkyColPlanned, FormatFixed("%.3f", *w.figures.factors.planned));
            table.SetCell(w.row, kSkyColConforming, FormatFixed("%.3f", *w.figures.factors.conforming));
            table.SetCell(w.row, kSkyColArea,
                          w.figures.factors.area ? FormatFixed("%.3f", *w.figures.factors.area) : "");
        }
        result.currentRow = w.row;
        result.rows.push_back(std::move(row));
    }
    return result;
}

SkyRecomputeResult PickSkyPoints(const SkySettings& settings, CadConnection& cad, Shell& shell,
                                 const BuildingModel& model, PointTable& table, bool& picked) {
    std::vector<TTempPoint> points = PickPointsInteractively(cad, shell, kSokuteiPointPrompt);
    picked = !points.empty();
    if (picked) TempPointsToSG(points, table);
    return RecomputeSkyFactors(settings, &cad, shell, model, table);
}

SkyRecomputeResult PickSkyPointMarks(const SkySettings& settings, CadConnection& cad, Shell& shell,
                                     const BuildingModel& model, PointTable& table, bool& picked) {
    std::vector<TTempPoint> points = PickPointMarks(cad, shell);
    picked = !points.empty();
    if (!picked) return {};
    TempPointsToSG(points, table);
    return RecomputeSkyFactors(settings, &cad, shell, model, table);
}

std::optional<SkyRowFields> SkyRowForEdit(const PointTable& table, int row) {
    if (row < 1 || row >= table.RowCount() || table.Cell(row, kSkyColX).empty()) return std::nullopt;
    return SkyRowFields{table.Cell(row, kSkyColName), table.Cell(row, kSkyColPlane)};
}

bool SetRowPlaneHeight(PointTable& table, int row, const std::string& height) {
    if (!RowHoldsPoint(table, row)) return false;
    table.SetCell(row, kSkyColPlane, height);
    return true;
}

bool SkyHeightKeyAccepted(char32_t key) {
    constexpr char32_t kBackspace = 8, kEnter = 13;
    return (key >= U'0' && key <= U'9') || key == U'.' || key == U'-' || key == kEnter || key == kBackspace;
}

int EnterRowPlaneHeight(PointTable& table, int row, const std::string& height) {
    if (!RowHoldsPoint(table, row)) return row;
    if (!TrimText(height).empty()) table.SetCell(row, kSkyColPlane, height);
    return row + 1 < table.RowCount() ? row + 1 : 1;
}

}  // namespace umbrant
