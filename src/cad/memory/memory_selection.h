// Selection sets of the built-in drawing: window, crossing, last and scripted on-screen selection
// with entity filters, and the collection of a drawing's selection sets.
#pragma once

#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cad/cad_host.h"

namespace umbrant {

class MemoryDocument;

class MemorySelectionSet final : public CadSelectionSet {
  public:
    std::string GetName() const override { return name; }
    int Count() const override;
    std::shared_ptr<CadEntity> Item(int index) const override;
    void Clear() override;
    void Select(int mode, const CadPoint& corner1, const CadPoint& corner2,
                const CadSelectionFilter& filter) override;
    void SelectOnScreen(const CadSelectionFilter& filter) override;
    void Delete() override;

    void Add(const std::shared_ptr<CadEntity>& entity);
    void CheckLive() const;

    std::weak_ptr<MemoryDocument> doc;
    std::string name;
    bool deleted = false;
    std::vector<std::shared_ptr<CadEntity>> items;
    // The entities of items, so that adding one is not a search of the whole set.
    std::unordered_set<const CadEntity*> members;
};

// True when the entity passes every condition of the filter; CadError for conditions of group
// codes other than 0 and 8.
bool PassesFilter(const CadEntity& entity, const CadSelectionFilter& filter);

// Plan-box tests of selection: all paths inside the box (window) or any part inside or crossing it.
bool InsideBox(const std::vector<std::vector<CadPoint>>& paths, double x0, double y0, double x1, double y1);
bool TouchesBox(const std::vector<std::vector<CadPoint>>& paths, double x0, double y0, double x1, double y1);

class MemSelectionSets final : public CadSelectionSets {
  public:
    explicit MemSelectionSets(std::shared_ptr<MemoryDocument> doc) : doc_(std::move(doc)) {}
    int Count() const override;
    std::shared_ptr<CadSelectionSet> Item(int index) const override;
    std::shared_ptr<CadSelectionSet> Item(const std::string& name) const override;
    std::shared_ptr<CadSelectionSet> AddSelectionSet(const std::string& name) override;

  private:
    std::shared_ptr<MemoryDocument> doc_;
};

}  // namespace umbrant
