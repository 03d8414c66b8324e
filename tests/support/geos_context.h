// One GEOS context for a test: made and finished with the test's object, every GEOS error reported
// as a test failure, and geometries owned by handles that free them.
#pragma once

#include <geos_c.h>
#include <gtest/gtest.h>

#include <memory>

namespace umbrant::testing {

class GeosContext {
  public:
    struct Deleter {
        GEOSContextHandle_t h;
        void operator()(GEOSGeometry* g) const {
            if (g) GEOSGeom_destroy_r(h, g);
        }
    };
    using Geom = std::unique_ptr<GEOSGeometry, Deleter>;

    GeosContext() : h_(GEOS_init_r()) {
        GEOSContext_setErrorMessageHandler_r(h_, &GeosContext::OnError, nullptr);
    }
    ~GeosContext() { GEOS_finish_r(h_); }
    GeosContext(const GeosContext&) = delete;
    GeosContext& operator=(const GeosContext&) = delete;

    GEOSContextHandle_t Handle() const { return h_; }
    // Takes ownership of a geometry GEOS returned.
    Geom Own(GEOSGeometry* g) const { return Geom(g, Deleter{h_}); }

  protected:
    GEOSContextHandle_t h_;

  private:
    static void OnError(const char* message, void*) { ADD_FAILURE() << "GEOS: " << message; }
};

}  // namespace umbrant::testing
